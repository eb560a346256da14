// SPDX-License-Identifier: MIT
// Stop requests as a descriptor that becomes readable: SIGINT, SIGTERM and
// SIGHUP on Linux (signals_posix.cpp), Ctrl+C, Ctrl+Break and the console
// closing on Windows (signals_win32.cpp). A wait for the board's next line
// watches it too, so a stop ends the wait and the run goes through its one
// stop path instead of dying in the middle.
#pragma once

namespace velk::cli {

class StopSignals {
public:
    // Blocks the three signals for the calling thread (and the threads it
    // starts later) and ignores SIGPIPE, so a closed pipe is a write error.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int fd() const { return fd_; }  // readable once a signal is pending
    bool Pending() const;
    const char* Name() const;  // the first signal received, or ""

private:
    int fd_ = -1;
    mutable int received_ = 0;
};

}  // namespace velk::cli
