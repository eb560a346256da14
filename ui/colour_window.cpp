// SPDX-License-Identifier: MIT
#include "ui/colour_window.h"
#include "ui/escape_closes.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

#include "platform/application.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/qt/handles.h"

namespace velk {

namespace {

struct RowText {
    const char* name;
    int decimals;
};
constexpr RowText kRows[] = {{"X", 3},   {"Y", 3},   {"Z", 3},   {"x", 4},         {"y", 4},         {"CCT (K)", 0},
                             {"Duv", 4}, {"L*", 2},  {"a*", 2},  {"b*", 2},        {"ΔE*ab", 2},     {"ΔE00", 2}};
static_assert(std::size(kRows) == static_cast<std::size_t>(ColourRow::Count));

int Row(ColourRow r) { return static_cast<int>(r); }

}  // namespace

// The diagram on screen, drawn whole whenever the point moves.
class ChromaticityView : public QWidget {
public:
    explicit ChromaticityView(CColourWindow& owner) : QWidget(&owner), owner_(owner)
    {
        setMinimumSize(300, 330);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setAccessibleName(QStringLiteral("色度図"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, ImageOf(owner_.diagram_.Render(owner_.point_)));
    }
    void resizeEvent(QResizeEvent*) override { owner_.diagram_.Resize(width(), height()); }

private:
    CColourWindow& owner_;
};

CColourWindow::CColourWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("測色"));
    setAccessibleName(QStringLiteral("測色"));
    auto* layout = new QVBoxLayout(this);

    auto* fileRow = new QHBoxLayout;
    auto* load = new QPushButton(QStringLiteral("校正ﾌｧｲﾙを読込(&O)..."), this);
    load->setAccessibleName(QStringLiteral("校正ﾌｧｲﾙを読込"));
    unload_ = new QPushButton(QStringLiteral("校正解除(&R)"), this);
    unload_->setAccessibleName(QStringLiteral("校正解除"));
    unload_->setEnabled(false);
    calibrationText_ = new QLabel(QStringLiteral("校正: なし"), this);
    calibrationText_->setAccessibleName(QStringLiteral("校正"));
    fileRow->addWidget(load);
    fileRow->addWidget(unload_);
    fileRow->addWidget(calibrationText_, 1);
    layout->addLayout(fileRow);

