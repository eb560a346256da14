// SPDX-License-Identifier: MIT
// The running program on a real X server (Xvfb): pointer and keys go in at
// screen positions through xdotool, pictures come back from the server, and
// window properties are read as a window manager reads them (xprop).
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QDir>
#include <QGroupBox>
#include <QStyleOptionButton>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <sstream>

#include "platform/qt/group_box.h"
#include "platform/qt/japanese_support.h"
#include "platform/qt/static_control.h"
#include "platform/qt/template_builder.h"
#include "res/resource.h"
#include "res/templates.h"
#include "shell_fixture.h"
#include "xdotool.h"
#include "ui/about_dlg.h"
#include "platform/qt/handles.h"

namespace velk::test {
namespace {

std::string Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(10000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString();
    return p.readAllStandardOutput().toStdString();
}

std::string Xprop(QWidget* window, const char* property)
{
    return Run(QStringLiteral("xprop"), {"-id", QString::number(window->winId()), QString::fromLatin1(property)});
}

// The first widget that a spontaneous mouse press reached since the last Take.
class PressRecorder : public QObject {
public:
    PressRecorder() { qApp->installEventFilter(this); }
    ~PressRecorder() override { qApp->removeEventFilter(this); }
    QWidget* Take()
    {
        QWidget* w = first_;
        first_ = nullptr;
        return w;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && event->spontaneous() && first_ == nullptr &&
            watched->isWidgetType())
            first_ = static_cast<QWidget*>(watched);
        return false;
    }

private:
    QWidget* first_ = nullptr;
};

bool Within(QWidget* w, QWidget* ancestor)
{
    for (; w != nullptr; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

QPoint Centre(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// Runs `inside` once a window of `Dialog` is shown, in its modal loop.
template <class Dialog>
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(std::function<void(Dialog&)> inside) : inside_(std::move(inside)) { qApp->installEventFilter(this); }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) return false;
        auto* window = dynamic_cast<DialogWindow*>(watched);
        auto* d = window != nullptr ? dynamic_cast<Dialog*>(window->Owner()) : nullptr;
        if (d == nullptr) return false;
        QTimer::singleShot(0, this, [this, d] { DriveModal(*d, inside_, "the dialog"); });
        return false;
    }

private:
    std::function<void(Dialog&)> inside_;
};

class Desktop : public ShellTest {
protected:
    static void SetUpTestSuite()
    {
        std::ostringstream err;
        ASSERT_TRUE(LoadQtJapaneseTranslations(*qApp, err)) << err.str();
    }

    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server with QT_QPA_PLATFORM=xcb";
        ASSERT_TRUE(board_.ok());
        board_.SetLine("idle\n");
        WriteFile("[Device]\nPort=COM1\n" + PortsSection({{1, board_.DevicePath()}}));
    }

    // The window as the X server shows it, once two grabs in a row agree.
    static QImage Screenshot(QWidget* window)
    {
        QImage last;
        QImage shot;
        const bool settled = QTest::qWaitFor(
            [&] {
                const QPoint origin = window->mapToGlobal(QPoint(0, 0));
                shot = window->screen()
                           ->grabWindow(0, origin.x(), origin.y(), window->width(), window->height())
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
                const bool same = !last.isNull() && shot == last;
                last = shot;
                return same;
            },
            3000);
        EXPECT_TRUE(settled);
        return shot;
    }

    BoardEnd board_;
};

