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
#include "shell_fixture.h"
#include "platform/qt/handles.h"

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

// A window's child by its accessible name.
template <class W>
W* Named(QWidget* window, const QString& name)
{
    for (W* w : window->findChildren<W*>())
        if (w->accessibleName() == name) return w;
    return nullptr;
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
