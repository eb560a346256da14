// SPDX-License-Identifier: MIT
#include "platform/application.h"
#include "platform/cwnd.h"
#include "platform/system_dialogs.h"
#include "platform/win32/win32_api.h"

namespace velk {

int ShowSystemMessageBox(const MessageBoxRequest& request)
{
    // The system's box has no expandable part: the detail follows the text.
    std::string text = request.text;
    if (!request.detail.empty()) text += "\n\n" + request.detail;
    // The layer's box types and answers are the system's own numbers.
    const int answer = MessageBoxW(win32::Native(request.owner), win32::Wide(text).c_str(),
                                   win32::Wide(request.caption).c_str(), request.type & (MB_ICONMASK | MB_TYPEMASK));
    return answer == IDCANCEL ? IDCANCEL : IDOK;
}

int AfxMessageBox(const char* text, UINT type)
{
    MessageBoxRequest request;
    // Owned by the active window of the program (the About box over the main
    // window), else by the main window.
    ::HWND owner = GetActiveWindow();
    CWinApp* app = AfxGetApp();
    if (owner == nullptr && app != nullptr && app->m_pMainWnd != nullptr) owner = win32::Native(app->m_pMainWnd->m_hWnd);
    request.owner = win32::Handle(owner);
    request.text = text != nullptr ? text : "";
    request.caption = AfxGetAppName();
    // The framework's own boxes carry the exclamation icon unless told otherwise.
    request.type = (type & MB_ICONMASK) != 0 ? type : (type | MB_ICONEXCLAMATION);
    return ShowMessageBox(request);
}

}  // namespace velk
