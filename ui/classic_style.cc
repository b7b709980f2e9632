/*
 * Paints plain group boxes and progress bars in the classic look and passes other controls to the
 * base style. Painting and layout of a group box both start from FrameRect and LabelRect, so the
 * frame, the gap in it and the places reported to the widget agree. One shared instance, made on
 * first use, is set by UseClassicStyle on a window and the children it has by then.
 */
#include "ui/classic_style.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

namespace kartownik {
namespace {

// The title starts this far from the box's left edge; the frame line is cut
// this much either side of it.
constexpr int kTitleIndent = 6;
constexpr int kTitleGap = 2;
// The etched frame's two lines.
constexpr int kFrameWidth = 2;

// A group box without a check box of its own: the only kind drawn here.
const QStyleOptionGroupBox* PlainGroupBox(const QStyleOptionComplex* option) {
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  return box != nullptr && !(box->subControls & QStyle::SC_GroupBoxCheckBox) ? box : nullptr;
}

// The top edge drops by half a text line, so that it runs through the middle of the title: 7
// pixels for a font 14 high.
QRect FrameRect(const QStyleOptionGroupBox& box) {
  return box.rect.adjusted(0, box.text.isEmpty() ? 0 : box.fontMetrics.height() / 2, 0, 0);
}

// A title 40 pixels wide in a box at 0 gets a label that starts at 6 and is 44 wide, its text
// starting at 8. The cut to the box keeps a long title inside it.
QRect LabelRect(const QStyleOptionGroupBox& box) {
  if (box.text.isEmpty()) return {};
  const QSize text = box.fontMetrics.size(Qt::TextShowMnemonic, box.text);
  const QRect label(box.rect.left() + kTitleIndent, box.rect.top(), text.width() + 2 * kTitleGap,
                    box.fontMetrics.height());
  return label.intersected(box.rect);
}

bool IsProgressBar(QStyle::ControlElement element) {
  return element == QStyle::CE_ProgressBar || element == QStyle::CE_ProgressBarGroove ||
         element == QStyle::CE_ProgressBarContents || element == QStyle::CE_ProgressBarLabel;
}

}  // namespace

ClassicStyle::ClassicStyle() = default;

ClassicStyle* ClassicStyle::Instance() {
  // The pointer turns null when the application deletes the style, so a later call makes a new
  // one.
  static QPointer<ClassicStyle> style;
  if (style.isNull()) {
    style = new ClassicStyle();
    style->setParent(QCoreApplication::instance());
  }
  return style.data();
}

void ClassicStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const {
  const QStyleOptionGroupBox* box = control == CC_GroupBox ? PlainGroupBox(option) : nullptr;
  if (box == nullptr) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const QRect frame = FrameRect(*box);
  const QRect label = LabelRect(*box);
  painter->save();
  // Leaving the label out of the clip breaks the frame lines there without painting over the
  // background.
  if (!label.isEmpty()) painter->setClipRegion(QRegion(box->rect).subtracted(QRegion(label)));
  // Etched: a light line one pixel right of and below a dark one.
  painter->setPen(box->palette.color(QPalette::Light));
  // drawRect covers one pixel more than the size it is given: in a frame 100 wide the light lines
  // fall at 1 and 99 and the dark ones at 0 and 98, all inside the frame.
  painter->drawRect(frame.adjusted(1, 1, -1, -1));
  painter->setPen(box->palette.color(QPalette::Dark));
  painter->drawRect(frame.adjusted(0, 0, -kFrameWidth, -kFrameWidth));
  painter->restore();
  if (!label.isEmpty()) {
    drawItemText(painter, label.adjusted(kTitleGap, 0, -kTitleGap, 0),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, box->palette,
                 (box->state & State_Enabled) != 0, box->text, QPalette::WindowText);
  }
}

QRect ClassicStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                   SubControl sub, const QWidget* widget) const {
  const QStyleOptionGroupBox* box = control == CC_GroupBox ? PlainGroupBox(option) : nullptr;
  if (box == nullptr) return QProxyStyle::subControlRect(control, option, sub, widget);
  switch (sub) {
    case SC_GroupBoxFrame:
      return FrameRect(*box);
    case SC_GroupBoxLabel:
      return LabelRect(*box);
    case SC_GroupBoxContents:
      // A box of 100 by 80 with a font 14 high leaves contents of 94 by 63 at (3, 14).
      return box->rect.adjusted(kFrameWidth + 1, qMax(box->fontMetrics.height(), kFrameWidth + 1),
                                -kFrameWidth - 1, -kFrameWidth - 1);
    default:
      return {};
  }
}

// A disabled bar is drawn as an enabled one, in the active colours.
void ClassicStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
  const auto* bar =
      IsProgressBar(element) ? qstyleoption_cast<const QStyleOptionProgressBar*>(option) : nullptr;
  if (bar == nullptr ||
      ((bar->state & State_Enabled) && bar->palette.currentColorGroup() == QPalette::Active)) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  QStyleOptionProgressBar shown(*bar);
  shown.state |= State_Enabled;
  shown.palette.setCurrentColorGroup(QPalette::Active);
  QProxyStyle::drawControl(element, &shown, painter, widget);
}

void UseClassicStyle(QWidget* window) {
  ClassicStyle* style = ClassicStyle::Instance();
  // A style set on a widget does not reach its children, hence the loop.
  window->setStyle(style);
  for (QWidget* child : window->findChildren<QWidget*>()) child->setStyle(style);
}

}  // namespace kartownik
