// SPDX-License-Identifier: MIT
// The present devices on the port selector: marks and tooltips beside the
// unchanged "COMn" texts, kept current as devices come and go, and the port
// that automatic detection found. The window looks at a fake device tree.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QElapsedTimer>
#include <QImage>

#include <unistd.h>

#include "dialog_fixture.h"
#include "tests/support/board_end.h"
#include "tests/support/fake_devices.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

class PortMarksTest : public UiFixture {
protected:
    FakeDeviceTree tree{fs::temp_directory_path() /
                        ("velk-marks-" + std::to_string(::getpid()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name())};
    DeviceRoots roots = tree.roots();

    // Down or Up in the port selector, through the window as a keyboard gives it.
    void Step(Qt::Key key)
    {
        Selector()->setFocus();
        QTest::keyClick(Window()->windowHandle(), key);
    }

    QComboBox* Selector() { return qobject_cast<QComboBox*>(Item(IDC_PORT_SELECTOR)); }
    bool Marked(int port) { return !Selector()->itemIcon(port).isNull(); }
    std::string ItemTip(int port) { return Selector()->itemData(port, Qt::ToolTipRole).toString().toStdString(); }
    std::string SelectorTip() { return Selector()->toolTip().toStdString(); }

    // Pixels of the selector, as drawn, whose colour is close to the mark's.
    int PixelsLike(QColor mark)
    {
        const QImage image = Selector()->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - mark.red()) < 40 && std::abs(c.green() - mark.green()) < 40 &&
                    std::abs(c.blue() - mark.blue()) < 40)
                    ++n;
            }
        return n;
    }
    static inline const QColor kGreen{0x20, 0xA0, 0x20};
    static inline const QColor kOrange{0xF0, 0x80, 0x00};
};

TEST_F(PortMarksTest, EachPortThatReachesAPresentDeviceIsMarkedAndNamesIt)
{
    tree.AddUsbSerial("ttyUSB0", FakeUsb{});
    const std::string byId = tree.AddLink("by-id", "usb-FTDI_FT232R_USB_UART_A10KQ7XY-if00-port0", "ttyUSB0");
    tree.AddAcm("ttyACM0", FakeUsb{"2341", "0043", "Example", "Board", "8573", "00", "1-4", "cdc_acm"});
    tree.Add8250("ttyS0", 4);
    const std::string acm = (tree.dev() / "ttyACM0").string();
    WriteProfile("COM3", {{3, byId}, {5, acm}, {6, (tree.dev() / "ttyS0").string()}, {8, (tree.dev() / "ttyUSB9").string()}});
    Open(&roots);

    for (int port = 1; port <= 255; ++port) {
        SCOPED_TRACE(port);
        EXPECT_EQ(Selector()->itemText(port), QStringLiteral("COM%1").arg(port));
        EXPECT_EQ(Marked(port), port == 3 || port == 5 || port == 6);
        if (!Marked(port)) {
            EXPECT_EQ(ItemTip(port), "");
        }
    }
    EXPECT_EQ(ItemTip(3), "COM3: " + byId + "\nﾃﾞﾊﾞｲｽ: " + (tree.dev() / "ttyUSB0").string() + "\nby-id ﾘﾝｸ: " + byId +
                              "\nUSB 0403:6001 FTDI FT232R USB UART, ｼﾘｱﾙ番号 A10KQ7XY, ｲﾝﾀｰﾌｪｰｽ 00");
    EXPECT_EQ(ItemTip(5), "COM5: " + acm + "\nUSB 2341:0043 Example Board, ｼﾘｱﾙ番号 8573, ｲﾝﾀｰﾌｪｰｽ 00");
    EXPECT_EQ(ItemTip(6), "COM6: " + (tree.dev() / "ttyS0").string() + "\nﾄﾞﾗｲﾊﾞ: serial8250");

    // The selected entry: its text and the stored value stay "COM3"; the
    // selector says what it reaches and shows the mark beside the text.
    EXPECT_EQ(Text(IDC_PORT_SELECTOR), "COM3");
    EXPECT_EQ(SelectorTip(), ItemTip(3));
    EXPECT_GT(PixelsLike(kGreen), 20);
    Step(Qt::Key_Down);
    EXPECT_EQ(Text(IDC_PORT_SELECTOR), "COM4");
    EXPECT_EQ(PixelsLike(kGreen), 0);
    EXPECT_EQ(SelectorTip(), "COM4: ﾃﾞﾊﾞｲｽなし (ﾎﾟｰﾄ設定か " + ProfilePath(AfxGetAppName()).string() + " の [Ports] で割り当ててください)");
}

