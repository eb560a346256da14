// SPDX-License-Identifier: MIT
// velk-cli: the board session on the command line. Records to standard
// output, messages to standard error, and an exit status a script can act on.
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/signals.h"

#ifdef _WIN32
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv)
{
    // Before anything else, so that a signal at any moment takes the stop path.
    const velk::cli::StopSignals signals;
#ifdef _WIN32
    // Records are the same bytes as on Linux: no CR added before each LF.
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
#endif
    const velk::cli::ParsedOptions parsed = velk::cli::ParseOptions(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    return velk::cli::RunCommand(*parsed.options, signals);
}
