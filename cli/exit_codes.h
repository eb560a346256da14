// SPDX-License-Identifier: MIT
// What velk-cli's exit status tells a script.
#pragma once

namespace velk::cli {

inline constexpr int kExitOk = 0;          // done; a stream ended by its count, duration or a signal
inline constexpr int kExitFailure = 1;     // the output could not be written (a reader gone too), or
                                           // a command stopped by a signal before it was done
inline constexpr int kExitUsage = 2;       // the command line is wrong
inline constexpr int kExitCannotOpen = 3;  // the port cannot be opened
inline constexpr int kExitNoAnswer = 4;    // no answer from the board, or the link lost
inline constexpr int kExitCalibration = 5; // the calibration file cannot be read or used, or cannot be fitted

}  // namespace velk::cli