// A click at the centre of every enabled control of template 102 reaches that
// control, never a group box that frames it; disconnected first, then
// connected (the controls that only a link enables).
TEST_F(Desktop, AClickAtTheCentreOfEveryEnabledControlReachesIt)
{
    RunProgram([&](CSensorDlg& dlg) {
        PressRecorder presses;
        auto clickOne = [&](int id) {
            QWidget* w = Item(dlg, id);
            presses.Take();
            ClickAt(Centre(w));
            QWidget* reached = nullptr;
            EXPECT_TRUE(QTest::qWaitFor([&] { return (reached = presses.Take()) != nullptr; }, 3000)) << id;
            EXPECT_TRUE(Within(reached, w)) << id << " reached " << (reached ? reached->metaObject()->className() : "nothing");
            EXPECT_EQ(dynamic_cast<GroupBox*>(reached), nullptr) << id;
            if (QPointer<QWidget> popup = QApplication::activePopupWidget()) {
                PressKey("Escape");
                EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull() || !popup->isVisible(); }, 3000));
            }
        };
        std::vector<int> clicked;
        for (bool connected : {false, true}) {
            if (connected) {
                clickOne(IDC_CONNECT);
                ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.Session().IsOpen(); }, 3000)) << dlg.LastFailure();
            }
            for (const DialogItem& item : kSensorDialogTemplate.items) {
                if (item.id == kNoId || item.id == IDOK || item.id == IDC_CONNECT || item.id == IDC_DISCONNECT ||
                    item.id == IDC_WHITE_BALANCE)
                    continue;
                QWidget* w = Item(dlg, item.id);
                if (!w->isVisible() || !w->isEnabled()) continue;
                if (std::find(clicked.begin(), clicked.end(), item.id) != clicked.end()) continue;
                clicked.push_back(item.id);
                clickOne(item.id);
            }
        }
        // White balance asks through boxes of its own; Disconnect and Exit end
        // what the test runs in, so they come last.
        clickOne(IDC_DISCONNECT);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.Session().IsOpen(); }, 3000));
        for (int id : {IDC_PORT_SELECTOR, IDC_CAP_RED, IDC_LED_SLIDER, IDC_BAR_RED, IDC_OFFSET_CLEAR})
            EXPECT_NE(std::find(clicked.begin(), clicked.end(), id), clicked.end()) << id;
        clickOne(IDOK);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.Ended(); }, 3000));
    });
}

// The LED slider inside its group box: dragging the thumb to the right end
// gives 255 and sends "$ACLFF"; a click on the channel beside the thumb moves
// one page; the wheel moves it too.
TEST_F(Desktop, TheLedSliderTakesDragClickAndWheel)
{
    RunProgram([&](CSensorDlg& dlg) {
        ClickAt(Centre(Item(dlg, IDC_CONNECT)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.Session().IsOpen(); }, 3000)) << dlg.LastFailure();
        QWidget* slider = Item(dlg, IDC_LED_SLIDER);
        CWnd& bar = *dlg.GetDlgItem(IDC_LED_SLIDER);
        ASSERT_EQ(bar.SendMessage(TBM_GETPOS), 0);
        const int thumb = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
        const int y = slider->height() / 2;

        MoveTo(slider->mapToGlobal(QPoint(thumb / 2 + 1, y)));
        Xdo({"mousedown", "1"});
        MoveTo(slider->mapToGlobal(QPoint(slider->width() / 2, y)));
        MoveTo(slider->mapToGlobal(QPoint(slider->width() + 40, y)));
        Xdo({"mouseup", "1"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar.SendMessage(TBM_GETPOS) == 255; }, 3000))
            << bar.SendMessage(TBM_GETPOS);
        EXPECT_TRUE(board_.WaitForFrame("$ACLFF*4E"));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_LED_LEVEL), "255");

        // The thumb is at the right end now: a click on the channel to its left
        // moves one page (a fifth of 255) down.
        ClickAt(slider->mapToGlobal(QPoint(slider->width() / 4, y)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar.SendMessage(TBM_GETPOS) == 255 - 51; }, 3000))
            << bar.SendMessage(TBM_GETPOS);

        const LRESULT before = bar.SendMessage(TBM_GETPOS);
        ClickAt(Centre(slider), 5);  // wheel down
        EXPECT_TRUE(QTest::qWaitFor([&] { return bar.SendMessage(TBM_GETPOS) != before; }, 3000));
        Key(dlg, Qt::Key_Escape);
    });
}

// The port selector's dropped list: the closed control and the list together
// 164 dialog units high, the list scrolling beyond that.
TEST_F(Desktop, TheDroppedPortListHasTheTemplatesHeight)
{
    RunProgram([&](CSensorDlg& dlg) {
        auto* combo = qobject_cast<QComboBox*>(Item(dlg, IDC_PORT_SELECTOR));
        ASSERT_NE(combo, nullptr);
        ClickAt(Centre(combo));
        QWidget* popup = combo->view()->window();
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 3000));
        const int total = popup->frameGeometry().bottom() + 1 - combo->mapToGlobal(QPoint(0, 0)).y();
        EXPECT_NEAR(total, DluToPixelsY(164), 1) << "list " << popup->height() << ", control " << combo->height();
        EXPECT_GE(popup->geometry().top(), combo->mapToGlobal(QPoint(0, combo->height() - 1)).y());
        if (combo->count() * combo->view()->sizeHintForRow(0) > combo->view()->viewport()->height()) {
            EXPECT_GT(combo->view()->verticalScrollBar()->maximum(), 0);
            EXPECT_TRUE(QTest::qWaitFor([&] { return combo->view()->verticalScrollBar()->isVisible(); }, 2000))
                << combo->count() << " entries of " << combo->view()->sizeHintForRow(0) << " px in "
                << combo->view()->viewport()->height();
        }
        PressKey("Escape");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 3000));
        Key(dlg, Qt::Key_Escape);
    });
}

