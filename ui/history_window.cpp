// SPDX-License-Identifier: MIT
#include "ui/history_window.h"
#include "ui/escape_closes.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/application.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/picture_file.h"
#include "settings/profile.h"
#include "sensor/record_csv.h"
#include "sensor/record_file.h"
#include "platform/qt/handles.h"

namespace velk {

namespace {

constexpr const char* kSection = "History";
constexpr const char* kPlacementKey = "Window";
constexpr int kRefreshMs = 1000;
constexpr int kRefitEvery = 10;  // refreshes between fits of an automatic scale

QString Fixed(double v, int decimals)
{
    return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("—");
}

// The time of day of a record, to the millisecond.
QString TimeOfDay(const ReadingRecord& r)
{
    const std::string iso = FormatLocalTime(r.time);
    return QString::fromStdString(iso.size() >= 23 ? iso.substr(11, 12) : iso);
}

std::int64_t NowMs() { return MillisecondsSinceEpoch(std::chrono::system_clock::now()); }

QRect QtRect(const CRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

// The chart on screen: the picture, the selection and the cursor over it; the
// mouse and the keys move the cursor and drag a span.
class HistoryChartView : public QWidget {
public:
    explicit HistoryChartView(CHistoryWindow& owner) : QWidget(&owner), owner_(owner)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setMinimumSize(320, 220);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleName(QStringLiteral("ﾚﾍﾞﾙ履歴のﾁｬｰﾄ"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const HistoryChart& chart = owner_.chart_;
        painter.drawImage(0, 0, ImageOf(chart.Image()));
        const QRect plot = QtRect(chart.LevelPanel()).united(QtRect(chart.ColourPanel()));
        if (const auto sel = owner_.selection_) {
            const int a = std::max(plot.left(), chart.XAt(sel->first));
            const int b = std::min(plot.right(), chart.XAt(sel->second));
            if (a <= b) painter.fillRect(QRect(a, plot.top(), b - a + 1, plot.height()), QColor(0, 90, 200, 40));
        }
        if (const auto x = owner_.cursorX_) {
            painter.setPen(QPen(QColor(0, 0, 0), 1, Qt::DashLine));
            painter.drawLine(*x, plot.top(), *x, plot.bottom());
        }
        if (hasFocus()) {
            painter.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    void resizeEvent(QResizeEvent*) override
    {
        owner_.chart_.Resize(width(), height());
        owner_.RedrawChart();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        anchor_ = ClampX(event->position().toPoint().x());
        dragging_ = true;
        owner_.SetCursorX(anchor_);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int x = ClampX(event->position().toPoint().x());
        owner_.SetCursorX(x);
        if (dragging_ && std::abs(x - anchor_) >= 3) SelectColumns(anchor_, x);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !dragging_) return;
        dragging_ = false;
        const int x = ClampX(event->position().toPoint().x());
        if (std::abs(x - anchor_) < 3) owner_.SetSelection(std::nullopt);  // a click: back to the visible span
    }
    void leaveEvent(QEvent*) override
    {
        if (!hasFocus()) owner_.SetCursorX(std::nullopt);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const HistoryChart& chart = owner_.chart_;
        const QRect plot = QtRect(chart.LevelPanel());
        const int current = owner_.cursorX_.value_or(plot.right());
        int step = (event->modifiers() & Qt::ControlModifier) != 0 ? 10 : 1;
        int x = current;
        switch (event->key()) {
        case Qt::Key_Left: x -= step; break;
        case Qt::Key_Right: x += step; break;
        case Qt::Key_PageUp: x -= plot.width() / 10; break;
        case Qt::Key_PageDown: x += plot.width() / 10; break;
        case Qt::Key_Home: x = plot.left(); break;
        case Qt::Key_End: x = plot.right(); break;
        case Qt::Key_Escape:
            if (owner_.selection_) {
                owner_.SetSelection(std::nullopt);
                return;
            }
            QWidget::keyPressEvent(event);
            return;
        default: QWidget::keyPressEvent(event); return;
        }
        x = ClampX(x);
        if ((event->modifiers() & Qt::ShiftModifier) != 0) {
            if (!keyAnchor_) keyAnchor_ = current;
            SelectColumns(*keyAnchor_, x);
        } else {
            keyAnchor_.reset();
        }
        owner_.SetCursorX(x);
    }
    void focusInEvent(QFocusEvent*) override
    {
        if (!owner_.cursorX_) owner_.SetCursorX(owner_.chart_.LevelPanel().right - 1);
        update();
    }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    int ClampX(int x) const
    {
        const QRect plot = QtRect(owner_.chart_.LevelPanel());
        return std::clamp(x, plot.left(), plot.right());
    }
    void SelectColumns(int a, int b)
    {
        const HistoryChart& chart = owner_.chart_;
        const std::int64_t from = chart.TimeAt(std::min(a, b));
        const std::int64_t to = chart.TimeAt(std::max(a, b)) + static_cast<std::int64_t>(chart.MsPerPixel()) - 1;
        owner_.SetSelection(std::make_pair(from, to));
    }

    CHistoryWindow& owner_;
    int anchor_ = 0;
    bool dragging_ = false;
    std::optional<int> keyAnchor_;
};

std::optional<QRect> ParsePlacement(const std::string& text)
{
    int x = 0, y = 0, w = 0, h = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &x, &y, &w, &h, &end) != 4) return std::nullopt;
    if (w < 100 || h < 100 || w > 20000 || h > 20000) return std::nullopt;
    return QRect(x, y, w, h);
}

CHistoryWindow::CHistoryWindow(const ReadingHistory& history, std::string profilePath, QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history), profilePath_(std::move(profilePath)), clock_(NowMs)
{
    setWindowTitle(QStringLiteral("ﾚﾍﾞﾙ履歴"));
    setAccessibleName(QStringLiteral("ﾚﾍﾞﾙ履歴"));
    auto* layout = new QVBoxLayout(this);

    // ---- the view: span, scale, pause, traces
    auto* viewRow = new QHBoxLayout;
    auto* spanLabel = new QLabel(QStringLiteral("表示幅(&W):"), this);
    span_ = new QComboBox(this);
    for (const char* text : {"30 秒", "2 分", "10 分", "1 時間"}) span_->addItem(QString::fromUtf8(text));
    span_->setCurrentIndex(kDefaultSpanIndex);
    span_->setAccessibleName(QStringLiteral("表示幅"));
    spanLabel->setBuddy(span_);
    auto* scaleLabel = new QLabel(QStringLiteral("縦軸(&A):"), this);
    scale_ = new QComboBox(this);
    scale_->addItem(QStringLiteral("固定"));
    scale_->addItem(QStringLiteral("自動"));
    scale_->setAccessibleName(QStringLiteral("縦軸"));
    scaleLabel->setBuddy(scale_);
    pause_ = new QCheckBox(QStringLiteral("一時停止(&P)"), this);
    pause_->setAccessibleName(QStringLiteral("一時停止"));
    relative_ = new QCheckBox(QStringLiteral("基準比で表示(&L)"), this);
    relative_->setAccessibleName(QStringLiteral("基準比で表示"));
    viewRow->addWidget(spanLabel);
    viewRow->addWidget(span_);
    viewRow->addWidget(scaleLabel);
    viewRow->addWidget(scale_);
    viewRow->addWidget(pause_);
    viewRow->addWidget(relative_);
    viewRow->addStretch();
    layout->addLayout(viewRow);

    auto* traceRow = new QHBoxLayout;
    traceRow->addWidget(new QLabel(QStringLiteral("表示:"), this));
    for (HistoryChannel c : kHistoryChannels) {
        const QString label = QString::fromUtf8(ChannelLabel(c));
        auto* box = new QCheckBox(QStringLiteral("%1(&%2)").arg(label).arg(Index(c) + 1), this);
        box->setChecked(true);
        box->setAccessibleName(label + QStringLiteral(" を表示"));
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgb(ChannelColour(c)));
        box->setPalette(palette);
        traces_[Index(c)] = box;
        traceRow->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] { ApplyView(); });
    }
    traceRow->addStretch();
    layout->addLayout(traceRow);

