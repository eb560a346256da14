// SPDX-License-Identifier: MIT
#include "platform/application.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "platform/dialog.h"
#include "platform/qt/japanese_support.h"

namespace velk {

void CWinApp::SetVersionInfo(const std::string& version, const std::string& desktopFileName)
{
    // No display name: Qt would append it to every window's caption on X11.
    QCoreApplication::setApplicationVersion(QString::fromStdString(version));
    QGuiApplication::setDesktopFileName(QString::fromStdString(desktopFileName));
}

std::string AfxGetAppName()
{
    if (const CWinApp* app = AfxGetApp(); app != nullptr && !app->m_pszAppName.empty()) return app->m_pszAppName;
    if (QCoreApplication::instance() != nullptr)
        return std::filesystem::path(QCoreApplication::applicationFilePath().toStdString()).stem().string();
    return {};
}

namespace {

// Written by the signal handler, read by the main thread's notifier.
int g_signalPipe[2] = {-1, -1};

extern "C" void OnQuitSignal(int /*signal*/)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// A signal to quit (logout, Ctrl+C, a closed terminal) closes the main window
// as its close box does, so that the port choice is kept and the board is told
// to stop. The handler resets itself: a second signal ends the process as usual.
void CloseMainWindowOnQuitSignals(QObject* parent)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        CWinApp* app = AfxGetApp();
        auto* main = app != nullptr ? dynamic_cast<CDialog*>(app->m_pMainWnd) : nullptr;
        if (main == nullptr || main->m_hWnd == nullptr) return;
        Message msg = SysCommandMessage(SC_CLOSE);
        main->SendWindowMessage(msg);
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace

int AfxWinMain(int argc, char** argv)
{
    // Our windows repaint a few small parts many times a second. Through X's
    // shared memory each repaint first waits for the server to have read the
    // last one, a round trip that wakes two threads per reading; the parts are
    // a few kilobytes, cheaper sent on the connection. Not passed on to
    // programs started from here.
    const bool givenByUser = qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (!givenByUser) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    if (!givenByUser) qunsetenv("QT_XCB_NO_MITSHM");
    CWinApp* winApp = AfxGetApp();
    if (winApp == nullptr) return 0;
    if (winApp->m_pszAppName.empty() && argc > 0 && argv[0] != nullptr)
        winApp->m_pszAppName = std::filesystem::path(argv[0]).stem().string();
    QCoreApplication::setApplicationName(QString::fromStdString(winApp->m_pszAppName));
    winApp->m_pszHelpFilePath =
        std::filesystem::path(QCoreApplication::applicationFilePath().toStdString()).replace_extension(".HLP").string();
    LoadQtJapaneseTranslations(app, std::cerr);
    CheckJapaneseFont(std::cerr);
    CloseMainWindowOnQuitSignals(&app);
    winApp->InitInstance();
    return 0;
}

std::vector<std::string> AfxCommandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

void AfxWriteCommandLineAnswer(const std::string& out, const std::string& err)
{
    std::cout << out << std::flush;
    std::cerr << err << std::flush;
}

}  // namespace velk
