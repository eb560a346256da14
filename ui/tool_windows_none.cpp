// SPDX-License-Identifier: MIT
// A build without the tool windows: no entries, readings pass unchanged.
#include "ui/tool_windows.h"

namespace velk {

namespace {

class NoToolWindows : public ToolWindows {
public:
    void AddMenuEntries(CMenu& /*menu*/, MenuPlace /*place*/) override {}
    bool OnCommand(UINT /*id*/) override { return false; }
    void OnReadingReceived(const ReadingRecord& /*record*/) override {}
    ReadingRecord Calibrate(const ReadingRecord& record, const KnownConditions& /*known*/) override { return record; }
    bool HasCalibration() const override { return false; }
    void OnReading(const ReadingRecord& /*record*/) override {}
    void OnDevicesChanged() override {}
};

}  // namespace

std::unique_ptr<ToolWindows> MakeToolWindows(CSensorDlg& /*main*/) { return std::make_unique<NoToolWindows>(); }

}  // namespace velk