    // ---- the chart and its cursor
    view3_ = new HistoryChartView(*this);
    layout->addWidget(view3_, 1);
    auto* cursorRow = new QHBoxLayout;
    auto* cursorCaption = new QLabel(QStringLiteral("ｶｰｿﾙ(&K):"), this);
    cursorCaption->setBuddy(view3_);
    cursorLabel_ = new QLabel(this);
    cursorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    cursorLabel_->setAccessibleName(QStringLiteral("ｶｰｿﾙの値"));
    cursorRow->addWidget(cursorCaption);
    cursorRow->addWidget(cursorLabel_, 1);
    layout->addLayout(cursorRow);

    // ---- statistics and the comparison with the reference
    statsCaption_ = new QLabel(this);
    layout->addWidget(statsCaption_);
    table_ = new QTableWidget(static_cast<int>(kHistoryChannelCount), 6, this);
    table_->setAccessibleName(QStringLiteral("統計"));
    table_->setHorizontalHeaderLabels({QStringLiteral("平均"), QStringLiteral("標準偏差"), QStringLiteral("最小"),
                                       QStringLiteral("最大"), QStringLiteral("基準"), QStringLiteral("基準比・差")});
    QStringList rows;
    for (HistoryChannel c : kHistoryChannels) {
        QString name = QString::fromUtf8(ChannelLabel(c));
        if (c == HistoryChannel::Saturation || c == HistoryChannel::Value) name += QStringLiteral(" (%)");
        rows << name;
        for (int col = 0; col < 6; ++col) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(static_cast<int>(Index(c)), col, item);
        }
    }
    table_->setVerticalHeaderLabels(rows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() +
                           table_->verticalHeader()->length() + 2 * table_->frameWidth());
    auto* statsLabel = new QLabel(QStringLiteral("統計(&I):"), this);
    statsLabel->setBuddy(table_);
    layout->addWidget(statsLabel);
    layout->addWidget(table_);

    // ---- reference and files
    auto* referenceRow = new QHBoxLayout;
    auto* countLabel = new QLabel(QStringLiteral("基準の数(&N):"), this);
    referenceCount_ = new QSpinBox(this);
    referenceCount_->setRange(1, 100000);
    referenceCount_->setValue(kDefaultReferenceCount);
    referenceCount_->setAccessibleName(QStringLiteral("基準の数"));
    countLabel->setBuddy(referenceCount_);
    takeReference_ = new QPushButton(QStringLiteral("基準に設定(&T)"), this);
    takeReference_->setAccessibleName(QStringLiteral("基準に設定"));
    auto* saveReference = new QPushButton(QStringLiteral("基準を保存(&S)..."), this);
    saveReference->setAccessibleName(QStringLiteral("基準を保存"));
    auto* loadReference = new QPushButton(QStringLiteral("基準を読込(&O)..."), this);
    loadReference->setAccessibleName(QStringLiteral("基準を読込"));
    referenceText_ = new QLabel(this);
    referenceText_->setAccessibleName(QStringLiteral("基準"));
    // Its text grows when a reference is set; the window keeps its width
    // (the whole text is also its tooltip).
    referenceText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    referenceRow->addWidget(countLabel);
    referenceRow->addWidget(referenceCount_);
    referenceRow->addWidget(takeReference_);
    referenceRow->addWidget(saveReference);
    referenceRow->addWidget(loadReference);
    referenceRow->addWidget(referenceText_, 1);
    layout->addLayout(referenceRow);

    auto* fileRow = new QHBoxLayout;
    auto* exportCsv = new QPushButton(QStringLiteral("CSV出力(&E)..."), this);
    exportCsv->setAccessibleName(QStringLiteral("表示範囲をCSVに出力"));
    auto* savePng = new QPushButton(QStringLiteral("ﾁｬｰﾄを保存(&G)..."), this);
    savePng->setAccessibleName(QStringLiteral("ﾁｬｰﾄをPNGに保存"));
    fileRow->addWidget(exportCsv);
    fileRow->addWidget(savePng);
    fileRow->addStretch();
    layout->addLayout(fileRow);

    connect(span_, &QComboBox::currentIndexChanged, this, [this] { ApplyView(); });
    connect(scale_, &QComboBox::currentIndexChanged, this, [this] { ApplyView(); });
    connect(relative_, &QCheckBox::toggled, this, [this] { ApplyView(); });
    connect(pause_, &QCheckBox::toggled, this, [this](bool on) {
        paused_ = on;
        if (on) pausedEnd_ = chart_.EndMs();
        RedrawChart();
        UpdateStatistics();
    });
    connect(takeReference_, &QPushButton::clicked, this, [this] { OnTakeReference(); });
    connect(saveReference, &QPushButton::clicked, this, [this] { OnSaveReference(); });
    connect(loadReference, &QPushButton::clicked, this, [this] { OnLoadReference(); });
    connect(exportCsv, &QPushButton::clicked, this, [this] { OnExportCsv(); });
    connect(savePng, &QPushButton::clicked, this, [this] { OnSaveChart(); });

    refresh_ = new QTimer(this);
    refresh_->setInterval(kRefreshMs);
    connect(refresh_, &QTimer::timeout, this, [this] {
        if (view_.autoScale && ++refreshes_ % kRefitEvery == 0) chart_.Invalidate();
        Refresh();
    });

    ApplyView();
    UpdateReferenceText();
    UpdateCursorText();
}