// Every entry, with its mark where it has one, is drawn whole: in the closed
// control as the keyboard selects it (the same pixels as a control wide
// enough for any text), and in the dropped list the mouse opens.
TEST_F(PortMarksTest, EveryEntryIsReadableWholeClosedAndOpen)
{
    tree.AddAcm("ttyACM0", FakeUsb{});
    FakeUsb second;
    second.port = "1-5";
    tree.AddAcm("ttyACM1", second);
    WriteProfile("(自動認識)", {{3, (tree.dev() / "ttyACM0").string()}, {255, (tree.dev() / "ttyACM1").string()}});
    Open(&roots);
    QComboBox* selector = Selector();
    ASSERT_TRUE(Marked(3) && Marked(255));

    // The text area of the closed control, as the style lays it out.
    auto field = [](QComboBox* combo) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.frame = true;
        option.currentText = combo->currentText();
        option.currentIcon = combo->itemIcon(combo->currentIndex());
        option.iconSize = combo->iconSize();
        return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    };
    auto closedPicture = [](QComboBox* combo, QRect area) {
        combo->clearFocus();
        return combo->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (const auto& [key, index] : {std::pair{Qt::Key_Home, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2},
                                     {Qt::Key_Down, 3}, {Qt::Key_End, 255}}) {
        Step(key);
        ASSERT_EQ(selector->currentIndex(), index);
        SCOPED_TRACE(selector->currentText().toStdString());
        const bool marked = !selector->itemIcon(index).isNull();
        const int need = selector->fontMetrics().horizontalAdvance(selector->currentText()) +
                         (marked ? selector->iconSize().width() + 4 : 0);
        const QRect area = field(selector);
        EXPECT_GE(area.width(), need);

        // The same entry in a control as wide as the window: no pixel of the
        // text area differs, so nothing was cut or shortened to "…".
        QComboBox wide(Window());
        wide.setFont(selector->font());
        wide.addItem(selector->itemIcon(index), selector->currentText());
        wide.setGeometry(QRect(selector->pos(), QSize(Window()->width(), selector->height())));
        wide.show();
        const QImage shown = closedPicture(selector, area);
        const QImage whole = closedPicture(&wide, area);
        ASSERT_EQ(shown.size(), whole.size());
        int differ = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) differ += shown.pixel(x, y) != whole.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
    // The control did not grow over the button beside it.
    EXPECT_LT(selector->geometry().right(), Item(IDC_CONNECT)->geometry().left());

    // Opened with the mouse: each entry's whole width fits the list.
    QTest::mouseClick(Window()->windowHandle(), Qt::LeftButton, {}, selector->geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 1000));
    QAbstractItemView* list = selector->view();
    for (int i = 0; i < selector->count(); ++i) {
        SCOPED_TRACE(selector->itemText(i).toStdString());
        const QModelIndex entry = selector->model()->index(i, 0);
        EXPECT_LE(list->sizeHintForIndex(entry).width(), list->viewport()->width());
        EXPECT_LE(list->sizeHintForIndex(entry).width(), list->visualRect(entry).width());
    }
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
}

