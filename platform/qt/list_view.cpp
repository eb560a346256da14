// SPDX-License-Identifier: MIT
#include "platform/qt/list_view.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/dialog.h"
#include "platform/qt/handles.h"
#include "platform/qt/window_text.h"

namespace velk {

// The rows' texts by column; a row holds texts only as far as one was set.
class ReportModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole) return Text(index.row(), index.column());
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Alignment(index.column()));
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
        if (role == Qt::DisplayRole) return columns_[static_cast<std::size_t>(section)].heading;
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Alignment(section));
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    int InsertColumn(int col, const QString& heading, int format)
    {
        col = std::min(col, columnCount());
        beginInsertColumns({}, col, col);
        columns_.insert(columns_.begin() + col, {heading, format});
        // The texts of the columns from here on move along with them.
        for (auto& row : rows_)
            if (static_cast<int>(row.size()) > col) row.insert(row.begin() + col, QString());
        endInsertColumns();
        return col;
    }

    int InsertRow(int row, const QString& text)
    {
        row = std::min(row, rowCount());
        beginInsertRows({}, row, row);
        rows_.insert(rows_.begin() + row, std::vector<QString>{text});
        endInsertRows();
        return row;
    }

    void SetText(int row, int col, const QString& text)
    {
        auto& texts = rows_[static_cast<std::size_t>(row)];
        if (static_cast<int>(texts.size()) <= col) texts.resize(static_cast<std::size_t>(col) + 1);
        texts[static_cast<std::size_t>(col)] = text;
        const QModelIndex at = index(row, col);
        Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
    }

    QString Text(int row, int col) const
    {
        if (row < 0 || row >= rowCount() || col < 0) return {};
        const auto& texts = rows_[static_cast<std::size_t>(row)];
        return col < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(col)] : QString();
    }

    void RemoveRow(int row)
    {
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }

    void RemoveAllRows()
    {
        beginResetModel();
        rows_.clear();
        endResetModel();
    }

    QString Heading(int col) const { return columns_[static_cast<std::size_t>(col)].heading; }

private:
    // The first column is left-aligned whatever its format, as on the platform.
    Qt::Alignment Alignment(int col) const
    {
        const bool right = col > 0 && columns_[static_cast<std::size_t>(col)].format == LVCFMT_RIGHT;
        return (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }

    struct Column {
        QString heading;
        int format;
    };
    std::vector<Column> columns_;
    std::vector<std::vector<QString>> rows_;
};

namespace {

// Cells are drawn without a focus frame of their own (the view frames the
// focused row whole), and without their selection while the list has no
// focus unless it shows it always.
class ReportDelegate : public QStyledItemDelegate {
public:
    explicit ReportDelegate(ListView* view) : QStyledItemDelegate(view), view_(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
        if (!view_->ShowsSelectionWithoutFocus() && !view_->hasFocus()) option->state &= ~QStyle::State_Selected;
    }

private:
    ListView* view_;
};

}  // namespace

