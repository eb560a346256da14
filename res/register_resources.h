// SPDX-License-Identifier: MIT
// The program's templates, strings, icon and chart picture, handed to the
// window layer, which knows no program of its own.
#pragma once

namespace velk {

// Once at start-up, before the first window: by the program's main, and by
// every test program that builds windows without it.
void RegisterResources();

}  // namespace velk