CHistoryWindow::~CHistoryWindow()
{
    if (placed_) SavePlacement();
}

QWidget* CHistoryWindow::ChartView() const { return view3_; }

void CHistoryWindow::ShowRestored()
{
    if (!isVisible()) {
        const Profile profile{std::filesystem::path(profilePath_)};
        const auto place = ParsePlacement(profile.GetString(kSection, kPlacementKey, ""));
        bool onScreen = false;
        if (place)
            for (QScreen* screen : QGuiApplication::screens())
                onScreen = onScreen || screen->availableGeometry().intersects(*place);
        if (onScreen)
            setGeometry(*place);
        else if (!placed_)
            resize(760, 620);
        placed_ = true;
        show();
        refresh_->start();
        RedrawChart();
        UpdateStatistics();
    }
    raise();
    activateWindow();
}

void CHistoryWindow::SavePlacement()
{
    const QRect g = geometry();
    const std::string text = std::to_string(g.x()) + "," + std::to_string(g.y()) + "," + std::to_string(g.width()) +
                             "," + std::to_string(g.height());
    WriteString(profilePath_, kSection, kPlacementKey, text);
}

void CHistoryWindow::closeEvent(QCloseEvent* event)
{
    SavePlacement();
    refresh_->stop();
    QWidget::closeEvent(event);
}