class ListView::Hold {
public:
    explicit Hold(ListView& view) : view_(view) { ++view_.holds_; }
    ~Hold()
    {
        if (--view_.holds_ == 0) view_.Sync();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    ListView& view_;
};

class ListView::Quiet {
public:
    explicit Quiet(ListView& view) : view_(view) { ++view_.holds_; }
    ~Quiet()
    {
        --view_.holds_;
        view_.told_ = view_.Take();
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    ListView& view_;
};

ListView::ListView(std::uint32_t style, QWidget* parent)
    : QTableView(parent), model_(new ReportModel(this)), style_(style)
{
    setModel(model_);
    setItemDelegate(new ReportDelegate(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode((style & LVS_SINGLESEL) != 0 ? SingleSelection : ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setTabKeyNavigation(false);  // Tab moves on to the dialog's next control
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(ScrollPerPixel);
    if ((style & WS_BORDER) == 0) setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    QHeaderView* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable((style & LVS_NOSORTHEADER) == 0);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Interactive);
    FitRowHeight();
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Sync(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { Sync(); });
}

void ListView::FitRowHeight()
{
    QHeaderView* rows = verticalHeader();
    rows->setMinimumSectionSize(0);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 1);
}

void ListView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitRowHeight();
}

UINT ListView::RowStates::Of(int row) const
{
    UINT state = std::binary_search(selected.begin(), selected.end(), row) ? LVIS_SELECTED : 0u;
    if (row == focused) state |= LVIS_FOCUSED;
    return state;
}

ListView::RowStates ListView::Take() const
{
    RowStates states;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) states.selected.push_back(row);
    std::sort(states.selected.begin(), states.selected.end());
    states.selected.erase(std::unique(states.selected.begin(), states.selected.end()), states.selected.end());
    const QModelIndex current = currentIndex();
    states.focused = current.isValid() ? current.row() : -1;
    return states;
}

void ListView::Sync()
{
    if (holds_ > 0) return;
    const RowStates now = Take();
    std::vector<int> rows = told_.selected;
    rows.insert(rows.end(), now.selected.begin(), now.selected.end());
    for (const int focused : {told_.focused, now.focused})
        if (focused >= 0) rows.push_back(focused);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    std::vector<NMLISTVIEW> changes;
    for (const int row : rows) {
        NMLISTVIEW change;
        change.hdr.code = LVN_ITEMCHANGED;
        change.iItem = row;
        change.uOldState = told_.Of(row);
        change.uNewState = now.Of(row);
        change.uChanged = LVIF_STATE;
        if (change.uOldState != change.uNewState) changes.push_back(change);
    }
    std::stable_partition(changes.begin(), changes.end(),
                          [](const NMLISTVIEW& c) { return (c.uOldState & ~c.uNewState) != 0; });
    told_ = now;
    if (!notify_) return;
    for (NMLISTVIEW& change : changes) notify_(change.hdr);
}

void ListView::Tell(int row, UINT oldState, UINT newState, UINT changed)
{
    if (!notify_) return;
    NMLISTVIEW change;
    change.hdr.code = LVN_ITEMCHANGED;
    change.iItem = row;
    change.uOldState = oldState;
    change.uNewState = newState;
    change.uChanged = changed;
    notify_(change.hdr);
}

int ListView::InsertColumn(int col, const QString& heading, int format, int width)
{
    if (col < 0) return -1;
    const Quiet quiet(*this);
    col = model_->InsertColumn(col, heading, format);
    horizontalHeader()->resizeSection(col, width >= 0 ? width : horizontalHeader()->sectionSizeHint(col));
    return col;
}

bool ListView::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= ColumnCount()) return false;
    QHeaderView* header = horizontalHeader();
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        int fit = std::max(0, sizeHintForColumn(col));
        if (width == LVSCW_AUTOSIZE_USEHEADER) {
            fit = std::max(fit, header->sectionSizeHint(col));
            if (col == ColumnCount() - 1) fit = std::max(fit, viewport()->width() - header->sectionViewportPosition(col));
        }
        width = fit;
    }
    if (width < 0) return false;
    header->resizeSection(col, width);
    return true;
}

int ListView::ColumnWidth(int col) const { return col >= 0 && col < ColumnCount() ? columnWidth(col) : 0; }

int ListView::ColumnCount() const { return model_->columnCount(); }

QString ListView::Heading(int col) const { return col >= 0 && col < ColumnCount() ? model_->Heading(col) : QString(); }

int ListView::InsertRow(int row, const QString& text)
{
    if (row < 0) return -1;
    const Quiet quiet(*this);
    return model_->InsertRow(row, text);
}

bool ListView::SetText(int row, int sub, const QString& text)
{
    if (row < 0 || row >= RowCount() || sub < 0 || sub >= ColumnCount()) return false;
    if (model_->Text(row, sub) == text) return true;
    model_->SetText(row, sub, text);
    // The first column's text is the item's own: a change of it is told, as
    // the platform tells it.
    if (sub == 0) Tell(row, 0, 0, LVIF_TEXT);
    return true;
}

QString ListView::Text(int row, int sub) const { return sub < ColumnCount() ? model_->Text(row, sub) : QString(); }

