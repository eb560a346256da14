// SPDX-License-Identifier: MIT
#include "platform/message_box.h"
#include "platform/qt/handles.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/application.h"
#include "platform/cwnd.h"
#include "platform/system_dialogs.h"

namespace velk {

// Only the four icon values checked here get an icon; any other icon bits show none. The box has
// OK and Cancel only for MB_OKCANCEL, otherwise OK alone. Pressing Cancel answers IDCANCEL and
// every other outcome answers IDOK.
int ShowSystemMessageBox(const MessageBoxRequest& request)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (request.type & MB_ICONMASK) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    const bool okCancel = (request.type & MB_TYPEMASK) == MB_OKCANCEL;
    QMessageBox box(icon, QString::fromStdString(request.caption), QString::fromStdString(request.text),
                    okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, Widget(request.owner));
    // Plain text, so characters that Qt could read as rich-text markup show exactly as given.
    box.setTextFormat(Qt::PlainText);
    if (!request.detail.empty()) box.setDetailedText(QString::fromStdString(request.detail));
    return box.exec() == QMessageBox::Cancel ? IDCANCEL : IDOK;
}

// Fills in a request and hands it to ShowMessageBox. A null text shows as empty, and the caption
// is the application's name.
int AfxMessageBox(const char* text, UINT type)
{
    MessageBoxRequest request;
    CWinApp* app = AfxGetApp();
    // Owned by the modal window on top (the About box over the main window),
    // else by the main window.
    QWidget* owner = QApplication::activeModalWidget();
    // With no modal window, the owner is the main window if the application has one, else whatever
    // window is active, which may be none.
    if (owner == nullptr)
        owner = app != nullptr && app->m_pMainWnd != nullptr ? Widget(*app->m_pMainWnd) : QApplication::activeWindow();
    request.owner = Handle(owner);
    request.text = text != nullptr ? text : "";
    request.caption = AfxGetAppName();
    // The framework's own boxes carry the exclamation icon unless told otherwise.
    request.type = (type & MB_ICONMASK) != 0 ? type : (type | MB_ICONEXCLAMATION);
    return ShowMessageBox(request);
}

}  // namespace velk
