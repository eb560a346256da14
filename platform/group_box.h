// The group box (class "BUTTON", BS_GROUPBOX): a captioned frame around
// other controls.
#pragma once

#include <QGroupBox>
#include <QImage>
#include <QRect>

#include "platform/dialog_template.h"

namespace velk {

// A group box as the style draws it. Inside its frame the style lays one
// see-through colour over whatever is behind; a paint that lies wholly there
// (a static under the box that shows a new text) lays that colour itself,
// pixel for pixel the same, instead of having the style draw the whole box.
class GroupBox : public QGroupBox {
public:
    GroupBox(const QString& title, QWidget* parent);

    // Where the inside is that one colour (empty when it is not); for tests.
    QRect PlainInside();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Sample();

    bool sampled_ = false;
    QRect plain_;
    QImage inside_;  // 1 x 1, premultiplied: the colour laid over what is behind
};

QWidget* MakeGroupBox(const DialogItem& item, QWidget* parent);

}  // namespace velk
