// SPDX-License-Identifier: MIT
#include "ui/calibration_window.h"
#include "ui/escape_closes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <charconv>
#include <filesystem>
#include <string_view>

#include "platform/application.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/qt/handles.h"
#include "sensor/calibration_csv.h"

namespace velk {

namespace {

const char* const kHeaders[] = {"名前", "既知値", "R", "G", "B", "C", "ΔE00"};
static_assert(std::size(kHeaders) == static_cast<std::size_t>(CalibrationColumn::Count));

const char* const kSampleLabels[] = {"X:", "Y:", "Z:"};
const char* const kLightLabels[] = {"x:", "y:", "lux:"};

int Column(CalibrationColumn c) { return static_cast<int>(c); }

QString Number(double v, int decimals) { return QString::number(v, 'f', decimals); }

QString KnownText(const CalibrationReference& r)
{
    if (r.sourceXy)
        return QStringLiteral("x %1  y %2  %3 lx")
            .arg(Number(r.sourceXy->x, 4), Number(r.sourceXy->y, 4), QString::number(r.sourceLux, 'g', 6));
    return QStringLiteral("X %1  Y %2  Z %3").arg(Number(r.known.X, 3), Number(r.known.Y, 3), Number(r.known.Z, 3));
}

QString ConditionsText(const MeasuringConditions& c)
{
    auto regs = [](const RegisterValues& v) { return QStringLiteral("%1,%2,%3,%4").arg(v.red).arg(v.green).arg(v.blue).arg(v.clear); };
    return QStringLiteral("CAP %1  INT %2  LED %3  ｵﾌｾｯﾄﾓｰﾄﾞ %4")
        .arg(regs(c.gains.cap), regs(c.gains.integration))
        .arg(c.ledLevel)
        .arg(c.offsetMode ? QStringLiteral("ｵﾝ") : QStringLiteral("ｵﾌ"));
}

std::optional<double> ParseNumber(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

CCalibrationWindow::CCalibrationWindow(const BoardSession& session, UseCalibration use, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), use_(std::move(use))
{
    setWindowTitle(QStringLiteral("校正"));
    setAccessibleName(QStringLiteral("校正"));
    auto* layout = new QVBoxLayout(this);

    table_ = new QTableWidget(0, Column(CalibrationColumn::Count), this);
    table_->setAccessibleName(QStringLiteral("基準"));
    QStringList headers;
    for (const char* h : kHeaders) headers << QString::fromUtf8(h);
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(Column(CalibrationColumn::Known), QHeaderView::Stretch);
    auto* tableLabel = new QLabel(QStringLiteral("基準(&L):"), this);
    tableLabel->setBuddy(table_);
    layout->addWidget(tableLabel);
    layout->addWidget(table_, 1);

    fitText_ = new QLabel(this);
    fitText_->setAccessibleName(QStringLiteral("計算結果"));
    fitText_->setWordWrap(true);
    fitText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(fitText_);
    status_ = new QLabel(this);
    status_->setAccessibleName(QStringLiteral("状態"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(status_);

    // The known values of the reference to read, add or change.
    auto* entry = new QGridLayout;
    name_ = new QLineEdit(this);
    name_->setAccessibleName(QStringLiteral("名前"));
    auto* nameLabel = new QLabel(QStringLiteral("名前(&N):"), this);
    nameLabel->setBuddy(name_);
    kind_ = new QComboBox(this);
    kind_->setAccessibleName(QStringLiteral("種類"));
    kind_->addItems({QStringLiteral("試料 (XYZ)"), QStringLiteral("光源 (xy, lux)")});
    auto* kindLabel = new QLabel(QStringLiteral("種類(&T):"), this);
    kindLabel->setBuddy(kind_);
    entry->addWidget(nameLabel, 0, 0);
    entry->addWidget(name_, 0, 1, 1, 3);
    entry->addWidget(kindLabel, 0, 4);
    entry->addWidget(kind_, 0, 5);
    for (int i = 0; i < 3; ++i) {
        values_[i] = new QLineEdit(this);
        valueLabels_[i] = new QLabel(this);
        valueLabels_[i]->setBuddy(values_[i]);
        entry->addWidget(valueLabels_[i], 1, 2 * i);
        entry->addWidget(values_[i], 1, 2 * i + 1);
    }
    layout->addLayout(entry);

    auto button = [this](const char* text, const char* name, auto slot) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setAccessibleName(QString::fromUtf8(name));
        connect(b, &QPushButton::clicked, this, slot);
        if (std::string_view(name) != "測定") others_.push_back(b);
        return b;
    };
    auto* rowButtons = new QHBoxLayout;
    samples_ = new QSpinBox(this);
    samples_->setRange(1, 1000);
    samples_->setValue(20);
    samples_->setAccessibleName(QStringLiteral("測定回数"));
    auto* samplesLabel = new QLabel(QStringLiteral("測定回数(&R):"), this);
    samplesLabel->setBuddy(samples_);
    measure_ = button("測定(&M)", "測定", [this] { OnMeasure(); });
    rowButtons->addWidget(samplesLabel);
    rowButtons->addWidget(samples_);
    rowButtons->addWidget(measure_);
    rowButtons->addWidget(button("追加(&A)", "追加", [this] { OnAdd(); }));
    rowButtons->addWidget(button("変更(&E)", "変更", [this] { OnChange(); }));
    rowButtons->addWidget(button("削除(&D)", "削除", [this] { OnRemove(); }));
    rowButtons->addStretch(1);
    layout->addLayout(rowButtons);

    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(button("CSV読込(&I)...", "CSV読込", [this] { OnImport(); }));
    fileButtons->addWidget(button("計算(&C)", "計算", [this] { OnFit(); }));
    fileButtons->addWidget(button("読込(&O)...", "読込", [this] { OnLoad(); }));
    fileButtons->addWidget(button("保存(&S)...", "保存", [this] { OnSave(); }));
    fileButtons->addWidget(button("使用(&U)", "使用", [this] { OnUse(); }));
    fileButtons->addStretch(1);
    layout->addLayout(fileButtons);

    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { OnKindChanged(); });
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    OnKindChanged();
    ShowTable();
}

CCalibrationWindow::~CCalibrationWindow() = default;

void CCalibrationWindow::ShowRestored()
{
    if (!isVisible()) {
        resize(760, 520);
        show();
    }
    raise();
    activateWindow();
}

// A reference half read is no reference.
void CCalibrationWindow::closeEvent(QCloseEvent* event)
{
    measuring_.reset();
    MeasuringEnded();
    QWidget::closeEvent(event);
}

void CCalibrationWindow::keyPressEvent(QKeyEvent* event)
{
    if (!CloseOnEscape(this, event)) QWidget::keyPressEvent(event);
}

int CCalibrationWindow::RowCount() const { return table_->rowCount(); }

QString CCalibrationWindow::CellText(int row, CalibrationColumn column) const
{
    const QTableWidgetItem* item = table_->item(row, Column(column));
    return item != nullptr ? item->text() : QString();
}

QString CCalibrationWindow::StatusText() const { return status_->text(); }

QString CCalibrationWindow::FitText() const { return fitText_->text(); }

void CCalibrationWindow::Box(const std::string& text)
{
    MessageBoxRequest request;
    request.owner = Handle(this);
    request.text = text;
    request.caption = AfxGetAppName();
    request.type = MB_OK | MB_ICONEXCLAMATION;
    ShowMessageBox(request);
}

// From inside the session's poll step: the box's own loop must not poll it again.
void CCalibrationWindow::BoxLater(const std::string& text)
{
    QTimer::singleShot(0, this, [this, text] { Box(text); });
}

const CalibrationReference& CCalibrationWindow::RowReference(std::size_t row) const
{
    const std::size_t read = calibration_.references.size();
    return row < read ? calibration_.references[row] : toRead_[row - read];
}

std::optional<std::size_t> CCalibrationWindow::SelectedRow() const
{
    const auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(rows.front().row());
}

void CCalibrationWindow::Changed()
{
    calibration_.fit.reset();
    if (calibration_.references.empty()) calibration_.conditions.reset();
    fileName_.clear();
}

void CCalibrationWindow::ShowTable(std::optional<std::size_t> select)
{
    const std::size_t read = calibration_.references.size();
    const int rows = static_cast<int>(read + toRead_.size());
    table_->blockSignals(true);
    table_->clearSelection();
    table_->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const CalibrationReference& r = RowReference(static_cast<std::size_t>(row));
        const bool isRead = static_cast<std::size_t>(row) < read;
        QString texts[std::size(kHeaders)];
        texts[Column(CalibrationColumn::Name)] = QString::fromStdString(r.name);
        texts[Column(CalibrationColumn::Known)] = KnownText(r);
        for (int c = 0; c < 4; ++c)
            texts[Column(CalibrationColumn::Red) + c] = isRead ? Number(r.mean[static_cast<std::size_t>(c)], 1)
                                                               : QStringLiteral("未測定");
        if (isRead && calibration_.fit)
            texts[Column(CalibrationColumn::Residual)] = Number(calibration_.fit->residuals[static_cast<std::size_t>(row)], 2);
        for (int c = 0; c < Column(CalibrationColumn::Count); ++c) {
            QTableWidgetItem* item = table_->item(row, c);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                item->setTextAlignment((c == Column(CalibrationColumn::Name) ? Qt::AlignLeft : Qt::AlignRight) |
                                       Qt::AlignVCenter);
                table_->setItem(row, c, item);
            }
            item->setText(texts[c]);
        }
    }
    table_->blockSignals(false);
    if (select && *select < static_cast<std::size_t>(rows)) table_->selectRow(static_cast<int>(*select));

