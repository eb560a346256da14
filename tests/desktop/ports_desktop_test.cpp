// SPDX-License-Identifier: MIT
// The port marks and the port map on a real X server (Xvfb), driven by
// xdotool at screen positions as a user's pointer and keyboard would:
// the tooltip that hovering shows, marks that follow hot-plug, the window
// menu and the port map window.
#include <QComboBox>
#include <QListWidget>
#include <QToolTip>

#include <unistd.h>

#include "res/resource.h"
#include "shell_fixture.h"
#include "xdotool.h"
#include "tests/support/fake_devices.h"
#include "ui/port_map_dlg.h"
#include "platform/qt/handles.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// Turns a widget-local point into the global screen point that xdotool aims at. The default
// {-1,-1} means the widget's centre.
QPoint OnScreen(QWidget* widget, QPoint local = {-1, -1})
{
    // Only x is tested, so any local point with a negative x is replaced by the centre.
    if (local.x() < 0) local = widget->rect().center();
    return widget->mapToGlobal(local);
}


// Sees every Show event in the application. When the shown window belongs to a port map dialog, it
// runs the given steps against that dialog, counts the opening, and records when the steps have
// returned.
class PortMapOpened : public QObject {
public:
    explicit PortMapOpened(std::function<void(CPortMapDlg&)> inside) : inside_(std::move(inside))
    {
        // Filtering on qApp catches the dialog's window even though it is shown from inside the
        // program's own modal loop, while the test code is not running.
        qApp->installEventFilter(this);
    }
    // Taking the filter off here stops Show events from reaching this object after it is
    // destroyed.
    ~PortMapOpened() override { qApp->removeEventFilter(this); }
    int Opened() const { return opened_; }
    bool Closed() const { return closed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every path returns false, so the Show event still reaches the window as usual.
        if (event->type() != QEvent::Show) return false;
        auto* window = dynamic_cast<DialogWindow*>(watched);
        // A window counts only when it is a DialogWindow whose Owner() is a CPortMapDlg; any other
        // shown window passes by uncounted.
        auto* map = window != nullptr ? dynamic_cast<CPortMapDlg*>(window->Owner()) : nullptr;
        if (map == nullptr) return false;
        ++opened_;
        // The zero-delay timer runs the steps after the Show has been handled, from the dialog's
        // running event loop rather than from inside the filter. closed_ turns true only once
        // DriveModal has returned.
        QTimer::singleShot(0, this, [this, map] {
            DriveModal(*map, inside_, "the port map");
            closed_ = true;
        });
        return false;
    }

private:
    std::function<void(CPortMapDlg&)> inside_;
    int opened_ = 0;
    bool closed_ = false;
};

class PortsOnDesktop : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // xdotool drives a real X server, so any other Qt platform ends the test here.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "this test runs on an X server (xvfb-run)";
        // The program watches and reads this fake tree instead of the system's devices, so the
        // test can plug and unplug freely.
        app_.m_deviceRoots = tree.roots();
    }
    // The process id in the folder name keeps concurrent runs from sharing one tree.
    FakeDeviceTree tree{fs::temp_directory_path() / ("velk-desktop-" + std::to_string(::getpid()))};
};