// On the screen, each group box's frame has its top edge through the middle of
// the caption at the top of the template's rectangle, its other edges on the
// rectangle, and the caption's glyphs above and below that edge.
TEST_F(Desktop, GroupFramesLieOnTheTemplatesRectangles)
{
    RunProgram([&](CSensorDlg& dlg) {
        const QImage shot = Screenshot(Widget(dlg.m_hWnd));
        const QPalette pal = Widget(dlg.m_hWnd)->palette();
        const QRgb dark = pal.color(QPalette::Dark).rgb();
        const QRgb window = pal.color(QPalette::Window).rgb();
        int groups = 0;
        for (const DialogItem& item : kSensorDialogTemplate.items) {
            if (item.cls != ControlClass::Button || (item.style & BS_TYPEMASK) != BS_GROUPBOX) continue;
            ++groups;
            SCOPED_TRACE(item.text);
            const QRect r = ItemRect(item);
            const QFontMetrics fm(TemplateFont(kSensorDialogTemplate));
            const int top = r.top() + fm.height() / 2;
            const int x = r.right() - 6;
            EXPECT_EQ(shot.pixel(x, top), dark);
            for (int y = r.top(); y < top; ++y) EXPECT_EQ(shot.pixel(x, y), window) << y;
            EXPECT_EQ(shot.pixel(r.left(), r.center().y()), dark);
            EXPECT_EQ(shot.pixel(r.right() - 1, r.center().y()), dark);
            EXPECT_EQ(shot.pixel(r.center().x(), r.bottom() - 1), dark);
            // glyph pixels of the caption in the rows above and below the edge
            const int textLeft = r.left() + GroupBox::kCaptionLeft;
            const int textRight = textLeft + fm.horizontalAdvance(QString::fromUtf8(item.text));
            auto inkIn = [&](int y0, int y1) {
                int ink = 0;
                for (int y = y0; y < y1; ++y)
                    for (int xx = textLeft; xx < textRight; ++xx)
                        if (qGray(shot.pixel(xx, y)) < 100) ++ink;
                return ink;
            };
            EXPECT_GT(inkIn(r.top(), top), 0);
            EXPECT_GT(inkIn(top + 1, r.top() + fm.height()), 0);
            EXPECT_NE(shot.pixel(textLeft + 1, top), dark) << "the edge runs through the caption";
        }
        EXPECT_EQ(groups, 3);
        // What the LED group frames stays where the template puts it.
        const DialogItem* sliderItem = nullptr;
        for (const DialogItem& item : kSensorDialogTemplate.items)
            if (item.id == IDC_LED_SLIDER) sliderItem = &item;
        ASSERT_NE(sliderItem, nullptr);
        EXPECT_EQ(Item(dlg, IDC_LED_SLIDER)->geometry(), ItemRect(*sliderItem));
        // For a look by eye: VELK_SCREENSHOT_DIR=dir keeps the picture checked.
        if (const QString dir = qEnvironmentVariable("VELK_SCREENSHOT_DIR"); !dir.isEmpty())
            shot.save(dir + QStringLiteral("/main-window.png"));
        Key(dlg, Qt::Key_Escape);
    });
}