void CHistoryWindow::keyPressEvent(QKeyEvent* event)
{
    if (!CloseOnEscape(this, event)) QWidget::keyPressEvent(event);
}

void CHistoryWindow::ApplyView()
{
    view_.spanMs = kHistorySpans[std::clamp(span_->currentIndex(), 0, 3)];
    view_.autoScale = scale_->currentIndex() == 1;
    view_.relative = relative_->isChecked();
    for (HistoryChannel c : kHistoryChannels) view_.shown[Index(c)] = traces_[Index(c)]->isChecked();
    chart_.SetView(view_);
    RedrawChart();
    UpdateStatistics();
}

std::int64_t CHistoryWindow::ViewEnd() const
{
    if (paused_) return pausedEnd_;
    const std::int64_t now = clock_();
    const std::int64_t latest = history_.empty() ? now : history_.back().atMs;
    // A silent board: time goes on, and the gap shows as it grows.
    return now - latest > kHistoryGap.count() ? now : latest;
}

void CHistoryWindow::RedrawChart()
{
    chart_.Invalidate();
    chart_.Update(history_, ViewEnd());
    UpdateCursorText();
    view3_->update();
}

void CHistoryWindow::Refresh()
{
    if (!paused_) {
        chart_.Update(history_, ViewEnd());
        const CRect damage = chart_.TakeDamage();
        if (!damage.IsRectEmpty()) view3_->update(QtRect(damage));
    }
    UpdateStatistics();
    UpdateCursorText();
}

