// SPDX-License-Identifier: MIT
// How a window template is turned into widgets (CDialog::Build in
// template_builder.cpp): the font, the rectangles, each control by its kind,
// the z-order, the tab order and the mnemonics' buddies.
#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

#include <vector>

#include "platform/dialog_template.h"

namespace velk {

// The font the template's controls are drawn with.
QFont TemplateFont(const DialogTemplate& t);
// The item's rectangle in pixels, before a control kind adjusts it.
QRect ItemRect(const DialogItem& item);
// Accessible names for the controls that have no caption of their own;
// `widgets` in template order.
void NameForAccessibility(const DialogTemplate& t, const std::vector<QWidget*>& widgets);

}  // namespace velk