// The main window is an ordinary top-level window (no WM_TRANSIENT_FOR, class
// velk, an icon); the About box and message boxes are transient for it.
TEST_F(Desktop, TheMainWindowIsOrdinaryAndItsBoxesAreTransientForIt)
{
    RunProgram([&](CSensorDlg& dlg) {
        QWidget* main = Widget(dlg.m_hWnd);
        EXPECT_NE(Xprop(main, "WM_TRANSIENT_FOR").find("not found"), std::string::npos)
            << Xprop(main, "WM_TRANSIENT_FOR");
        const std::string wmClass = Xprop(main, "WM_CLASS");
        EXPECT_NE(wmClass.find("\"velk"), std::string::npos) << wmClass;
        EXPECT_EQ(Xprop(main, "_NET_WM_ICON").find("not found"), std::string::npos);
        const std::string mainId = "0x" + QString::number(main->winId(), 16).toStdString();

        bool aboutSeen = false;
        ShowWatcher<CAboutDlg> watcher([&](CAboutDlg& about) {
            aboutSeen = true;
            const std::string transient = Xprop(Widget(about.m_hWnd), "WM_TRANSIENT_FOR");
            EXPECT_NE(transient.find(mainId), std::string::npos) << transient << " main " << mainId;
            about.EndDialog(IDOK);
        });
        Message msg = SysCommandMessage(IDM_ABOUTBOX);
        dlg.SendWindowMessage(msg);
        EXPECT_TRUE(aboutSeen);

        // A real box, with Qt's own texts in Japanese.
        const MessageBoxSeam recorder = SetMessageBoxSeam({});
        bool boxSeen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible() || boxSeen) return;
            boxSeen = true;
            const std::string transient = Xprop(box, "WM_TRANSIENT_FOR");
            EXPECT_NE(transient.find(mainId), std::string::npos) << transient;
            for (QAbstractButton* b : box->buttons()) {
                const std::string text = b->text().toStdString();
                EXPECT_EQ(text.find("Details"), std::string::npos) << text;
            }
            box->done(0);
        });
        poll.start(50);
        dlg.MessageBox("ﾃｽﾄ", nullptr, MB_ICONEXCLAMATION, "detail");
        poll.stop();
        SetMessageBoxSeam(recorder);
        EXPECT_TRUE(boxSeen);
        Key(dlg, Qt::Key_Escape);
    });
}

// An edit box's context menu, opened with the right button, is in Japanese.
TEST_F(Desktop, QtsOwnTextsAreJapanese)
{
    RunProgram([&](CSensorDlg& dlg) {
        ClickAt(Centre(Item(dlg, IDC_CAP_RED)), 3);
        // The edit box's menu deletes itself once closed.
        QPointer<QWidget> popup;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }, 3000));
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        int japanese = 0;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            EXPECT_NE(a->text(), QStringLiteral("&Undo"));
            EXPECT_NE(a->text(), QStringLiteral("Select All"));
            for (QChar c : a->text())
                if (c.unicode() >= 0x3000) {
                    ++japanese;
                    break;
                }
        }
        EXPECT_GE(japanese, 3);
        PressKey("Escape");
        EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull() || !popup->isVisible(); }, 3000));
        Key(dlg, Qt::Key_Escape);
    });
}

// The widget built for a template item: by id, or by class and text for the
// items the program never addresses.
QWidget* Built(CDialog& dlg, const DialogItem& item)
{
    if (item.id != kNoId) return Widget(dlg.GetDlgItem(item.id)->m_hWnd);
    const QString text = QString::fromUtf8(item.text);
    for (QWidget* w : Widget(dlg.m_hWnd)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* l = dynamic_cast<StaticText*>(w); l != nullptr && l->windowText == item.text)
            return w;
        if (auto* g = qobject_cast<QGroupBox*>(w); g != nullptr && g->title() == text) return w;
        if (auto* b = qobject_cast<QPushButton*>(w); b != nullptr && b->text() == text) return w;
    }
    return nullptr;
}

// Every static, button, check box and group caption of templates 102 and 100
// fits the rectangle it was given, measured with the font it is drawn in.
TEST_F(Desktop, NoTextIsClippedInEitherTemplate)
{
    RunProgram([&](CSensorDlg& dlg) {
        CAboutDlg about;
        ASSERT_TRUE(about.Create());
        for (CDialog* d : {static_cast<CDialog*>(&dlg), static_cast<CDialog*>(&about)}) {
            const DialogTemplate& t = *FindDialogTemplate(d->TemplateId());
            for (const DialogItem& item : t.items) {
                const bool isStatic = item.cls == ControlClass::Static && (item.style & SS_TYPEMASK) <= SS_CENTER;
                if (!(isStatic || item.cls == ControlClass::Button) || item.text[0] == '\0') continue;
                SCOPED_TRACE(std::to_string(t.id) + ": " + item.text);
                QWidget* w = Built(*d, item);
                ASSERT_NE(w, nullptr);
                const QFontMetrics fm = w->fontMetrics();
                if (auto* label = qobject_cast<QLabel*>(w)) {
                    const QStringList lines = label->text().split(QLatin1Char('\n'));
                    for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), label->width()) << label->width();
                    EXPECT_LE(fm.height() + (lines.size() - 1) * fm.lineSpacing(), label->height());
                } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                    EXPECT_LE(GroupBox::kCaptionLeft + fm.horizontalAdvance(group->title()) + 2, group->width());
                } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                    QStyleOptionButton opt;
                    opt.initFrom(button);
                    opt.text = button->text();
                    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
                    QString shown = button->text();
                    shown.remove(QLatin1Char('&'));
                    EXPECT_LE(fm.horizontalAdvance(shown), contents.width()) << contents.width();
                    EXPECT_LE(fm.height(), contents.height());
                }
            }
        }
        about.DestroyWindow();
        Key(dlg, Qt::Key_Escape);
    });
}