void CHistoryWindow::OnReading(const ReadingRecord& record)
{
    if (auto reference = taker_.Add(record)) {
        view_.reference = std::move(reference);
        chart_.SetView(view_);
        if (isVisible()) RedrawChart();
        UpdateReferenceText();
        UpdateStatistics();
    } else if (taker_.Active()) {
        UpdateReferenceText();
    }
    if (!isVisible()) return;
    UpdateComparison(&record);
    if (paused_) return;
    chart_.Update(history_, ViewEnd());
    const CRect damage = chart_.TakeDamage();
    if (!damage.IsRectEmpty()) view3_->update(QtRect(damage));
    if (cursorX_) UpdateCursorText();
}

void CHistoryWindow::SetCursorX(std::optional<int> x)
{
    cursorX_ = x;
    UpdateCursorText();
    view3_->update();
}

void CHistoryWindow::SetSelection(std::optional<std::pair<std::int64_t, std::int64_t>> span)
{
    selection_ = span;
    UpdateStatistics();
    view3_->update();
}

void CHistoryWindow::UpdateStatistics()
{
    std::int64_t from = chart_.TimeAt(chart_.LevelPanel().left);
    std::int64_t to = chart_.EndMs();
    if (selection_) {
        from = selection_->first;
        to = selection_->second;
    }
    statsRange_ = history_.Between(from, to);
    statistics_ = DescribeSpan(history_, statsRange_.first, statsRange_.second);
    const std::size_t n = statsRange_.second - statsRange_.first;
    QString caption = selection_ ? QStringLiteral("選択範囲の統計") : QStringLiteral("表示範囲の統計");
    if (n > 0)
        caption += QStringLiteral(": %1 個 (%2 - %3)")
                       .arg(n)
                       .arg(TimeOfDay(history_[statsRange_.first].record))
                       .arg(TimeOfDay(history_[statsRange_.second - 1].record));
    else
        caption += QStringLiteral(": ﾃﾞｰﾀなし");
    statsCaption_->setText(caption);
    for (HistoryChannel c : kHistoryChannels) {
        const int row = static_cast<int>(Index(c));
        const SeriesStatistics& s = statistics_[Index(c)];
        const bool any = s.count > 0;
        table_->item(row, 0)->setText(any ? Fixed(s.mean, 2) : QString());
        table_->item(row, 1)->setText(any ? Fixed(s.standardDeviation, 2) : QString());
        table_->item(row, 2)->setText(any ? Fixed(s.minimum, 2) : QString());
        table_->item(row, 3)->setText(any ? Fixed(s.maximum, 2) : QString());
        table_->item(row, 4)->setText(view_.reference ? Fixed(view_.reference->mean[Index(c)], 2) : QString());
    }
    UpdateComparison(history_.empty() ? nullptr : &history_.back().record);
}

void CHistoryWindow::UpdateComparison(const ReadingRecord* latest)
{
    for (HistoryChannel c : kHistoryChannels) {
        QString text;
        if (latest != nullptr && view_.reference) {
            const double v = RelativeToReference(ChannelValue(*latest, c), c, *view_.reference);
            text = IsLevel(c) ? Fixed(v, 1) + QStringLiteral(" %")
                              : (std::isfinite(v) && v >= 0 ? QStringLiteral("+") : QString()) + Fixed(v, 2);
        }
        QTableWidgetItem* item = table_->item(static_cast<int>(Index(c)), 5);
        if (item->text() != text) item->setText(text);
    }
}

void CHistoryWindow::UpdateReferenceText()
{
    QString text;
    if (taker_.Active())
        text = QStringLiteral("基準: 取得中 %1/%2").arg(taker_.Taken()).arg(taker_.Target());
    else if (view_.reference)
        text = QStringLiteral("基準: %1 個の平均 (%2)")
                   .arg(view_.reference->count)
                   .arg(QString::fromStdString(view_.reference->taken));
    else
        text = QStringLiteral("基準: なし");
    referenceText_->setText(text);
    referenceText_->setToolTip(text);
}

QString CHistoryWindow::CursorText() const { return cursorLabel_->text(); }

