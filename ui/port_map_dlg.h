// SPDX-License-Identifier: MIT
// The port map window: which device each COMn names. It lists the [Ports]
// lines and the mappings that reach a present device, offers the present
// devices (by their stable names), and adds, changes and removes lines of the
// profile's [Ports] section; the main window takes each change at once.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

namespace velk {

class CSensorDlg;

class CPortMapDlg : public CDialog {
public:
    // main: whose devices are offered and who is told of each change.
    explicit CPortMapDlg(CSensorDlg& main);

    BOOL OnInitDialog() override;

    // The lines and the devices read again (the main window calls this when
    // devices come or go, and after each change made here).
    void Refresh();

    void OnLineSelected();
    void OnAdd();
    void OnChange();
    void OnRemove();
    void OnDeviceEdited();

protected:
    bool OnWindowMessage(Message& msg) override;

private:
    // Writes COMn=path ("" removes the mapping) and lets the main window know.
    void Write(int port, const std::string& path);
    int SelectedLinePort();
    // The entry chosen or the path typed.
    std::string SelectedDevicePath();
    // An entry, or a typed path that names a terminal; else a box says why.
    bool CheckDevicePath(const std::string& path);
    // Without the advice's room when there is no advice.
    void FitHeight(bool advice);
    void EnableButtons();

    CSensorDlg& m_main;
    std::vector<std::string> m_devicePaths;  // per entry of the device list
};

}  // namespace velk
