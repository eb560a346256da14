// SPDX-License-Identifier: MIT
// The running program with the readings' window-menu entries: file dialogs
// answered by the test, entries chosen by keys through the window menu.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_dialog.h"
#include "platform/list_ctrl.h"
#include "platform/qt/handles.h"
#include "shell_fixture.h"

namespace velk::test {

// Answers every file dialog with the next name given (cancel when none is
// left) and records what was asked.
class AnsweredFiles {
public:
    AnsweredFiles() : previous_(SetFileDialogSeam({&AnsweredFiles::Answer, this})) {}
    ~AnsweredFiles() { SetFileDialogSeam(previous_); }
    AnsweredFiles(const AnsweredFiles&) = delete;
    AnsweredFiles& operator=(const AnsweredFiles&) = delete;

    void Next(std::string path) { answers_.push_back(std::move(path)); }
    const std::vector<FileDialogRequest>& Asked() const { return asked_; }

private:
    static std::optional<std::string> Answer(const FileDialogRequest& request, void* context)
    {
        auto* self = static_cast<AnsweredFiles*>(context);
        self->asked_.push_back(request);
        if (self->answers_.empty()) return std::nullopt;
        std::string path = self->answers_.front();
        self->answers_.pop_front();
        return path;
    }

    std::deque<std::string> answers_;
    std::vector<FileDialogRequest> asked_;
    FileDialogSeam previous_;
};

// A report list's cell as the list shows it ("" when there is none).
inline std::string Cell(const CDialog& dialog, int id, int row, int column)
{
    CListCtrl list;
    list.Attach(dialog.GetDlgItem(id)->m_hWnd);
    std::string text = list.GetItemText(row, column);
    list.Detach();
    return text;
}

inline bool Checked(const CDialog& dialog, int id)
{
    return dialog.GetDlgItem(id)->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

// A control's pixels as the screen shows them.
inline QImage Grab(const CDialog& dialog, int id)
{
    return Widget(dialog.GetDlgItem(id)->m_hWnd)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Activates a tool window as a click on it would.
inline void Activate(const CDialog& window)
{
    Widget(window)->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == Widget(window); }, 2000));
}

// "$ADD" with four hexadecimal levels, as the board sends a reading.
inline std::string ReadingLine(int r, int g, int b, int c)
{
    char line[64];
    std::snprintf(line, sizeof line, "$ADD%X,%X,%X,%X*00\n", r, g, b, c);
    return line;
}

inline std::vector<std::string> FileLines(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

class ReadingsMenuTest : public ShellTest {
protected:
    // Alt+Space on the main window, then the entry's mnemonic in the menu.
    void ChooseFromWindowMenu(CSensorDlg& dlg, Qt::Key mnemonic)
    {
        Widget(dlg.m_hWnd)->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == Widget(dlg.m_hWnd); }, 2000));
        QTest::keyClick(Widget(dlg.m_hWnd), Qt::Key_Space, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([] { return OpenMenu() != nullptr; }, 2000)) << "no window menu";
        QTest::keyClick(OpenMenu(), mnemonic);
        ASSERT_TRUE(QTest::qWaitFor([] { return OpenMenu() == nullptr; }, 2000)) << "the menu stayed open";
        QApplication::processEvents();
    }
    static QAction* MenuEntry(CSensorDlg& dlg, const std::string& text)
    {
        for (QAction* a : Menu(dlg.GetSystemMenu(FALSE)->m_hMenu)->actions())
            if (a->text().toStdString() == text) return a;
        return nullptr;
    }
    std::filesystem::path Output(const std::string& name) const { return configDir_ / name; }
};

}  // namespace velk::test