bool ListView::DeleteRow(int row)
{
    if (row < 0 || row >= RowCount()) return false;
    // A row that goes with a state is told losing it while it is still
    // there, as on the platform; the focus that passes on to the next row
    // is not told.
    if (const UINT state = told_.Of(row); state != 0 && holds_ == 0) {
        told_.selected.erase(std::remove(told_.selected.begin(), told_.selected.end(), row), told_.selected.end());
        if (told_.focused == row) told_.focused = -1;
        Tell(row, state, 0, LVIF_STATE);
    }
    if (row >= RowCount()) return true;  // its handler took rows away already
    // The view would select the row that takes the focus; the platform
    // selects none.
    const Quiet quiet(*this);
    QItemSelectionModel* selection = selectionModel();
    const bool focused = currentIndex().isValid() && currentIndex().row() == row;
    if (focused) selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    selection->select(model_->index(row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    model_->RemoveRow(row);
    if (focused && RowCount() > 0)
        selection->setCurrentIndex(model_->index(std::min(row, RowCount() - 1), 0), QItemSelectionModel::NoUpdate);
    return true;
}

void ListView::DeleteAllRows()
{
    const Quiet quiet(*this);
    model_->RemoveAllRows();
}

int ListView::RowCount() const { return model_->rowCount(); }

int ListView::NextRow(int start, int flags) const
{
    const UINT needed = ((flags & LVNI_SELECTED) != 0 ? LVIS_SELECTED : 0u) | ((flags & LVNI_FOCUSED) != 0 ? LVIS_FOCUSED : 0u);
    const RowStates states = Take();
    for (int row = std::max(0, start + 1); row < RowCount(); ++row)
        if ((states.Of(row) & needed) == needed) return row;
    return -1;
}

bool ListView::SetState(int row, UINT state, UINT mask)
{
    if (row < -1 || row >= RowCount()) return false;
    const Hold hold(*this);
    QItemSelectionModel* selection = selectionModel();
    if ((mask & LVIS_SELECTED) != 0) {
        const bool on = (state & LVIS_SELECTED) != 0;
        if (row == -1) {
            if (!on) selection->clearSelection();
            else if (selectionMode() != SingleSelection) selectAll();
        } else {
            using F = QItemSelectionModel;
            const F::SelectionFlags how = on ? (selectionMode() == SingleSelection ? F::ClearAndSelect : F::Select) : F::Deselect;
            selection->select(model_->index(row, 0), how | F::Rows);
        }
    }
    if ((mask & LVIS_FOCUSED) != 0) {
        const bool on = (state & LVIS_FOCUSED) != 0;
        if (on && row >= 0) selection->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
        else if (!on && (row == -1 || currentIndex().row() == row))
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    return true;
}

UINT ListView::State(int row, UINT mask) const
{
    if (row < 0 || row >= RowCount()) return 0;
    UINT state = selectionModel()->isRowSelected(row) ? LVIS_SELECTED : 0u;
    if (currentIndex().isValid() && currentIndex().row() == row) state |= LVIS_FOCUSED;
    return state & mask;
}

bool ListView::EnsureRowVisible(int row, bool partialOK)
{
    if (row < 0 || row >= RowCount()) return false;
    executeDelayedItemsLayout();  // the scroll range, after rows just put in
    const int top = rowViewportPosition(row);
    const int bottom = top + rowHeight(row);
    const int height = viewport()->height();
    const bool whole = top >= 0 && bottom <= height;
    const bool part = top < height && bottom > 0;
    if (whole || (partialOK && part)) return true;
    // The column at the left edge: the list scrolls up or down only.
    scrollTo(model_->index(row, std::max(0, columnAt(0))), EnsureVisible);
    return true;
}

std::uint32_t ListView::SetExtendedStyle(std::uint32_t styles)
{
    const std::uint32_t before = extendedStyle_;
    extendedStyle_ = styles;
    setShowGrid((styles & LVS_EX_GRIDLINES) != 0);
    return before;
}

QRect ListView::RowRect(int row) const
{
    if (row < 0 || row >= RowCount()) return {};
    const QRect inViewport(-horizontalHeader()->offset(), rowViewportPosition(row), horizontalHeader()->length(),
                           rowHeight(row));
    return inViewport.translated(viewport()->geometry().topLeft());
}

QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/)
{
    const int rows = RowCount();
    if (rows == 0 || ColumnCount() == 0) return {};
    const QModelIndex current = currentIndex();
    const int at = current.isValid() ? current.row() : -1;
    const int page = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) - 1);
    int row = 0;
    switch (action) {
    case MoveUp: row = std::max(0, at - 1); break;
    case MoveDown: row = at < 0 ? 0 : std::min(rows - 1, at + 1); break;
    case MovePageUp: row = std::max(0, at - page); break;
    case MovePageDown: row = std::min(rows - 1, std::max(0, at + page)); break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    case MoveLeft:
    case MoveRight:
        horizontalScrollBar()->triggerAction(action == MoveLeft ? QAbstractSlider::SliderSingleStepSub
                                                                : QAbstractSlider::SliderSingleStepAdd);
        return current;
    default:
        // Tab belongs to the dialog, and the focus alone makes no row the focused one.
        return {};
    }
    return model_->index(row, 0);
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    const Hold hold(*this);
    QTableView::mousePressEvent(event);
}

void ListView::mouseMoveEvent(QMouseEvent* event)
{
    const Hold hold(*this);
    QTableView::mouseMoveEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent* event)
{
    const Hold hold(*this);
    QTableView::mouseReleaseEvent(event);
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    const Hold hold(*this);
    QTableView::keyPressEvent(event);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    {
        const Hold hold(*this);
        QTableView::mouseDoubleClickEvent(event);
    }
    if (event->button() != Qt::LeftButton || !notify_) return;
    const QModelIndex at = indexAt(event->position().toPoint());
    NMITEMACTIVATE activate;
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = at.isValid() ? at.row() : -1;
    activate.iSubItem = at.isValid() ? at.column() : 0;
    notify_(activate.hdr);
}

void ListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    viewport()->update();  // the focus frame spans the row
}