QString AccessibleText(QWidget* w, QAccessible::Text which)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a != nullptr ? a->text(which) : QString();
}
QVariant AccessibleValue(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a != nullptr && a->valueInterface() != nullptr ? a->valueInterface()->currentValue() : QVariant();
}

// What a screen reader reads: the register boxes by their labels, the slider
// and the bars with their values, the port selector, the received data.
TEST_F(Desktop, EveryControlHasAnAccessibleNameAndValue)
{
    RunProgram([&](CSensorDlg& dlg) {
        ClickAt(Centre(Item(dlg, IDC_CONNECT)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.Session().IsOpen(); }, 3000)) << dlg.LastFailure();
        const std::pair<int, const char*> names[] = {
            {IDC_CAP_RED, "[0x06] CAP_RED"},          {IDC_CAP_GREEN, "[0x07] CAP_GREEN"},
            {IDC_CAP_BLUE, "[0x08] CAP_BLUE"},        {IDC_CAP_CLEAR, "[0x09] CAP_CLEAR"},
            {IDC_INT_RED, "[0x0B][0x0A] INT_RED"},    {IDC_INT_GREEN, "[0x0D][0x0C] INT_GREEN"},
            {IDC_INT_BLUE, "[0x0F][0x0E] INT_BLUE"},  {IDC_INT_CLEAR, "[0x11][0x10] INT_CLEAR"},
            {IDC_OFFSET_RED, "[0x48] OFFSET_RED"},    {IDC_OFFSET_GREEN, "[0x49] OFFSET_GREEN"},
            {IDC_OFFSET_BLUE, "[0x4A] OFFSET_BLUE"},  {IDC_OFFSET_CLEAR, "[0x4B] OFFSET_CLEAR"},
            {IDC_LED_SLIDER, "白色LED"},
            {IDC_BAR_RED, "RED"},                     {IDC_BAR_GREEN, "GREEN"},
            {IDC_BAR_BLUE, "BLUE"},                   {IDC_BAR_CLEAR, "CLEAR"},
        };
        for (const auto& [id, name] : names)
            EXPECT_EQ(AccessibleText(Item(dlg, id), QAccessible::Name).toStdString(), name) << id;
        EXPECT_EQ(AccessibleText(Item(dlg, IDC_CAP_RED), QAccessible::Value).toStdString(), "15");
        // On Linux a drop-down list's name is its entry; its label is a relation.
        EXPECT_EQ(AccessibleText(Item(dlg, IDC_PORT_SELECTOR), QAccessible::Value).toStdString(), "COM1");
        QStringList labels;
        for (const auto& [other, relation] :
             QAccessible::queryAccessibleInterface(Item(dlg, IDC_PORT_SELECTOR))->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        EXPECT_TRUE(labels.join('|').startsWith(QStringLiteral("通信ﾎﾟｰﾄ"))) << labels.join('|').toStdString();

        dlg.GetDlgItem(IDC_BAR_GREEN)->SendMessage(PBM_SETPOS, 321);
        EXPECT_EQ(AccessibleValue(Item(dlg, IDC_BAR_GREEN)).toInt(), 321);
        QWidget* slider = Item(dlg, IDC_LED_SLIDER);
        slider->setFocus();
        Xdo({"key", "End"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return AccessibleValue(slider).toInt() == 255; }, 3000));

        board_.SetLine("#hello board\n");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return AccessibleText(Item(dlg, IDC_RECEIVED), QAccessible::Name).startsWith("#hello board"); },
            3000))
            << AccessibleText(Item(dlg, IDC_RECEIVED), QAccessible::Name).toStdString();
        Key(dlg, Qt::Key_Escape);
    });
}

// Without Qt's translation files the program runs on and says so in one line
// that names the package.
TEST(QtTranslations, MissingFilesAreSaidInOneLine)
{
    const QString empty = QString::fromStdString((TestRoot() / "no-translations").string());
    ASSERT_TRUE(QDir().mkpath(empty));
    std::ostringstream err;
    EXPECT_FALSE(LoadQtJapaneseTranslations(*qApp, err, empty));
    const std::string said = err.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("qt6-translations-l10n"), std::string::npos) << said;
}

}  // namespace
}  // namespace velk::test
