// SPDX-License-Identifier: MIT
// stream and measure on several boards at once: a session and a thread for
// each, so that one board's silence, fault or loss never holds up another's
// readings; for stream, one writer that puts the records of all of them out
// in the order they were read.
#pragma once

#include <cstdio>

#include "cli/options.h"
#include "cli/signals.h"

namespace velk::cli {

// The boards of --port (each one given) or --all; records carry the board
// when there is more than one. out: where the records go; withHeader: whether
// a CSV header is due. Returns the worst exit status of the boards.
int StreamSeveral(const Options& options, const StopSignals& signals, std::FILE* out, bool withHeader);

// measure on the boards of --port or --all: each board's statistics, with a
// board column when there is more than one. Returns the worst exit status.
int MeasureSeveral(const Options& options, const StopSignals& signals);

}  // namespace velk::cli
