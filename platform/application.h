// SPDX-License-Identifier: MIT
// The application object and the program's start-up.
#pragma once

#include <string>
#include <vector>

#include "platform/message_map.h"
#include "platform/win_defs.h"

namespace velk {

class CWnd;

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();

    // Commands that no window takes come here (the application's message
    // map); false when the application does not take it either.
    virtual bool OnCmdMsg(Message& msg);

    // The framework's help handler: asks for the help file at the context of
    // the dialog that holds the focus, and says so when help cannot start.
    void OnHelp();

    // The executable's file title; the caption of the framework's message boxes
    // and the name of the profile file.
    std::string m_pszAppName;
    // The executable's path with the extension ".HLP".
    std::string m_pszHelpFilePath;

    // The program's version and the name of its desktop entry, as the
    // desktop sees them (where the system has such a thing).
    void SetVersionInfo(const std::string& version, const std::string& desktopFileName);

    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
// The application's name: the application object's, else the running
// executable's file title.
std::string AfxGetAppName();

// Start-up: the window system's application, the names derived from argv[0],
// InitInstance of the one application object; on Linux the toolkit's
// Japanese translations are installed and a font with Japanese glyphs looked
// for (each missing one said once on standard error). SIGTERM, SIGINT and SIGHUP close the main
// window as its close box does (once; a second one ends the process at once).
// The exit status is 0.
int AfxWinMain(int argc, char** argv);

// The program's arguments in UTF-8, argv[0] first. On Linux they are argv; a
// Windows program's argv is in the ANSI code page, which cannot hold every
// path, so there they are the system's command line itself.
std::vector<std::string> AfxCommandLineArguments(int argc, char** argv);

// What the command line answers before any window: `out` for the standard
// output, `err` for the standard error. A Windows program with windows has
// neither unless its caller redirected them: the console it was started from
// gets them then, and a message box where there is no console.
void AfxWriteCommandLineAnswer(const std::string& out, const std::string& err);

}  // namespace velk