TEST_F(PortsOnDesktop, HoverHotPlugAndThePortMapThroughTheXServer)
{
    tree.AddUsbSerial("ttyUSB0", FakeUsb{});
    const std::string byId = tree.AddLink("by-id", "usb-FTDI_FT232R_USB_UART_A10KQ7XY-if00-port0", "ttyUSB0");
    // COM3 is mapped to the by-id link. The [Other] section is there only so that the test can
    // show later that removing the mapping leaves it untouched.
    WriteFile("[Device]\nPort=COM3\n[Other]\nkey=value\n[Ports]\nCOM3=" + byId + "\n");

    PortMapOpened watcher([&](CPortMapDlg& map) {
        auto* list = qobject_cast<QListWidget*>(Widget(map.GetDlgItem(IDC_MAP_LINES)->m_hWnd));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Widget(map.m_hWnd)));
        // The only line is the COM3 mapping from the profile.
        ASSERT_EQ(list->count(), 1);
        // Near the start of the line: a long line is wider than the list.
        const QRect line = list->visualItemRect(list->item(0));
        const QPoint at = OnScreen(list->viewport(), QPoint(line.left() + 20, line.center().y()));
        // Waits until the X server puts the list's viewport under that point, so the click lands
        // on the line and not on something still covering it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::widgetAt(at) == list->viewport(); }, 2000));
        // Selecting the line is what enables Remove, which the next wait checks.
        EXPECT_TRUE(ClickAt(at));
        QWidget* remove = Widget(map.GetDlgItem(IDC_MAP_REMOVE)->m_hWnd);
        ASSERT_TRUE(QTest::qWaitFor([&] { return remove->isEnabled(); }, 2000));
        EXPECT_TRUE(ClickAt(OnScreen(remove)));
        // The removal reaches the profile file while the dialog is still open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Profile(ProfileFile()).GetString("Ports", "COM3") == ""; }, 2000));
        EXPECT_EQ(Profile(ProfileFile()).GetString("Other", "key"), "value");
        // Escape ends the dialog; once map.Ended() is true, DriveModal can return and the watcher
        // records the close.
        EXPECT_TRUE(PressKey("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return map.Ended(); }, 2000));
    });

    RunProgram([&](CSensorDlg& dlg) {
        auto* selector = qobject_cast<QComboBox*>(Widget(dlg.GetDlgItem(IDC_PORT_SELECTOR)->m_hWnd));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Widget(dlg.m_hWnd)));
        // The port mark is an icon on selector item 3; marked() is true while that item has one.
        auto marked = [&] { return !selector->itemIcon(3).isNull(); };
        EXPECT_TRUE(marked());

        // Hovering over the selector shows what COM3 reaches.
        EXPECT_TRUE(MoveTo(OnScreen(selector)));
        // The tooltip appears only after the hover delay, so the wait is longer. On failure the
        // message shows whatever tooltip text was there.
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return QToolTip::isVisible() && QToolTip::text().contains(QStringLiteral("USB 0403:6001 FTDI")); },
            3000))
            << QToolTip::text().toStdString();

        // Pulled out and plugged in again while the window runs.
        tree.Remove("ttyUSB0");
        // Removing the node must clear the mark by itself, with no action in the window.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !marked(); }, 1000));
        tree.AddUsbSerial("ttyUSB0", FakeUsb{});
        // The mapping points at the by-id link, so both the node and the link must come back
        // before the mark returns.
        tree.AddLink("by-id", "usb-FTDI_FT232R_USB_UART_A10KQ7XY-if00-port0", "ttyUSB0");
        EXPECT_TRUE(QTest::qWaitFor(marked, 1000));

        // The window menu by a right click on the background; its entry by its mnemonic.
        EXPECT_TRUE(ClickAt(OnScreen(Widget(dlg.m_hWnd), QPoint(DluToPixelsX(300), DluToPixelsY(3))), 3));
        ASSERT_TRUE(QTest::qWaitFor([] { return OpenMenu() != nullptr; }, 2000));
        // The mnemonic opens the port map; from there the watcher's steps take over.
        EXPECT_TRUE(PressKey("p"));
        // This wait covers the watcher's whole run: opening, removing, and closing.
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.Closed(); }, 10000));
        EXPECT_EQ(watcher.Opened(), 1);
        // The device is still plugged in, so the mark is gone only because the mapping was
        // removed.
        EXPECT_FALSE(marked()) << "the removed mapping counts at once";

        EXPECT_TRUE(MoveTo(OnScreen(Widget(dlg.m_hWnd), QPoint(DluToPixelsX(300), DluToPixelsY(3)))));
        EXPECT_TRUE(PressKey("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.Ended(); }, 2000));
    });
    // boxes_ must still be empty once the whole run is over.
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace velk::test
