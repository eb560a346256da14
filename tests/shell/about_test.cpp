// SPDX-License-Identifier: MIT
// The window menu, the About box and Help through the running program.
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "res/resource.h"
#include "res/templates.h"
#include "shell_fixture.h"
#include "ui/about_dlg.h"
#include "platform/qt/handles.h"

namespace velk::test {
namespace {

// Runs `inside` in the About box's modal loop each time one opens while the
// watcher lives; a box that `inside` leaves open is closed with a failure.
class AboutWatcher : public QObject {
public:
    // The event filter is installed on the whole application, so Show events of every widget pass
    // through eventFilter while the watcher lives; the destructor removes it.
    explicit AboutWatcher(std::function<void(CAboutDlg&)> inside) : inside_(std::move(inside))
    {
        qApp->installEventFilter(this);
    }
    ~AboutWatcher() override { qApp->removeEventFilter(this); }
    int Opened() const { return opened_; }

protected:
    // Acts only on Show events of a DialogWindow whose owner is a CAboutDlg; returning false lets
    // every event go on to its widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) return false;
        auto* window = dynamic_cast<DialogWindow*>(watched);
        auto* about = window != nullptr ? dynamic_cast<CAboutDlg*>(window->Owner()) : nullptr;
        if (about == nullptr) return false;
        ++opened_;
        // A zero-delay timer defers the work until the event loop turns again, which is inside the
        // box's modal loop, after the Show is done.
        QTimer::singleShot(0, this, [this, about] { DriveModal(*about, inside_, "the About box"); });
        return false;
    }

private:
    std::function<void(CAboutDlg&)> inside_;
    // Counts the Show events seen for About boxes: tests expect 1 after one opening and 0 when
    // none should open.
    int opened_ = 0;
};

void PressInAbout(CAboutDlg& about, Qt::Key key)
{
    // The key goes to the focused control, so Enter reaches the default button; with nothing
    // focused it goes to the box itself.
    QWidget* focus = Widget(about.m_hWnd)->focusWidget();
    QTest::keyClick(focus != nullptr ? focus : Widget(about.m_hWnd), key);
}

using WindowMenu = ShellTest;

TEST_F(WindowMenu, ARightClickOnTheBackgroundOrAltSpaceOffersCloseAndTheAboutEntry)
{
    struct Case {
        const char* name;
        std::function<void(CSensorDlg&)> open;
    };
    const Case cases[] = {
        {"right click on the background",
         [&](CSensorDlg& dlg) {
             // The point is given in dialog units and converted to pixels, like the dialog layout.
             QTest::mouseClick(Widget(dlg.m_hWnd), Qt::RightButton, {}, QPoint(DluToPixelsX(300), DluToPixelsY(3)));
         }},
        {"right click on a static text",
         [&](CSensorDlg& dlg) {
             const auto labels = Widget(dlg.m_hWnd)->findChildren<QLabel*>();
             auto it = std::find_if(labels.begin(), labels.end(),
                                    [](QLabel* l) { return l->text() == QStringLiteral("HSV色空間"); });
             ASSERT_NE(it, labels.end());
             QTest::mouseClick(*it, Qt::RightButton);
         }},
        {"Alt+Space", [&](CSensorDlg& dlg) { Key(dlg, Qt::Key_Space, Qt::AltModifier); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new watcher for each case keeps Opened() counting from zero, and Enter closes each
        // box.
        AboutWatcher watcher([&](CAboutDlg& about) { PressInAbout(about, Qt::Key_Return); });
        RunProgram([&](CSensorDlg& dlg) {
            c.open(dlg);
            QMenu* menu = OpenMenu();
            ASSERT_NE(menu, nullptr);
            // Close and About first; the readings' entries follow (tests/history).
            std::vector<std::string> texts = MenuTexts(menu);
            texts.resize(std::min<std::size_t>(texts.size(), 2));
            // The first entry carries Alt+F4 after a tab; the second entry's &A makes A its
            // accelerator, which is pressed below.
            EXPECT_EQ(texts, (std::vector<std::string>{"閉じる(&C)\tAlt+F4", "VELK のﾊﾞｰｼﾞｮﾝ情報(&A)..."}));
            QTest::keyClick(menu, Qt::Key_A);  // returns once the About box has closed
            EXPECT_EQ(watcher.Opened(), 1);
            // Choosing the entry closes the menu, and the About box must not end the main window.
            EXPECT_EQ(OpenMenu(), nullptr);
            EXPECT_FALSE(dlg.Ended());
            // Escape ends the main window, so RunProgram returns.
            Key(dlg, Qt::Key_Escape);
        });
        EXPECT_EQ(watcher.Opened(), 1);
    }
}

TEST_F(WindowMenu, OnlyIdsThatDifferFromSixteenInTheLowFourBitsOpenTheAboutBox)
{
    // The box opens only when the id, with its low four bits ignored, is 16. 17 and 31 (0x1F) open
    // it, 32 (0x20) and 15 do not, and 0xF010 does not because higher bits are set.
    const std::pair<UINT, bool> cases[] = {{16, true}, {17, true}, {31, true}, {32, false}, {0, false}, {15, false},
                                           {0xF010, false}};
    RunProgram([&](CSensorDlg& dlg) {
        for (const auto& [id, opens] : cases) {
            SCOPED_TRACE(id);
            // The watcher is created inside the loop so each id is counted on its own; a box that
            // opens is closed with Esc.
            AboutWatcher watcher([&](CAboutDlg& about) { PressInAbout(about, Qt::Key_Escape); });
            Message msg;
            msg.message = WM_SYSCOMMAND;
            msg.id = static_cast<int>(id);
            msg.wParam = id;
            dlg.SendWindowMessage(msg);  // through the message map to OnSysCommand
            EXPECT_EQ(watcher.Opened(), opens ? 1 : 0);
            EXPECT_FALSE(dlg.Ended());
        }
        Key(dlg, Qt::Key_Escape);
    });
}

using AboutBox = ShellTest;

// Template 100 as built: caption, size, owner, icon 128, four texts and the
// default OK button; Enter and Esc close it and leave a live connection, the
// main window and its controls as they were.
TEST_F(AboutBox, ShowsTemplate100AndClosesWithEnterOrEscLeavingTheLinkAsItWas)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    board.SetLines(Tick);
    // The profile names COM4 and maps it in [Ports] to the board's device path, so Connect opens a
    // link to this board.
    WriteFile("[Device]\nPort=COM4\n" + PortsSection({{4, board.DevicePath()}}));
    // Counts finished runs: each time the main window ends, the board should see one more $ACT,
    // and none while the About box is open.
    std::size_t closings = 0;
    for (Qt::Key closeKey : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(closeKey == Qt::Key_Return ? "Enter" : "Esc");
        RunProgram([&](CSensorDlg& dlg) {
            QTest::mouseClick(Item(dlg, IDC_CONNECT), Qt::LeftButton);
            ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
            // Data must already be arriving before the box opens, so the later checks can tell
            // that polling went on.
            ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.GetDlgItemText(IDC_RECEIVED).rfind("#tick", 0) == 0; }, 3000));
            // An edited field and the focused widget are recorded to show that the box leaves both
            // alone.
            Type(dlg, IDC_CAP_GREEN, "7");
            QWidget* focusBefore = Widget(dlg.m_hWnd)->focusWidget();

            AboutWatcher watcher([&](CAboutDlg& about) {
                QWidget* w = Widget(about.m_hWnd);
                EXPECT_EQ(w->windowTitle().toStdString(), "このｿﾌﾄについて");
                // The size is 235 by 119 dialog units, converted with the same helpers as the rest
                // of the layout.
                EXPECT_EQ(w->size(), QSize(DluToPixelsX(235), DluToPixelsY(119)));
                EXPECT_EQ(w->parentWidget(), Widget(dlg.m_hWnd));  // owned by the main window
                EXPECT_EQ(QApplication::activeModalWidget(), w);
                EXPECT_TRUE(Widget(dlg.m_hWnd)->isVisible());

                const auto labels = w->findChildren<QLabel*>();
                const auto buttons = w->findChildren<QPushButton*>();
                // Six children: one button and five labels, one holding the icon pixmap and four
                // holding text.
                ASSERT_EQ(labels.size() + buttons.size(), 6);
                ASSERT_EQ(buttons.size(), 1);
                EXPECT_EQ(buttons[0]->text().toStdString(), "OK");
                EXPECT_TRUE(buttons[0]->isDefault());
                EXPECT_EQ(w->focusWidget(), buttons[0]);

                // Icon 128: stripes red, yellow, green, cyan, blue, magenta, red.
                QImage icon;
                std::vector<std::string> texts;
                for (QLabel* l : labels) {
                    if (!l->pixmap().isNull()) icon = l->pixmap().toImage();
                    else texts.push_back(l->text().toStdString());
                }
                ASSERT_FALSE(icon.isNull());
                // The icon is read as 16 equal columns, and each listed column is sampled at its
                // centre, mid-height. For a 32-pixel icon, unit is 2 and column 5 is read at x =
                // 11. Alpha is masked off on both sides.
                const int unit = icon.width() / 16;
                const std::pair<int, QRgb> stripes[] = {{0, qRgb(255, 0, 0)},    {2, qRgb(255, 255, 0)},
                                                        {5, qRgb(0, 255, 0)},    {8, qRgb(0, 255, 255)},
                                                        {10, qRgb(0, 0, 255)},   {13, qRgb(255, 0, 255)},
                                                        {15, qRgb(255, 0, 0)}};
                for (const auto& [column, colour] : stripes)
                    EXPECT_EQ(icon.pixel(column * unit + unit / 2, icon.height() / 2) & 0xFFFFFF, colour & 0xFFFFFF)
                        << column;
                ASSERT_EQ(texts.size(), 4u);
                std::vector<std::string> expected;
                // The expected texts come from the template's static items other than icons, with
                // the version item's text replaced by the version string shown at run time.
                for (const DialogItem& item : kAboutDialogTemplate.items)
                    if (item.cls == ControlClass::Static && (item.style & SS_TYPEMASK) != SS_ICON)
                        expected.push_back(item.id == IDC_ABOUT_VERSION ? "velk ﾊﾞｰｼﾞｮﾝ 1.0.0.1" : item.text);
                // Sorting both lists removes any dependence on the order findChildren returns.
                std::sort(texts.begin(), texts.end());
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(texts, expected);

                // Polling goes on behind the box.
                const std::string seen = dlg.GetDlgItemText(IDC_RECEIVED);
                EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.GetDlgItemText(IDC_RECEIVED) != seen; }, 3000));

                PressInAbout(about, closeKey);
                EXPECT_TRUE(about.Ended());
            });
            // The call returns only once the box has closed, so the checks that follow see the
            // main window as the box left it.
            dlg.OnSysCommand(IDM_ABOUTBOX, 0);
            EXPECT_EQ(watcher.Opened(), 1);

            EXPECT_TRUE(dlg.Session().IsOpen());
            EXPECT_FALSE(Item(dlg, IDC_CONNECT)->isEnabled());
            EXPECT_TRUE(Item(dlg, IDC_DISCONNECT)->isEnabled());
            EXPECT_EQ(dlg.GetDlgItemText(IDC_CAP_GREEN), "7");
            EXPECT_EQ(Selection(dlg), 4);
            EXPECT_FALSE(dlg.Ended());
            EXPECT_TRUE(Widget(dlg.m_hWnd)->isVisible());
            EXPECT_EQ(Widget(dlg.m_hWnd)->focusWidget(), focusBefore);
            const std::string seen = dlg.GetDlgItemText(IDC_RECEIVED);
            EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.GetDlgItemText(IDC_RECEIVED) != seen; }, 3000));
            EXPECT_EQ(board.Count("$ACT"), closings);  // the link was not closed
            Key(dlg, Qt::Key_Escape);
        });
        // Closing the main window closes the link, so the count rises to the number of runs so
        // far.
        EXPECT_TRUE(board.WaitForCount("$ACT", ++closings));
        // No message box was shown in either run.
        EXPECT_TRUE(boxes_.empty());
    }
}

