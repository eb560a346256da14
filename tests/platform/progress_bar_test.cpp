// SPDX-License-Identifier: MIT
// The progress bar control: its pixels, what a new position repaints, and
// what assistive technology sees of it. The bar sits in a window of its own,
// shown offscreen; its pixels come from a real paint.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <QWidget>

#include <vector>

#include "platform/qt/progress_bar.h"

namespace velk {
namespace {

// Records the region of every paint that reaches the watched widget.
class PaintLog : public QObject {
public:
    std::vector<QRegion> paints;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) paints.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

class ProgressBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        window_.resize(200, 300);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    // A bar of `size` at (20, 20), painted and settled.
    ProgressBar* MakeBar(Qt::Orientation orientation, QSize size)
    {
        auto* bar = new ProgressBar(orientation, &window_);
        bar->setGeometry(QRect(QPoint(20, 20), size));
        bar->show();
        Settle();
        return bar;
    }

    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    QWidget window_;
};

TEST_F(ProgressBarTest, DrawsBorderEmptyPartAndFlatFillAtTheHeightOfThePosition)
{
    const struct {
        Qt::Orientation orientation;
        QSize size;
        int minimum, maximum, position;
        int fill;  // pixels of fill along the bar, inside the one-pixel border
    } cases[] = {
        {Qt::Vertical, {30, 221}, 0, 1023, 0, 0},
        {Qt::Vertical, {30, 221}, 0, 1023, 512, 512 * 219 / 1023},
        {Qt::Vertical, {30, 221}, 0, 1023, 1023, 219},
        {Qt::Vertical, {30, 221}, 0, 1023, 4, 0},  // less than a pixel
        {Qt::Vertical, {30, 222}, -100, 100, 0, 110},
        {Qt::Horizontal, {150, 20}, 0, 100, 37, 37 * 148 / 100},
        {Qt::Horizontal, {150, 20}, 0, 0, 0, 0},  // an empty range shows no fill
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " " << c.position);
        ProgressBar* bar = MakeBar(c.orientation, c.size);
        bar->SetRange(c.minimum, c.maximum);
        bar->SetPosition(c.position);
        const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), c.size);
        const QPalette& pal = bar->palette();
        const QRgb border = pal.color(QPalette::Mid).rgb();
        const QRgb empty = pal.color(QPalette::Base).rgb();
        const QRgb filled = pal.color(QPalette::Highlight).rgb();
        const int w = c.size.width();
        const int h = c.size.height();
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                QRgb expected = empty;
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) expected = border;
                else if (c.orientation == Qt::Vertical ? y >= h - 1 - c.fill : x <= c.fill) expected = filled;
                if (image.pixel(x, y) != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << image.pixel(x, y) << " not "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0);
        delete bar;
    }
}

TEST_F(ProgressBarTest, RepaintsOnlyTheStripBetweenTheOldAndTheNewEndOfTheFill)
{
    ProgressBar* bar = MakeBar(Qt::Vertical, {30, 221});
    bar->SetRange(0, 1023);
    bar->SetPosition(512);  // 109 pixels of fill
    Settle();
    PaintLog log;
    bar->installEventFilter(&log);
    window_.installEventFilter(&log);

    bar->SetPosition(514);  // still 109 pixels
    bar->SetPosition(514);
    bar->SetPosition(5000);  // shown at the end, 219 pixels
    bar->SetPosition(1023);  // the same
    Settle();
    ASSERT_EQ(log.paints.size(), 1u) << "one paint of the bar alone, nothing behind it";
    EXPECT_EQ(log.paints[0], QRegion(1, 220 - 219, 28, 219 - 109));

    log.paints.clear();
    bar->SetPosition(0);
    Settle();
    ASSERT_EQ(log.paints.size(), 1u);
    EXPECT_EQ(log.paints[0], QRegion(1, 1, 28, 219));
    EXPECT_EQ(bar->Position(), 0);
}

TEST_F(ProgressBarTest, AssistiveTechnologySeesAProgressBarWithItsValue)
{
    ProgressBar* bar = MakeBar(Qt::Vertical, {30, 221});
    bar->setAccessibleName(QStringLiteral("RED"));
    bar->SetRange(0, 1023);
    bar->SetPosition(512);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("RED"));
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("50%"));
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 512);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 1023);
    value->setCurrentValue(3);  // the program's to set, not the user's
    EXPECT_EQ(bar->Position(), 512);
}

}  // namespace
}  // namespace velk
