// SPDX-License-Identifier: MIT
#include "platform/dialog.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/application.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/handles.h"
#include "platform/message_box.h"

namespace velk {

struct CDialog::Native {
    bool modal = false;
    QEventLoop* loop = nullptr;  // the modal loop while DoModal runs
    std::map<ReadableHandle, std::unique_ptr<QSocketNotifier>> watches;
};

CDialog::CDialog(int templateId, CWnd* parent)
    : templateId_(templateId), parent_(parent), native_(std::make_unique<Native>())
{
}

namespace {

// The dialogs that the window owns: Qt would delete their windows with it,
// behind their CDialogs' backs.
std::vector<CDialog*> OwnedDialogs(QWidget* window)
{
    std::vector<CDialog*> owned;
    // No class of the layer has Qt's meta-object of its own: a cast of Qt's
    // would take any QDialog for one.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* dialog = dynamic_cast<DialogWindow*>(child)) owned.push_back(dialog->Owner());
    return owned;
}

}  // namespace

CDialog::~CDialog()
{
    // Those it owns go first, each with its WM_DESTROY (their objects are
    // whole); a window still open here ends without WM_DESTROY: the derived
    // part that would handle it is gone already.
    if (window_)
        for (CDialog* owned : OwnedDialogs(window_.get())) owned->DestroyWindow();
    for (auto& [id, qtId] : timers_)
        if (window_) window_->killTimer(qtId);
    timers_.clear();
    native_->watches.clear();
    for (CWnd* c : attached_) c->Detach();
    items_.clear();
    systemMenu_.reset();
    m_hWnd = nullptr;
    window_.reset();
}

BOOL CDialog::Create()
{
    if (!window_) native_->modal = false;
    return Build(false);
}

bool CDialog::IsModeless() const { return window_ && !native_->modal; }

int CDialog::DoModal()
{
    if (!window_) native_->modal = true;
    if (!Build(true)) return -1;
    if (!ended_) {
        QEventLoop loop;
        native_->loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        native_->loop = nullptr;
    }
    DestroyWindow();
    return result_;
}

void CDialog::EndDialog(int result)
{
    result_ = result;
    ended_ = true;
    if (window_) window_->hide();
    if (native_->loop != nullptr) native_->loop->exit(0);
}

void CDialog::DestroyWindow()
{
    if (!window_) return;
    // As the system does it: the owned windows first, and a modal loop
    // still running for the window ends with it.
    for (CDialog* owned : OwnedDialogs(window_.get())) owned->DestroyWindow();
    if (native_->loop != nullptr) native_->loop->exit(0);
    Message msg;
    msg.message = WM_DESTROY;
    SendWindowMessage(msg);  // the controls are still there
    for (auto& [id, qtId] : timers_) window_->killTimer(qtId);
    timers_.clear();
    native_->watches.clear();
    for (CWnd* c : attached_) c->Detach();
    attached_.clear();
    items_.clear();
    systemMenu_.reset();
    m_hWnd = nullptr;
    window_.reset();
}

void CDialog::SetIcon(const HICON& icon, BOOL /*bigIcon*/)
{
    // Qt picks the size it needs from one icon.
    if (window_) window_->setWindowIcon(IconOf(icon));
}

void CDialog::SetMinimumClientSize(int cx, int cy)
{
    // A window of fixed size stays as it is.
    if (window_ && window_->minimumSize() != window_->maximumSize()) window_->setMinimumSize(cx, cy);
}

BOOL CDialog::IsIconic() const { return window_ && window_->isMinimized() ? TRUE : FALSE; }

void CDialog::PostCall(std::function<void()> call)
{
    // The window as the timer's context: destroyed with it, the call is dropped.
    if (window_) QTimer::singleShot(0, window_.get(), std::move(call));
}

BOOL CDialog::WatchReadable(ReadableHandle handle, std::function<void()> onReadable)
{
    if (!window_ || handle < 0) return FALSE;
    // The window as parent: a notifier whose deferred deletion is still
    // pending goes with it.
    auto notifier = std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Read, window_.get());
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [call = std::move(onReadable)] { call(); });
    StopWatching(handle);
    native_->watches[handle] = std::move(notifier);
    return TRUE;
}

BOOL CDialog::RegisterSerialPortNotification() { return FALSE; }

void CDialog::StopWatching(ReadableHandle handle)
{
    const auto it = native_->watches.find(handle);
    if (it == native_->watches.end()) return;
    // The watch may be stopped from its own call: the notifier is in the
    // middle of telling, and goes once it is done.
    it->second->setEnabled(false);
    it->second.release()->deleteLater();
    native_->watches.erase(it);
}

CMenu* CDialog::GetSystemMenu(BOOL /*revert*/) { return window_ ? systemMenu_.get() : nullptr; }

}  // namespace velk
