// SPDX-License-Identifier: MIT
// The port map window through the running program: opened from the window
// menu, driven with the mouse and keys through its own window, writing the
// profile's [Ports] (every other line kept), followed by the main window's
// marks and connect at once, and kept current as devices come and go.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <unistd.h>

#include "res/resource.h"
#include "shell_fixture.h"
#include "tests/support/fake_devices.h"
#include "ui/port_map_dlg.h"
#include "platform/qt/handles.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// Runs `inside` in the port map's modal loop when it opens.
class PortMapWatcher : public QObject {
public:
    explicit PortMapWatcher(std::function<void(CPortMapDlg&)> inside) : inside_(std::move(inside))
    {
        qApp->installEventFilter(this);
    }
    ~PortMapWatcher() override { qApp->removeEventFilter(this); }
    int Opened() const { return opened_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) return false;
        auto* window = dynamic_cast<DialogWindow*>(watched);
        auto* map = window != nullptr ? dynamic_cast<CPortMapDlg*>(window->Owner()) : nullptr;
        if (map == nullptr) return false;
        ++opened_;
        QTimer::singleShot(0, this, [this, map] { DriveModal(*map, inside_, "the port map"); });
        return false;
    }

private:
    std::function<void(CPortMapDlg&)> inside_;
    int opened_ = 0;
};

class PortMapTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        app_.m_deviceRoots = tree.roots();
    }

    // A click at the middle of a control (or of a point inside it), delivered
    // to its top-level window at that position.
    static void ClickAt(QWidget* widget, QPoint local = {-1, -1}, Qt::MouseButton button = Qt::LeftButton)
    {
        if (local.x() < 0) local = widget->rect().center();
        QWidget* top = widget->window();
        QTest::mouseClick(top->windowHandle(), button, {}, widget->mapTo(top, local));
    }
    static void Keys(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(window->windowHandle(), key, mods);
    }
    static QWidget* Control(CDialog& dlg, int id) { return Widget(dlg.GetDlgItem(id)->m_hWnd); }
    static std::vector<std::string> Lines(CPortMapDlg& map)
    {
        auto* list = qobject_cast<QListWidget*>(Control(map, IDC_MAP_LINES));
        std::vector<std::string> lines;
        for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }
    static std::vector<std::string> Entries(CPortMapDlg& map, int id)
    {
        auto* combo = qobject_cast<QComboBox*>(Control(map, id));
        std::vector<std::string> entries;
        for (int i = 0; i < combo->count(); ++i) entries.push_back(combo->itemText(i).toStdString());
        return entries;
    }
    static bool Marked(CSensorDlg& dlg, int port)
    {
        return !qobject_cast<QComboBox*>(Widget(dlg.GetDlgItem(IDC_PORT_SELECTOR)->m_hWnd))->itemIcon(port).isNull();
    }
    // Clicks the line that begins with `prefix`, through the window.
    static void ClickLine(CPortMapDlg& map, const std::string& prefix)
    {
        auto* list = qobject_cast<QListWidget*>(Control(map, IDC_MAP_LINES));
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().toStdString().rfind(prefix, 0) == 0) {
                // Near the start of the line: a long line is wider than the list.
                const QRect line = list->visualItemRect(list->item(i));
                ClickAt(list->viewport(), QPoint(line.left() + 20, line.center().y()));
                return;
            }
        ADD_FAILURE() << "no line " << prefix;
    }
    // Every line of `before` that is not blank is still there, in its order.
    static void ExpectKept(const std::string& before, const std::string& after)
    {
        std::istringstream a(after);
        std::istringstream b(before);
        std::string want, got;
        while (std::getline(b, want)) {
            if (want.empty()) continue;
            bool found = false;
            while (!found && std::getline(a, got)) found = got == want;
            EXPECT_TRUE(found) << "lost or moved: " << want << "\nin:\n" << after;
        }
    }

    FakeDeviceTree tree{fs::temp_directory_path() /
                        ("velk-portmap-" + std::to_string(::getpid()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

TEST_F(PortMapTest, AddChangeAndRemoveWriteThePortsSectionAndTakeEffectAtOnce)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    tree.AddUsbSerial("ttyUSB0", FakeUsb{}, board.DevicePath());  // the board, behind an FTDI adapter
    const std::string byId = tree.AddLink("by-id", "usb-FTDI_FT232R_USB_UART_A10KQ7XY-if00-port0", "ttyUSB0");
    tree.AddLink("by-path", "pci-0000:00:14.0-usb-0:2:1.0-port0", "ttyUSB0");
    tree.AddAcm("ttyACM0", FakeUsb{"2341", "0043", "Example", "Board", "8573", "00", "1-4", "cdc_acm"});
    const std::string acm = (tree.dev() / "ttyACM0").string();
    const std::string original = "; velk's profile\n[Device]\nPort=COM3\n[Other]\nkey=value ; kept\n"
                                 "[Ports]\n; the old adapter\nCOM9=/dev/velk-none\n";
    WriteFile(original);

    PortMapWatcher watcher([&](CPortMapDlg& map) {
        QWidget* w = Widget(map.m_hWnd);
        EXPECT_EQ(w->windowTitle().toStdString(), "ﾎﾟｰﾄ設定");
        EXPECT_EQ(Lines(map), std::vector<std::string>{"COM9 = /dev/velk-none   [ﾃﾞﾊﾞｲｽなし]"});
        // The devices by the names that stay; none is mapped yet.
        EXPECT_EQ(Entries(map, IDC_MAP_DEVICE), (std::vector<std::string>{acm, byId}));
        EXPECT_EQ(map.GetDlgItemText(IDC_MAP_PORT), "COM1");
        EXPECT_FALSE(Control(map, IDC_MAP_REMOVE)->isEnabled());
        EXPECT_EQ(map.GetDlgItemText(IDC_MAP_ADVICE), "");

        // Add: COM3 (Alt+P, two down) to the FTDI adapter (Alt+E, one down).
        Keys(w, Qt::Key_P, Qt::AltModifier);
        Keys(w, Qt::Key_Down);
        Keys(w, Qt::Key_Down);
        Keys(w, Qt::Key_E, Qt::AltModifier);
        Keys(w, Qt::Key_Down);
        EXPECT_EQ(map.GetDlgItemText(IDC_MAP_PORT), "COM3");
        EXPECT_EQ(map.GetDlgItemText(IDC_MAP_DEVICE), byId);
        ClickAt(Control(map, IDC_MAP_ADD));
        std::string text = ReadFile().value_or("");
        EXPECT_EQ(Profile::FromText(text).GetString("Ports", "COM3"), byId);
        ExpectKept(original, text);
        EXPECT_EQ(Lines(map), (std::vector<std::string>{
                                  "COM3 = " + byId + "   [ttyUSB0 0403:6001 FTDI FT232R USB UART, ｼﾘｱﾙ番号 A10KQ7XY, ｲﾝﾀｰﾌｪｰｽ 00]",
                                  "COM9 = /dev/velk-none   [ﾃﾞﾊﾞｲｽなし]"}));
        EXPECT_EQ(qobject_cast<QListWidget*>(Control(map, IDC_MAP_LINES))->currentRow(), 0);
        // At once in the main window behind: COM3 is marked and named.
        auto* main = dynamic_cast<CSensorDlg*>(AfxGetApp()->m_pMainWnd);
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(Marked(*main, 3));
        EXPECT_NE(Widget(main->GetDlgItem(IDC_PORT_SELECTOR)->m_hWnd)->toolTip().toStdString().find("USB 0403:6001"), std::string::npos);

        // Change: the COM9 line to the ACM device.
        ClickLine(map, "COM9");
        EXPECT_EQ(map.GetDlgItemText(IDC_MAP_PORT), "COM9");
        QWidget* device = Control(map, IDC_MAP_DEVICE);
        ClickAt(device, QPoint(device->width() - 6, device->height() / 2));  // its arrow opens the list
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        Keys(popup, Qt::Key_Home);
        Keys(popup, Qt::Key_Return);
        EXPECT_EQ(map.GetDlgItemText(IDC_MAP_DEVICE), acm);
        ClickAt(Control(map, IDC_MAP_CHANGE));
        text = ReadFile().value_or("");
        EXPECT_EQ(Profile::FromText(text).GetString("Ports", "COM9"), acm);
        EXPECT_TRUE(Marked(*main, 9));

        // Remove: COM9 maps nothing now, and its line goes.
        ClickAt(Control(map, IDC_MAP_REMOVE));
        text = ReadFile().value_or("");
        EXPECT_EQ(Profile::FromText(text).GetString("Ports", "COM9"), "");
        EXPECT_EQ(Profile::FromText(text).GetString("Other", "key"), "value ; kept");
        EXPECT_EQ(Lines(map).size(), 1u);
        EXPECT_FALSE(Marked(*main, 9));
        EXPECT_FALSE(Control(map, IDC_MAP_REMOVE)->isEnabled());

        // A device plugged in while the window is open is offered within a second.
        FakeUsb second;
        second.port = "1-6";
        second.serial = "B7";
        tree.AddUsbSerial("ttyUSB1", second);
        const std::string secondId = tree.AddLink("by-id", "usb-FTDI_FT232R_USB_UART_B7-if00-port0", "ttyUSB1");
        EXPECT_TRUE(QTest::qWaitFor([&] { return Entries(map, IDC_MAP_DEVICE).size() == 3; }, 1000));
        EXPECT_EQ(Entries(map, IDC_MAP_DEVICE).front(), acm);  // unmapped ones first, in name order
        EXPECT_EQ(Entries(map, IDC_MAP_DEVICE)[1], secondId);

        Keys(w, Qt::Key_Escape);
    });

    RunProgram([&](CSensorDlg& dlg) {
        // The window menu by a right click on the background, then its entry by its mnemonic.
        ClickAt(Widget(dlg.m_hWnd), QPoint(DluToPixelsX(300), DluToPixelsY(3)), Qt::RightButton);
        QMenu* menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_P);  // returns once the port map has closed
        EXPECT_EQ(watcher.Opened(), 1);

        // The new mapping counts without a restart: Connect on COM3 reaches the board.
        EXPECT_EQ(Selection(dlg), 3);
        ClickAt(Item(dlg, IDC_CONNECT));
        EXPECT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        EXPECT_TRUE(board.WaitForCount("$ACV", 1));
        Key(dlg, Qt::Key_Escape);
    });
    EXPECT_TRUE(boxes_.empty());
}

// While the main window streams from a simulator's link: its line says the
// port is in use; a path the device list does not offer is typed, checked
// (refused with a box naming it when it is no terminal) and written as typed;
// and the window ends below its buttons.
TEST_F(PortMapTest, ThePortInUseIsSaidAndATypedPathIsCheckedAndKeptAsTyped)
{
    BoardEnd board;
    ASSERT_TRUE(board.ok());
    PtyPair spare;
    const fs::path links = TestRoot() / ("links-" + std::to_string(::getpid()));
    fs::create_directories(links);
    const std::string boardLink = (links / "velk-sim").string();
    const std::string spareLink = (links / "spare-tty").string();
    fs::remove(boardLink);
    fs::remove(spareLink);
    fs::create_symlink(board.DevicePath(), boardLink);
    fs::create_symlink(spare.slavePath(), spareLink);
    const std::string plainFile = (links / "plain-file").string();
    std::ofstream(plainFile) << "x\n";
    WriteFile("[Device]\nPort=COM4\n[Ports]\nCOM4=" + boardLink + "\n");

    PortMapWatcher watcher([&](CPortMapDlg& map) {
        QWidget* w = Widget(map.m_hWnd);
        EXPECT_EQ(Lines(map), std::vector<std::string>{"COM4 = " + boardLink + "   [使用中]"});
        // No room kept for advice that is not there.
        EXPECT_FALSE(Control(map, IDC_MAP_ADVICE)->isVisible());
        EXPECT_LE(w->height() - 1 - Control(map, IDCANCEL)->geometry().bottom(), DluToPixelsY(8));

        auto typeDevice = [&](const std::string& text) {
            Keys(w, Qt::Key_E, Qt::AltModifier);
            QWidget* field = QApplication::focusWidget();
            ASSERT_NE(field, nullptr);
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, QString::fromStdString(text));
        };
        const std::string before = ReadFile().value_or("");
        struct Refused {
            std::string typed;
            std::string box;
        };
        const Refused refused[] = {
            {"/nonexistent/velk-tty", "ﾃﾞﾊﾞｲｽ /nonexistent/velk-tty がありません。"},
            {links.string(), links.string() + " は端末ではありません。"},
            {plainFile, plainFile + " は端末ではありません。"},
            {"/dev/null", "/dev/null は端末ではありません。"},
            {"ttyUSB0", "ﾃﾞﾊﾞｲｽは / から始まるﾊﾟｽで入力してください。"},
        };
        for (const Refused& r : refused) {
            SCOPED_TRACE(r.typed);
            boxes_.clear();
            typeDevice(r.typed);
            EXPECT_EQ(map.GetDlgItemText(IDC_MAP_DEVICE), r.typed);
            ClickAt(Control(map, IDC_MAP_ADD));
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].text, r.box);
            EXPECT_EQ(boxes_[0].caption, "ﾎﾟｰﾄ設定");
            EXPECT_EQ(ReadFile().value_or(""), before);
        }

        // A terminal behind a link: written as typed, not as where it leads.
        boxes_.clear();
        typeDevice(spareLink);
        EXPECT_EQ(map.GetDlgItemText(IDC_MAP_PORT), "COM1");
        ClickAt(Control(map, IDC_MAP_ADD));
        EXPECT_TRUE(boxes_.empty()) << boxes_;
        EXPECT_EQ(Profile::FromText(ReadFile().value_or("")).GetString("Ports", "COM1"), spareLink);
        EXPECT_EQ(Lines(map).front(), "COM1 = " + spareLink);  // there, though no device the list knows
        Keys(w, Qt::Key_Escape);
    });

    RunProgram([&](CSensorDlg& dlg) {
        ClickAt(Item(dlg, IDC_CONNECT));
        ASSERT_TRUE(dlg.Session().IsOpen()) << dlg.LastFailure();
        ClickAt(Widget(dlg.m_hWnd), QPoint(DluToPixelsX(300), DluToPixelsY(3)), Qt::RightButton);
        QMenu* menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_P);
        EXPECT_EQ(watcher.Opened(), 1);
        Key(dlg, Qt::Key_Escape);
    });
    fs::remove_all(links);
}