// A device the user may not open carries another mark and the advice to join
// its group. (Root may open anything, so the window is told what an
// unprivileged enumeration reports; the enumeration itself is tested so.)
TEST_F(PortMarksTest, ADeviceTheUserMayNotOpenIsMarkedWithTheGroupToJoin)
{
    tree.AddAcm("ttyACM0", FakeUsb{});
    WriteProfile("COM2", {{2, (tree.dev() / "ttyACM0").string()}});
    Open(&roots);
    std::vector<SerialDevice> devices = Dlg().Devices();
    ASSERT_EQ(devices.size(), 1u);
    devices[0].accessDenied = true;
    devices[0].group = "dialout";
    devices[0].groupMayOpen = true;  // crw-rw---- root:dialout
    Dlg().ShowDevices(devices);

    EXPECT_GT(PixelsLike(kOrange), 20);
    EXPECT_EQ(PixelsLike(kGreen), 0);
    EXPECT_EQ(SelectorTip(), "COM2: " + (tree.dev() / "ttyACM0").string() +
                                 "\nUSB 0403:6001 FTDI FT232R USB UART, ｼﾘｱﾙ番号 A10KQ7XY, ｲﾝﾀｰﾌｪｰｽ 00"
                                 "\nｵｰﾌﾟﾝする権限がありません。ｸﾞﾙｰﾌﾟ dialout に参加し (sudo usermod -aG dialout "
                                 "$USER)、ﾛｸﾞｲﾝし直してください。");
    // A node owned by root's group: no group to join is suggested.
    devices[0].group = "root";
    Dlg().ShowDevices(devices);
    EXPECT_EQ(SelectorTip().find("usermod"), std::string::npos) << SelectorTip();
    EXPECT_NE(SelectorTip().find("ﾃﾞﾊﾞｲｽの権限を見直してください"), std::string::npos) << SelectorTip();
}

// Plugged in and pulled out while the window runs: the mark and the tooltips
// follow within a second, through the window's own event loop.
TEST_F(PortMarksTest, HotPlugUpdatesTheMarksWithinASecond)
{
    const std::string byId = (tree.dev() / "serial/by-id/usb-Example_Board_8573-if00").string();
    WriteProfile("COM7", {{7, byId}});
    Open(&roots);
    EXPECT_FALSE(Marked(7));
    EXPECT_EQ(SelectorTip(), "COM7: " + byId);

    QElapsedTimer clock;
    clock.start();
    tree.AddAcm("ttyACM0", FakeUsb{"2341", "0043", "Example", "Board", "8573", "00", "1-4", "cdc_acm"});
    tree.AddLink("by-id", "usb-Example_Board_8573-if00", "ttyACM0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Marked(7); }, 1000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_NE(SelectorTip().find("USB 2341:0043 Example Board, ｼﾘｱﾙ番号 8573"), std::string::npos) << SelectorTip();

    clock.restart();
    tree.Remove("ttyACM0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Marked(7); }, 1000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(SelectorTip(), "COM7: " + byId);
    EXPECT_EQ(ItemTip(7), "");
}

TEST_F(PortMarksTest, AutomaticDetectionNamesThePortAndDeviceThatAnswered)
{
    BoardEnd board;
    tree.AddUsbSerial("ttyUSB0", FakeUsb{}, board.DevicePath());  // the node leads to the board's terminal
    const std::string byId = tree.AddLink("by-id", "usb-FTDI_FT232R_USB_UART_A10KQ7XY-if00-port0", "ttyUSB0");
    WriteProfile("(自動認識)", {{2, "/nonexistent/velk-tty"}, {4, byId}});
    Open(&roots);
    EXPECT_EQ(SelectorTip(), "COM1 から COM255 まで順に、ﾎﾞｰﾄﾞが応答するまで探します");

    Click(IDC_CONNECT);
    ExpectConnected(true);
    EXPECT_EQ(Text(IDC_PORT_SELECTOR), "(自動認識)");
    EXPECT_EQ(SelectorTip(), "ﾎﾞｰﾄﾞが応答しました: COM4: " + byId + "\nﾃﾞﾊﾞｲｽ: " + (tree.dev() / "ttyUSB0").string() +
                                 "\nby-id ﾘﾝｸ: " + byId + "\nUSB 0403:6001 FTDI FT232R USB UART, ｼﾘｱﾙ番号 A10KQ7XY, ｲﾝﾀｰﾌｪｰｽ 00");

    // The operator's next choice speaks of that choice again.
    Step(Qt::Key_Down);
    EXPECT_EQ(SelectorTip(), "COM1: ﾃﾞﾊﾞｲｽなし (ﾎﾟｰﾄ設定か " + ProfilePath(AfxGetAppName()).string() + " の [Ports] で割り当ててください)");
    Step(Qt::Key_Up);
    EXPECT_EQ(SelectorTip(), "COM1 から COM255 まで順に、ﾎﾞｰﾄﾞが応答するまで探します");
}

}  // namespace
}  // namespace velk::test
