// SPDX-License-Identifier: MIT
// One function per velk-cli command; each returns the exit status.
#pragma once

#include "cli/options.h"
#include "cli/signals.h"

namespace velk::cli {

int RunCommand(const Options& options, const StopSignals& signals);

}  // namespace velk::cli