void CHistoryWindow::UpdateCursorText()
{
    QString text;
    if (!cursorX_) {
        text = QStringLiteral("(ﾁｬｰﾄにﾎﾟｲﾝﾀかｷｰでｶｰｿﾙを置くと値を表示)");
    } else {
        const std::int64_t at = chart_.TimeAt(*cursorX_) + static_cast<std::int64_t>(chart_.MsPerPixel()) / 2;
        const std::size_t i = history_.Nearest(at);
        if (i >= history_.size() || std::llabs(history_[i].atMs - at) > kHistoryGap.count()) {
            text = QStringLiteral("ﾃﾞｰﾀなし");
        } else {
            const ReadingRecord& r = history_[i].record;
            text = TimeOfDay(r);
            for (HistoryChannel c : kHistoryChannels) {
                const int decimals = IsLevel(c) ? 0 : 2;
                text += QStringLiteral("  %1 %2").arg(QString::fromUtf8(ChannelLabel(c)), Fixed(ChannelValue(r, c), decimals));
                if (c == HistoryChannel::Saturation || c == HistoryChannel::Value) text += QStringLiteral("%");
            }
        }
    }
    if (cursorLabel_->text() == text) return;
    cursorLabel_->setText(text);
    view3_->setAccessibleDescription(text);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(view3_, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void CHistoryWindow::Fail(const std::string& text)
{
    MessageBoxRequest request;
    request.owner = Handle(this);
    request.text = text;
    request.caption = AfxGetAppName();
    request.type = MB_OK | MB_ICONEXCLAMATION;
    ShowMessageBox(request);
}

void CHistoryWindow::OnTakeReference()
{
    taker_.Start(referenceCount_->value());
    UpdateReferenceText();
}

void CHistoryWindow::OnSaveReference()
{
    if (!view_.reference) {
        Fail("基準がありません。");
        return;
    }
    FileDialogRequest request{Handle(this), true, true, "基準を保存", "基準 (*.json)", "json"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << ReferenceToJson(*view_.reference);
    out.flush();
    if (!out) Fail("ﾌｧｲﾙ " + *path + " に書き込めません。\n" + std::strerror(errno));
}

void CHistoryWindow::OnLoadReference()
{
    FileDialogRequest request{Handle(this), false, true, "基準を読込", "基準 (*.json)", "json"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        Fail("ﾌｧｲﾙ " + *path + " を開けません。\n" + std::strerror(errno));
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    auto reference = ReferenceFromJson(text.str(), &why);
    if (!reference) {
        Fail("ﾌｧｲﾙ " + *path + " は読めません。\n" + why);
        return;
    }
    taker_.Cancel();
    view_.reference = std::move(reference);
    chart_.SetView(view_);
    RedrawChart();
    UpdateReferenceText();
    UpdateStatistics();
}

void CHistoryWindow::OnExportCsv()
{
    FileDialogRequest request{Handle(this), true, true, "CSV出力", "CSV (*.csv)", "csv"};
    const auto path = AskFileName(request);
    if (!path) return;
    // The file dialog asked before an existing file is replaced.
    std::string reason;
    std::FILE* out = OpenRecordFile(*path, RecordFileMode::Replace, nullptr, &reason);
    if (out == nullptr) {
        Fail("ﾌｧｲﾙ " + *path + " を開けません。\n" + reason);
        return;
    }
    const auto [first, last] = history_.Between(chart_.TimeAt(chart_.LevelPanel().left), chart_.EndMs());
    bool ok = true;
    std::string why;
    {
        CsvWriter writer(out);
        ok = writer.WriteHeader();
        for (std::size_t i = first; ok && i < last; ++i) ok = writer.Write(history_[i].record);
        if (!ok) why = writer.ErrorText();
    }
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) Fail("ﾌｧｲﾙ " + *path + " に書き込めません。\n" + why);
}

void CHistoryWindow::OnSaveChart()
{
    FileDialogRequest request{Handle(this), true, true, "ﾁｬｰﾄを保存", "PNG (*.png)", "png"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::string reason;
    if (!SavePicturePng(chart_.Image(), *path, &reason))
        Fail("ﾌｧｲﾙ " + *path + " に書き込めません。" + (reason.empty() ? "" : "\n" + reason));
}

}  // namespace velk
