#include "platform/progress_bar.h"

#include <algorithm>

namespace velk {

QWidget* MakeProgressBar(std::uint32_t style, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setOrientation((style & PBS_VERTICAL) != 0 ? Qt::Vertical : Qt::Horizontal);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

LRESULT ProgressBarMessage(QProgressBar& bar, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case PBM_SETRANGE: {
        const LRESULT old = MAKELPARAM(bar.minimum(), bar.maximum());
        const int value = bar.value();
        bar.setRange(LOWORD_SIGNED(lParam), HIWORD_SIGNED(lParam));
        bar.setValue(std::clamp(value, bar.minimum(), bar.maximum()));
        return old;
    }
    case PBM_SETPOS: {
        const int old = bar.value();
        const auto pos = static_cast<int>(static_cast<std::intptr_t>(wParam));
        // QProgressBar ignores a value outside its range; the platform's bar
        // shows the nearest end.
        // QProgressBar repaints at once on every new value; with updates off
        // for the moment it waits for the next paint like every other control.
        bar.setUpdatesEnabled(false);
        bar.setValue(std::clamp(pos, bar.minimum(), bar.maximum()));
        bar.setUpdatesEnabled(true);
        return old;
    }
    default: return 0;
    }
}

}  // namespace velk
