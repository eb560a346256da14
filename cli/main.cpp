// velk-cli: the board session on the command line. Records to standard
// output, messages to standard error, and an exit status a script can act on.
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/signals.h"

int main(int argc, char** argv)
{
    // Before anything else, so that a signal at any moment takes the stop path.
    const velk::cli::StopSignals signals;
    const velk::cli::ParsedOptions parsed = velk::cli::ParseOptions(argc, argv);
    if (!parsed.options) return parsed.exitCode;
    return velk::cli::RunCommand(*parsed.options, signals);
}