    if (!calibration_.fit) {
        fitText_->setText(QStringLiteral("計算されていません。"));
    } else {
        QString text = QStringLiteral("ΔE00 平均 %1  最大 %2")
                           .arg(Number(calibration_.fit->meanResidual, 2), Number(calibration_.fit->maxResidual, 2));
        text += calibration_.fit->matrix.columns == 3
                    ? QStringLiteral(" (基準が%1個未満のため、Cを使わない3×3の行列です)").arg(static_cast<int>(kMinReferencesForClear))
                    : QStringLiteral(" (R, G, B, Cからの3×4の行列)");
        fitText_->setText(text);
    }
    ShowStatus();
}

void CCalibrationWindow::ShowStatus()
{
    QString text;
    if (measuring_) {
        text = QStringLiteral("測定中: %1 / %2").arg(measuring_->readings.Count()).arg(measuring_->readings.Wanted());
    } else {
        text = QStringLiteral("基準 %1個").arg(static_cast<int>(calibration_.references.size()));
        if (!toRead_.empty()) text += QStringLiteral(" (未測定 %1個)").arg(static_cast<int>(toRead_.size()));
        if (calibration_.conditions) text += QStringLiteral("  ") + ConditionsText(*calibration_.conditions);
        if (!fileName_.empty()) text += QStringLiteral("  ﾌｧｲﾙ: %1").arg(QString::fromStdString(fileName_));
    }
    status_->setText(text);
}

void CCalibrationWindow::OnKindChanged()
{
    const char* const* labels = kind_->currentIndex() == 1 ? kLightLabels : kSampleLabels;
    for (int i = 0; i < 3; ++i) {
        valueLabels_[i]->setText(QString::fromUtf8(labels[i]));
        values_[i]->setAccessibleName(QString::fromUtf8(labels[i]).chopped(1));
    }
}

void CCalibrationWindow::OnSelectionChanged()
{
    const auto row = SelectedRow();
    if (!row) return;
    const CalibrationReference& r = RowReference(*row);
    name_->setText(QString::fromStdString(r.name));
    kind_->setCurrentIndex(r.sourceXy ? 1 : 0);
    const double v[3] = {r.sourceXy ? r.sourceXy->x : r.known.X, r.sourceXy ? r.sourceXy->y : r.known.Y,
                         r.sourceXy ? r.sourceLux : r.known.Z};
    for (int i = 0; i < 3; ++i) values_[i]->setText(QString::fromStdString(FormatDouble(v[i])));
}

std::optional<CalibrationReference> CCalibrationWindow::Entered()
{
    const std::string name = name_->text().trimmed().toStdString();
    if (name.empty()) {
        Box("基準の名前がありません。");
        return std::nullopt;
    }
    double v[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto n = ParseNumber(values_[i]->text());
        if (!n) {
            Box("既知値 " + values_[i]->accessibleName().toStdString() + " が数ではありません。");
            values_[i]->setFocus();
            return std::nullopt;
        }
        v[i] = *n;
    }
    std::string why;
    auto ref = kind_->currentIndex() == 1 ? LightReference(name, {v[0], v[1]}, v[2], &why)
                                          : SampleReference(name, {v[0], v[1], v[2]}, &why);
    if (!ref) Box("既知値が色ではありません。\nthe reference " + why);
    return ref;
}

void CCalibrationWindow::OnMeasure()
{
    if (measuring_) {  // the button says 中止 meanwhile
        measuring_.reset();
        MeasuringEnded();
        return;
    }
    if (!session_.IsOpen()) {
        Box("ﾎﾞｰﾄﾞに接続されていません。");
        return;
    }
    if (const auto why = WhyNotKnown(session_.Conditions())) {
        Box("測定できません。測定条件が分かりません。\n" + *why);
        return;
    }
    const MeasuringConditions conditions = *session_.Conditions().Complete();
    if (const auto why = WhyNotAddable(calibration_, conditions)) {
        Box("基準にできません。測定条件が表の基準と違います。\n" + *why);
        return;
    }
    // A reference to be read that is selected is read as it stands; else the
    // entry fields give a new one.
    std::optional<std::size_t> toRead;
    std::optional<CalibrationReference> reference;
    if (const auto row = SelectedRow(); row && *row >= calibration_.references.size()) {
        toRead = *row - calibration_.references.size();
        reference = toRead_[*toRead];
    } else if (!(reference = Entered())) {
        return;
    }
    measuring_.emplace(Measuring{ReferenceReadings(samples_->value(), conditions), std::move(*reference), toRead});
    measure_->setText(QStringLiteral("中止(&M)"));
    for (QPushButton* b : others_) b->setEnabled(false);
    ShowStatus();
}

void CCalibrationWindow::MeasuringEnded()
{
    measure_->setText(QStringLiteral("測定(&M)"));
    for (QPushButton* b : others_) b->setEnabled(true);
    ShowStatus();
}

void CCalibrationWindow::OnReading(const ReadingRecord& record)
{
    if (!measuring_) return;
    measuring_->readings.Add(record, session_.Conditions());
    if (!measuring_->readings.Done()) {
        ShowStatus();
        return;
    }
    Measuring done = std::move(*measuring_);
    measuring_.reset();
    MeasuringEnded();
    if (const auto& refused = done.readings.Refused()) {
        BoxLater(done.readings.Saturated()
                     ? "基準にできません。測定値が飽和しています (LEDﾚﾍﾞﾙ、CAPまたはINTを下げてください)。\n" + *refused
                     : "基準にできません。測定中に測定条件が変わりました。\n" + *refused);
        return;
    }
    std::string reason;
    if (!AddReference(calibration_, done.readings.Read(std::move(done.reference)), done.readings.Conditions(),
                      &reason)) {
        BoxLater("基準にできません。測定条件が表の基準と違います。\n" + reason);
        return;
    }
    if (done.toRead) toRead_.erase(toRead_.begin() + static_cast<std::ptrdiff_t>(*done.toRead));
    Changed();
    ShowTable(calibration_.references.size() - 1);
}

void CCalibrationWindow::OnAdd()
{
    auto ref = Entered();
    if (!ref) return;
    toRead_.push_back(std::move(*ref));
    ShowTable(calibration_.references.size() + toRead_.size() - 1);
}

void CCalibrationWindow::OnChange()
{
    const auto row = SelectedRow();
    if (!row) {
        Box("変更する基準を選んでください。");
        return;
    }
    auto ref = Entered();
    if (!ref) return;
    const std::size_t read = calibration_.references.size();
    if (*row < read) {
        CalibrationReference& r = calibration_.references[*row];
        ref->mean = r.mean;
        ref->samples = r.samples;
        r = std::move(*ref);
        Changed();
    } else {
        toRead_[*row - read] = std::move(*ref);
    }
    ShowTable(*row);
}

void CCalibrationWindow::OnRemove()
{
    const auto row = SelectedRow();
    if (!row) {
        Box("削除する基準を選んでください。");
        return;
    }
    const std::size_t read = calibration_.references.size();
    if (*row < read) {
        calibration_.references.erase(calibration_.references.begin() + static_cast<std::ptrdiff_t>(*row));
        Changed();
    } else {
        toRead_.erase(toRead_.begin() + static_cast<std::ptrdiff_t>(*row - read));
    }
    ShowTable(*row > 0 ? *row - 1 : 0);
}

void CCalibrationWindow::OnImport()
{
    FileDialogRequest request{Handle(this), false, true, "基準をCSVから読込", "CSV (*.csv)", "csv"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::string reason;
    auto imported = LoadReferenceCsv(*path, &reason);
    if (imported && imported->conditions) {
        if (const auto why = WhyNotAddable(calibration_, *imported->conditions)) {
            reason = *path + ": line " + std::to_string(imported->conditionsLine) + ": " + *why;
            imported.reset();
        }
    }
    if (!imported) {
        Box("ﾌｧｲﾙ " + *path + " を読み込めません。基準は追加していません。\n" + reason);
        return;
    }
    bool anyRead = false;
    for (CalibrationReference& r : imported->references) {
        if (r.samples == 0) {
            toRead_.push_back(std::move(r));
        } else {
            AddReference(calibration_, std::move(r), *imported->conditions, nullptr);  // checked above
            anyRead = true;
        }
    }
    if (anyRead) Changed();
    ShowTable();
}

void CCalibrationWindow::OnFit()
{
    const CalibrationFit fit = Fit(calibration_);
    if (!fit.ok) {
        ShowTable();
        Box("校正を計算できません。\n" + fit.reason);
        return;
    }
    fileName_.clear();
    ShowTable(SelectedRow());
}

void CCalibrationWindow::OnSave()
{
    if (calibration_.references.empty()) {
        Box("保存する基準がありません (未測定の基準は保存されません)。");
        return;
    }
    FileDialogRequest request{Handle(this), true, true, "校正を保存", "校正 (*.json)", "json"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::string reason;
    if (!SaveCalibration(calibration_, *path, &reason)) {
        Box("ﾌｧｲﾙ " + *path + " に書き込めません。\n" + reason);
        return;
    }
    fileName_ = std::filesystem::path(*path).filename().string();
    ShowStatus();
}

void CCalibrationWindow::OnLoad()
{
    FileDialogRequest request{Handle(this), false, true, "校正を読込", "校正 (*.json)", "json"};
    const auto path = AskFileName(request);
    if (!path) return;
    std::string reason;
    auto loaded = LoadCalibration(*path, &reason);
    if (!loaded) {
        Box("ﾌｧｲﾙ " + *path + " は読めません。\n" + reason);
        return;
    }
    measuring_.reset();
    MeasuringEnded();
    calibration_ = std::move(*loaded);
    toRead_.clear();
    fileName_ = std::filesystem::path(*path).filename().string();
    ShowTable();
}

void CCalibrationWindow::OnUse()
{
    if (!calibration_.fit) {
        Box("校正が計算されていません。計算(C)してから使用してください。");
        return;
    }
    use_(calibration_, fileName_.empty() ? std::string("未保存の校正") : fileName_);
}

}  // namespace velk