void ListView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid()) return;
    QPainter painter(viewport());
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = RowRect(current.row()).translated(-viewport()->geometry().topLeft());
    frame.backgroundColor = palette().color(selectionModel()->isRowSelected(current.row()) ? QPalette::Highlight : QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

QWidget* MakeListView(CDialog& dialog, const DialogItem& item, QWidget* parent)
{
    auto* view = new ListView(item.style, parent);
    const int id = item.id;
    view->SetNotify([&dialog, id, view](NMHDR& header) {
        header.hwndFrom = Handle(view);
        header.idFrom = static_cast<UINT_PTR>(id);
        Message msg;
        msg.message = WM_NOTIFY;
        msg.code = header.code;
        msg.id = id;
        msg.lParam = reinterpret_cast<LPARAM>(&header);
        msg.header = &header;
        dialog.SendWindowMessage(msg);
    });
    return view;
}

// ---- CListCtrl on the view

namespace {

ListView* View(const CWnd& list) { return dynamic_cast<ListView*>(Widget(list)); }

}  // namespace

int CListCtrl::InsertColumn(int col, const char* heading, int format, int width)
{
    ListView* view = View(*this);
    return view != nullptr ? view->InsertColumn(col, FromUtf8(heading), format, width) : -1;
}

BOOL CListCtrl::SetColumnWidth(int col, int width)
{
    ListView* view = View(*this);
    return view != nullptr && view->SetColumnWidth(col, width) ? TRUE : FALSE;
}

int CListCtrl::GetColumnWidth(int col) const
{
    const ListView* view = View(*this);
    return view != nullptr ? view->ColumnWidth(col) : 0;
}

int CListCtrl::GetColumnCount() const
{
    const ListView* view = View(*this);
    return view != nullptr ? view->ColumnCount() : 0;
}

std::string CListCtrl::GetColumnHeading(int col) const
{
    const ListView* view = View(*this);
    return view != nullptr ? view->Heading(col).toStdString() : std::string();
}

int CListCtrl::InsertItem(int row, const char* text)
{
    ListView* view = View(*this);
    return view != nullptr ? view->InsertRow(row, FromUtf8(text)) : -1;
}

BOOL CListCtrl::SetItemText(int row, int sub, const char* text)
{
    ListView* view = View(*this);
    return view != nullptr && view->SetText(row, sub, FromUtf8(text)) ? TRUE : FALSE;
}

std::string CListCtrl::GetItemText(int row, int sub) const
{
    const ListView* view = View(*this);
    return view != nullptr ? view->Text(row, sub).toStdString() : std::string();
}

BOOL CListCtrl::DeleteItem(int row)
{
    ListView* view = View(*this);
    return view != nullptr && view->DeleteRow(row) ? TRUE : FALSE;
}

BOOL CListCtrl::DeleteAllItems()
{
    ListView* view = View(*this);
    if (view == nullptr) return FALSE;
    view->DeleteAllRows();
    return TRUE;
}

int CListCtrl::GetItemCount() const
{
    const ListView* view = View(*this);
    return view != nullptr ? view->RowCount() : 0;
}

int CListCtrl::GetNextItem(int start, int flags) const
{
    const ListView* view = View(*this);
    return view != nullptr ? view->NextRow(start, flags) : -1;
}

BOOL CListCtrl::SetItemState(int row, UINT state, UINT mask)
{
    ListView* view = View(*this);
    return view != nullptr && view->SetState(row, state, mask) ? TRUE : FALSE;
}

UINT CListCtrl::GetItemState(int row, UINT mask) const
{
    const ListView* view = View(*this);
    return view != nullptr ? view->State(row, mask) : 0;
}

BOOL CListCtrl::EnsureVisible(int row, BOOL partialOK)
{
    ListView* view = View(*this);
    return view != nullptr && view->EnsureRowVisible(row, partialOK != FALSE) ? TRUE : FALSE;
}

std::uint32_t CListCtrl::SetExtendedStyle(std::uint32_t styles)
{
    ListView* view = View(*this);
    return view != nullptr ? view->SetExtendedStyle(styles) : 0;
}

std::uint32_t CListCtrl::GetExtendedStyle() const
{
    const ListView* view = View(*this);
    return view != nullptr ? view->ExtendedStyle() : 0;
}

BOOL CListCtrl::GetItemRect(int row, CRect* rect, UINT code) const
{
    const ListView* view = View(*this);
    if (view == nullptr || rect == nullptr || code != LVIR_BOUNDS || row < 0 || row >= view->RowCount()) return FALSE;
    // In client coordinates, which begin inside the frame (GetClientRect).
    const QRect r = view->RowRect(row).translated(-view->contentsRect().topLeft());
    *rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

}  // namespace velk
