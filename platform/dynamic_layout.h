// SPDX-License-Identifier: MIT
// A resizable dialog's controls following its size: each named control moves
// and grows by fractions of what the client area gained since the template
// laid it out (0 stays, 1 follows fully), as a dialog editor's dynamic layout
// settings say. Controls not named stay where the template put them.
#pragma once

#include <span>
#include <vector>

#include "platform/rect.h"

namespace velk {

class CDialog;

struct LayoutRule {
    int id;
    double moveX = 0.0, moveY = 0.0;  // of the growth, added to the position
    double sizeX = 0.0, sizeY = 0.0;  // of the growth, added to the size
};

class DynamicLayout {
public:
    // Takes the controls' places and the client size as they are now: call
    // once the window is built, before it is resized.
    void Capture(CDialog& dialog, std::span<const LayoutRule> rules);
    // Places the controls for a client area of cx by cy pixels; never smaller
    // than the captured size (a window kept larger clips nothing then).
    void Apply(int cx, int cy);
    bool Captured() const { return dialog_ != nullptr; }

private:
    struct Placed {
        LayoutRule rule;
        CRect start;  // client coordinates
    };
    CDialog* dialog_ = nullptr;
    int startCx_ = 0, startCy_ = 0;
    std::vector<Placed> placed_;
};

}  // namespace velk