    status_ = new QLabel(this);
    status_->setAccessibleName(QStringLiteral("状態"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(status_);

    auto* body = new QHBoxLayout;
    table_ = new QTableWidget(Row(ColourRow::Count), 1, this);
    table_->setAccessibleName(QStringLiteral("測色値"));
    table_->setHorizontalHeaderLabels({QStringLiteral("値")});
    QStringList names;
    for (const RowText& r : kRows) names << QString::fromUtf8(r.name);
    table_->setVerticalHeaderLabels(names);
    for (int row = 0; row < Row(ColourRow::Count); ++row) {
        auto* item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(row, 0, item);
    }
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setFixedWidth(200);
    auto* tableColumn = new QVBoxLayout;
    auto* tableLabel = new QLabel(QStringLiteral("測色値(&V):"), this);
    tableLabel->setBuddy(table_);
    tableColumn->addWidget(tableLabel);
    tableColumn->addWidget(table_, 1);
    body->addLayout(tableColumn);
    view_ = new ChromaticityView(*this);
    body->addWidget(view_, 1);
    layout->addLayout(body, 1);

    connect(load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(unload_, &QPushButton::clicked, this, [this] { Unload(); });
    ShowValues(nullptr, nullptr);
}

CColourWindow::~CColourWindow() = default;

QWidget* CColourWindow::DiagramView() const { return view_; }

void CColourWindow::ShowRestored()
{
    if (!isVisible()) {
        resize(680, 560);  // every value without scrolling
        show();
    }
    raise();
    activateWindow();
}

void CColourWindow::keyPressEvent(QKeyEvent* event)
{
    if (!CloseOnEscape(this, event)) QWidget::keyPressEvent(event);
}

ReadingRecord CColourWindow::Calibrate(const ReadingRecord& record, const KnownConditions& known)
{
    if (!calibration_) return record;
    ReadingRecord out = record;
    whyNot_ = WhyNotCalibrated(*calibration_, known);
    out.calibration = CalibrateReading(*calibration_, record, whyNot_);
    return out;
}

void CColourWindow::OnReading(const ReadingRecord& record, const Reference* reference)
{
    ShowValues(&record, reference);
}

void CColourWindow::ShowValues(const ReadingRecord* record, const Reference* reference)
{
    QString texts[std::size(kRows)];
    std::optional<Chromaticity> point;
    QString status;
    if (!calibration_) {
        status = QStringLiteral("校正ﾌｧｲﾙを読み込むか校正ｳｨﾝﾄﾞｳの校正を使用すると、測色値を表示します。");
    } else if (record == nullptr) {
        status = QStringLiteral("測定値がありません。");
    } else if (!record->calibration || !record->calibration->calibrated) {
        status = QStringLiteral("この測定値は校正されていません: ") +
                 QString::fromStdString(whyNot_.value_or("the calibration has not been fitted"));
    } else {
        const CalibratedColour& c = record->calibration->colour;
        status = QStringLiteral("校正済み (%1)").arg(QString::fromStdString(name_));
        auto put = [&](ColourRow r, double v) {
            texts[Row(r)] = std::isfinite(v) ? QString::number(v, 'f', kRows[Row(r)].decimals) : QStringLiteral("—");
        };
        put(ColourRow::X, c.xyz.X);
        put(ColourRow::Y, c.xyz.Y);
        put(ColourRow::Z, c.xyz.Z);
        if (c.xy) {
            put(ColourRow::x, c.xy->x);
            put(ColourRow::y, c.xy->y);
            point = c.xy;
        }
        if (c.cct) {
            put(ColourRow::Cct, c.cct->kelvin);
            put(ColourRow::Duv, c.cct->duv);
        } else {
            texts[Row(ColourRow::Cct)] = texts[Row(ColourRow::Duv)] = QStringLiteral("範囲外");
        }
        put(ColourRow::L, c.lab.L);
        put(ColourRow::a, c.lab.a);
        put(ColourRow::b, c.lab.b);
        if (reference != nullptr && reference->lab) {
            put(ColourRow::DeltaEab, DeltaEab(c.lab, *reference->lab));
            put(ColourRow::DeltaE2000, DeltaE2000(c.lab, *reference->lab));
        }
    }
    for (int row = 0; row < Row(ColourRow::Count); ++row)
        if (table_->item(row, 0)->text() != texts[row]) table_->item(row, 0)->setText(texts[row]);
    if (status_->text() != status) status_->setText(status);
    if (point_.has_value() != point.has_value() || (point && (point->x != point_->x || point->y != point_->y))) {
        point_ = point;
        view_->update();
    }
}

QString CColourWindow::ValueText(ColourRow row) const { return table_->item(Row(row), 0)->text(); }

QString CColourWindow::StatusText() const { return status_->text(); }

bool CColourWindow::LoadCalibrationFile(const std::string& path)
{
    std::string reason;
    auto loaded = LoadCalibration(path, &reason);
    if (loaded && !loaded->fit) reason = "ﾌｧｲﾙ " + path + " の校正は計算されていません。";
    else if (!loaded) reason = "ﾌｧｲﾙ " + path + " は読めません。\n" + reason;
    if (!loaded || !loaded->fit) {
        MessageBoxRequest request;
        request.owner = Handle(this);
        request.text = reason;
        request.caption = AfxGetAppName();
        request.type = MB_OK | MB_ICONEXCLAMATION;
        ShowMessageBox(request);
        return false;
    }
    UseCalibration(std::move(*loaded), std::filesystem::path(path).filename().string());
    calibrationText_->setToolTip(QString::fromStdString(path));
    return true;
}

void CColourWindow::UseCalibration(Calibration calibration, const std::string& name)
{
    calibration_ = std::move(calibration);
    name_ = name;
    whyNot_.reset();
    calibrationText_->setText(QStringLiteral("校正: %1").arg(QString::fromStdString(name_)));
    calibrationText_->setToolTip(QString());
    unload_->setEnabled(true);
    ShowValues(nullptr, nullptr);
}

void CColourWindow::Unload()
{
    calibration_.reset();
    name_.clear();
    whyNot_.reset();
    calibrationText_->setText(QStringLiteral("校正: なし"));
    calibrationText_->setToolTip(QString());
    unload_->setEnabled(false);
    ShowValues(nullptr, nullptr);
}

void CColourWindow::OnLoad()
{
    FileDialogRequest request{Handle(this), false, true, "校正ﾌｧｲﾙを読込", "校正 (*.json)", "json"};
    if (const auto path = AskFileName(request)) LoadCalibrationFile(*path);
}

}  // namespace velk
