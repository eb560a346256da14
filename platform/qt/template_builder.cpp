// SPDX-License-Identifier: MIT
#include "platform/qt/template_builder.h"
#include "platform/qt/handles.h"

#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cstring>

#include "platform/application.h"
#include "platform/qt/chart_area.h"
#include "platform/qt/combo_box.h"
#include "platform/dialog.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/edit_control.h"
#include "platform/qt/group_box.h"
#include "platform/qt/list_box.h"
#include "platform/qt/list_view.h"
#include "platform/qt/progress_bar.h"
#include "platform/qt/push_button.h"
#include "platform/resources.h"
#include "platform/qt/static_control.h"
#include "platform/qt/trackbar.h"
#include "platform/qt/up_down.h"
#include "platform/qt/window_text.h"

namespace velk {

QRect ItemRect(const DialogItem& item)
{
    return QRect(DluToPixelsX(item.x), DluToPixelsY(item.y), DluToPixelsX(item.cx), DluToPixelsY(item.cy));
}

QFont TemplateFont(const DialogTemplate& t)
{
    QFont font;
    // The template's face first; on Linux the IPA P Gothic of fonts-ipafont-gothic,
    // then any Japanese sans-serif that fontconfig offers.
    font.setFamilies({FromUtf8(t.faceName), QStringLiteral("IPAPGothic"), QStringLiteral("IPAPゴシック"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
                      QStringLiteral("TakaoPGothic"), QStringLiteral("Droid Sans Japanese"),
                      QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(t.pointSize);
    return font;
}

namespace {

// A caption as a screen reader says it: without the mnemonic's "(&C)" or
// "&", and without a label's closing colon.
QString SpokenCaption(const char* text)
{
    QString caption = FromUtf8(text);
    caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    if (caption.endsWith(QLatin1Char(':')) || caption.endsWith(QChar(0xFF1A))) caption.chop(1);
    return caption.trimmed();
}

bool RowsOverlap(const QRect& a, const QRect& b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); }
bool ColumnsOverlap(const QRect& a, const QRect& b) { return a.left() <= b.right() && b.left() <= a.right(); }

}  // namespace

// Controls without a caption of their own are named by the fixed text that
// labels them on screen: an edit box or a drop-down list by the label to its
// left on the same row, a bar by the label above it, a report list by the
// nearer of the two, a trackbar by the group box that frames it, a chart area
// by the label whose mnemonic leads to it (the one before it in template
// order) or else the label above it. The value comes from the control itself.
void NameForAccessibility(const DialogTemplate& t, const std::vector<QWidget*>& widgets)
{
    const auto isLabel = [&t](std::size_t k) {
        const DialogItem& other = t.items[k];
        // A static with an id is a label when it carries a mnemonic (one that
        // a resizable window moves); else it shows a value.
        const bool mnemonic = (other.style & SS_NOPREFIX) == 0 && std::strchr(other.text, '&') != nullptr;
        return other.cls == ControlClass::Static && (other.id == kNoId || mnemonic) &&
               (other.style & SS_TYPEMASK) != SS_ICON && other.text[0] != '\0';
    };
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        const ControlClass cls = t.items[i].cls;
        if (cls == ControlClass::ChartArea && i > 0 && isLabel(i - 1) && (t.items[i - 1].style & SS_NOPREFIX) == 0 &&
            std::strchr(t.items[i - 1].text, '&') != nullptr) {
            widgets[i]->setAccessibleName(SpokenCaption(t.items[i - 1].text));
            continue;
        }
        if (cls != ControlClass::Edit && cls != ControlClass::ComboBox && cls != ControlClass::ProgressBar &&
            cls != ControlClass::Trackbar && cls != ControlClass::ListView && cls != ControlClass::ChartArea)
            continue;
        const QRect r = widgets[i]->geometry();
        const DialogItem* best = nullptr;
        int bestDistance = 0;
        for (std::size_t k = 0; k < widgets.size(); ++k) {
            const DialogItem& other = t.items[k];
            const QRect o = widgets[k]->geometry();
            const bool label = isLabel(k);
            const bool group = other.cls == ControlClass::Button && (other.style & BS_TYPEMASK) == BS_GROUPBOX;
            int distance = -1;
            const bool above = label && ColumnsOverlap(o, r) && o.bottom() <= r.top();
            const bool left = label && RowsOverlap(o, r) && o.left() < r.left();
            if (cls == ControlClass::Trackbar) {
                if (group && o.contains(r)) distance = o.width() * o.height();
            } else if (cls == ControlClass::ProgressBar || cls == ControlClass::ChartArea) {
                if (above) distance = r.top() - o.bottom();
            } else if (cls == ControlClass::ListView && above) {
                distance = r.top() - o.bottom();
            } else if (left) {
                distance = std::max(0, r.left() - o.right());
            }
            if (distance >= 0 && (best == nullptr || distance < bestDistance)) {
                best = &other;
                bestDistance = distance;
            }
        }
        if (best != nullptr) widgets[i]->setAccessibleName(SpokenCaption(best->text));
    }
}

BOOL CDialog::Build(bool modal)
{
    const DialogTemplate* t = LoadDialogTemplate(templateId_);
    if (t == nullptr || window_) return FALSE;
    ended_ = false;
    result_ = -1;

    QWidget* owner = parent_ != nullptr ? Widget(*parent_) : nullptr;
    if (owner == nullptr && modal && AfxGetApp() != nullptr && AfxGetApp()->m_pMainWnd != nullptr &&
        AfxGetApp()->m_pMainWnd != this)
        owner = Widget(*AfxGetApp()->m_pMainWnd);  // the framework makes the main window the owner
    window_ = std::make_unique<DialogWindow>(this, owner);
    QDialog* w = window_.get();
    m_hWnd = Handle(w);
    // A window without owner is an ordinary top-level window: as a dialog, X11
    // would make it transient for a hidden window, and task bars and Alt+Tab
    // may leave it out. With nothing to block, it needs no modality either.
    const bool resizable = (t->style & WS_THICKFRAME) != 0;
    Qt::WindowFlags flags = (owner != nullptr ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((t->style & WS_MINIMIZEBOX) != 0) flags |= Qt::WindowMinimizeButtonHint;
    if ((t->style & WS_MAXIMIZEBOX) != 0) flags |= Qt::WindowMaximizeButtonHint;
    if (!resizable) flags |= Qt::MSWindowsFixedSizeDialogHint;
    w->setWindowFlags(flags);
    if (modal && owner != nullptr) w->setWindowModality(Qt::WindowModal);
    w->setWindowTitle(FromUtf8(t->caption));
    w->setFont(TemplateFont(*t));
    const QSize size(DluToPixelsX(t->cx), DluToPixelsY(t->cy));
    if (resizable) {
        // The template's layout is the smallest the window can take.
        w->resize(size);
        w->setMinimumSize(size);
    } else {
        w->setFixedSize(size);
    }
    window_->SizeTold(SIZE_RESTORED, size);
    if ((t->style & WS_SYSMENU) != 0) systemMenu_ = std::make_unique<CMenu>(Handle(window_->MakeSystemMenu()));

    std::vector<QWidget*> widgets;
    widgets.reserve(t->items.size());
    for (std::size_t i = 0; i < t->items.size(); ++i) {
        const DialogItem& item = t->items[i];
        QRect rect = ItemRect(item);
        QWidget* widget = nullptr;
        switch (item.cls) {
        case ControlClass::Static: widget = MakeStaticControl(item, w, rect); break;
        case ControlClass::Button:
            widget = (item.style & BS_TYPEMASK) == BS_GROUPBOX ? MakeGroupBox(item, w) : MakePushButton(*this, item, w);
            break;
        case ControlClass::Edit: widget = MakeEditControl(item, w); break;
        case ControlClass::ComboBox: widget = MakeComboBox(*this, item.id, item.style, w, rect); break;
        case ControlClass::ListBox: widget = MakeListBox(*this, item.id, w); break;
        case ControlClass::UpDown: widget = MakeUpDown(w, i > 0 ? widgets[i - 1] : nullptr, rect); break;
        case ControlClass::Trackbar: widget = MakeTrackbar(*this, item.id, w); break;
        case ControlClass::ProgressBar: widget = MakeProgressBar(item.style, w); break;
        case ControlClass::ListView: widget = MakeListView(*this, item, w); break;
        case ControlClass::ChartArea: widget = new ChartArea(*this, item.id, w, rect.size()); break;
        }
        widget->setGeometry(rect);
        widget->setProperty(kIdProperty, item.id);
        if (item.cls != ControlClass::Static && item.cls != ControlClass::Edit &&
            !(item.cls == ControlClass::Button && (item.style & BS_TYPEMASK) == BS_GROUPBOX))
            widget->setProperty(kTextProperty, QByteArray(item.text));
        widget->setFocusPolicy((item.style & WS_TABSTOP) != 0 ? Qt::StrongFocus : Qt::NoFocus);
        if ((item.style & WS_DISABLED) != 0) widget->setEnabled(false);
        if ((item.style & WS_VISIBLE) == 0) widget->setVisible(false);
        widgets.push_back(widget);
        if (item.id != kNoId) {
            // A horizontally scrolling control reaches WM_HSCROLL's handler as a
            // scroll bar; a report list may be taken for the CListCtrl it is.
            std::unique_ptr<CWnd> wnd = item.cls == ControlClass::Trackbar   ? std::make_unique<CScrollBar>()
                                        : item.cls == ControlClass::ListView ? std::make_unique<CListCtrl>()
                                                                             : std::make_unique<CWnd>();
            wnd->Attach(Handle(widget));
            items_.push_back({item.id, std::move(wnd)});
        }
    }

    // The templates were laid out for a font whose Latin letters are narrower
    // than those of the Japanese fonts on Linux: a left-aligned label that does
    // not fit may use the free space up to the next control to its right.
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(widgets[i]);
        const DialogItem& item = t->items[i];
        if (label == nullptr || (item.style & SS_TYPEMASK) != SS_LEFT || label->isHidden()) continue;
        QRect r = label->geometry();
        const int need = label->fontMetrics().horizontalAdvance(label->text()) + 2;
        if (need <= r.width()) continue;
        int limit = w->width();
        for (QWidget* other : widgets) {
            if (other == label || other->isHidden() || qobject_cast<QGroupBox*>(other) != nullptr) continue;
            const QRect o = other->geometry();
            if (o.left() > r.left() && o.top() < r.bottom() && o.bottom() > r.top()) limit = std::min(limit, o.left() - 2);
        }
        r.setWidth(std::max(r.width(), std::min(need, limit - r.left())));
        label->setGeometry(r);
    }
    // A drop-down list whose entry does not fit may grow the same way.
    for (QWidget* widget : widgets) {
        auto* combo = dynamic_cast<ComboBox*>(widget);
        if (combo == nullptr) continue;
        const QRect r = combo->geometry();
        int limit = w->width() - DluToPixelsX(4);
        for (QWidget* other : widgets) {
            if (other == combo || other->isHidden() || qobject_cast<QGroupBox*>(other) != nullptr) continue;
            const QRect o = other->geometry();
            if (o.left() > r.left() && RowsOverlap(o, r)) limit = std::min(limit, o.left() - 2);
        }
        combo->SetRoomRight(limit);
    }
    // Their lines are taller too: a text label lower than its lines grows
    // downwards to their height.
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        auto* label = qobject_cast<QLabel*>(widgets[i]);
        const std::uint32_t type = t->items[i].style & SS_TYPEMASK;
        if (label == nullptr || (type != SS_LEFT && type != SS_CENTER) || label->text().isEmpty()) continue;
        const QFontMetrics fm = label->fontMetrics();
        const int need = fm.height() + static_cast<int>(label->text().count(QLatin1Char('\n'))) * fm.lineSpacing();
        if (label->height() < need) label->resize(label->width(), need);
    }

    // A static label's mnemonic moves the focus to the control after it.
    for (std::size_t i = 0; i + 1 < widgets.size(); ++i) {
        const DialogItem& item = t->items[i];
        auto* label = qobject_cast<QLabel*>(widgets[i]);
        if (label != nullptr && (item.style & SS_NOPREFIX) == 0 && std::strchr(item.text, '&') != nullptr)
            label->setBuddy(widgets[i + 1]);
    }
    // The first control in template order is on top; group boxes lie behind
    // every control, as they only frame them.
    for (QWidget* widget : widgets) widget->lower();
    for (QWidget* widget : widgets)
        if (dynamic_cast<GroupBox*>(widget) != nullptr) widget->lower();
    NameForAccessibility(*t, widgets);
    SettleStatics(w, widgets, *t);
    // Tab order: the template order among the tab stops.
    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        if ((t->items[i].style & WS_TABSTOP) == 0) continue;
        if (previous != nullptr) QWidget::setTabOrder(previous, widgets[i]);
        previous = widgets[i];
    }

    if (OnInitDialog() != FALSE) {
        for (std::size_t i = 0; i < widgets.size(); ++i)
            if ((t->items[i].style & WS_TABSTOP) != 0 && widgets[i]->isEnabled() &&
                !widgets[i]->isHidden()) {
                widgets[i]->setFocus(Qt::TabFocusReason);
                break;
            }
    }
    if (ended_) return TRUE;  // OnInitDialog ended it already

    // Centred over the owner, or on the screen.
    const QRect area = owner != nullptr ? owner->frameGeometry()
                       : (w->screen() != nullptr ? w->screen()->availableGeometry() : QRect());
    if (area.isValid()) w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    if ((t->style & WS_VISIBLE) != 0 || modal) w->show();
    return TRUE;
}

}  // namespace velk