// Devices the user may not open: one line of advice per group, however many
// devices are in it, and each line says so.
TEST_F(PortMapTest, TheAdviceToJoinAGroupIsGivenOnce)
{
    tree.AddAcm("ttyACM0", FakeUsb{});
    FakeUsb other;
    other.port = "1-5";
    tree.AddAcm("ttyACM1", other);
    WriteFile("[Ports]\nCOM2=" + (tree.dev() / "ttyACM0").string() + "\nCOM4=" + (tree.dev() / "ttyACM1").string() + "\n");

    PortMapWatcher watcher([&](CPortMapDlg& map) {
        auto* main = dynamic_cast<CSensorDlg*>(AfxGetApp()->m_pMainWnd);
        ASSERT_NE(main, nullptr);
        // Root may open anything: the window is told what an unprivileged
        // enumeration reports (the enumeration is tested so on its own).
        std::vector<SerialDevice> devices = main->Devices();
        for (auto& d : devices) {
            d.accessDenied = true;
            d.group = "dialout";
        }
        main->ShowDevices(devices);
        const std::string advice = map.GetDlgItemText(IDC_MAP_ADVICE);
        EXPECT_EQ(advice, "[権限なし] のﾃﾞﾊﾞｲｽを使うにはｸﾞﾙｰﾌﾟ dialout に参加し (sudo usermod -aG dialout $USER)、ﾛｸﾞｲﾝし直してください。");
        for (const std::string& line : Lines(map)) EXPECT_NE(line.find("[権限なし]"), std::string::npos) << line;
        EXPECT_TRUE(qobject_cast<QLabel*>(Control(map, IDC_MAP_ADVICE))->isVisible());
        EXPECT_LT(Control(map, IDC_MAP_ADVICE)->geometry().bottom(), Widget(map.m_hWnd)->height());
        Keys(Widget(map.m_hWnd), Qt::Key_Escape);
    });
    RunProgram([&](CSensorDlg& dlg) {
        dlg.OnSysCommand(IDM_PORT_MAP, 0);
        EXPECT_EQ(watcher.Opened(), 1);
        Key(dlg, Qt::Key_Escape);
    });
}

}  // namespace
}  // namespace velk::test