using Help = ShellTest;

// F1 anywhere: the Help command finds no help file and says so in a box
// captioned with the application's name, owned by the window in front.
TEST_F(Help, F1InTheMainWindowAndInTheAboutBoxReportsThatHelpCannotStart)
{
    RunProgram([&](CSensorDlg& dlg) {
        // F1 in the main window records one message box owned by the main window.
        Key(dlg, Qt::Key_F1);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].owner, dlg.m_hWnd);

        AboutWatcher watcher([&](CAboutDlg& about) {
            // In the About box, F1 adds a second message box owned by the box, which stays open
            // until Esc.
            PressInAbout(about, Qt::Key_F1);
            ASSERT_EQ(boxes_.size(), 2u);
            EXPECT_EQ(boxes_[1].owner, about.m_hWnd);
            EXPECT_FALSE(about.Ended());
            PressInAbout(about, Qt::Key_Escape);
        });
        dlg.OnSysCommand(IDM_ABOUTBOX, 0);
        EXPECT_EQ(watcher.Opened(), 1);
        EXPECT_FALSE(dlg.Ended());
        Key(dlg, Qt::Key_Escape);
    });
    ASSERT_EQ(boxes_.size(), 2u);
    // Both messages must match: the same text, the application name as caption and the exclamation
    // icon within MB_ICONMASK.
    for (const ShownBox& box : boxes_) {
        EXPECT_EQ(box.text, "ﾍﾙﾌﾟの起動に失敗しました。");
        EXPECT_EQ(box.caption, AfxGetAppName());
        EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONEXCLAMATION);
    }
}

using Start = ShellTest;

// InitInstance runs the window's modal loop and returns FALSE whichever way the
// window ended; the application carries its version record.
TEST_F(Start, InitInstanceRunsTheWindowModallyAndEndsWithFalse)
{
    RunProgram([&](CSensorDlg& dlg) {
        // An ordinary top-level window: nothing else to block, so not modal.
        EXPECT_EQ(Widget(dlg.m_hWnd)->windowType(), Qt::Window);
        EXPECT_EQ(Widget(dlg.m_hWnd)->windowModality(), Qt::NonModal);
        EXPECT_TRUE(Widget(dlg.m_hWnd)->isActiveWindow());
        EXPECT_EQ(Widget(dlg.m_hWnd)->windowTitle().toStdString(), "VELK-C4-M210ｻﾝﾌﾟﾙ");
        EXPECT_FALSE(Widget(dlg.m_hWnd)->windowIcon().isNull());
        // Clicking OK ends the window; RunProgram then returns, and the application's version and
        // desktop file name are checked.
        QTest::mouseClick(Item(dlg, IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(QCoreApplication::applicationVersion().toStdString(), "1.0.0.1");
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "velk");
}

}  // namespace
}  // namespace velk::test
