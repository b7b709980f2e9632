// The look of the classic Windows dialog over whatever style the desktop
// gives: a group box's title sits on its frame line, which is etched and
// starts half a text line below the box's top; a progress bar draws its fill
// in the highlight colour whether it is enabled or not. Everything else is
// the base style's.
#ifndef KARTOWNIK_UI_CLASSIC_STYLE_H_
#define KARTOWNIK_UI_CLASSIC_STYLE_H_

#include <QProxyStyle>

class QWidget;

namespace kartownik {

class ClassicStyle : public QProxyStyle {
  Q_OBJECT

 public:
  /// Over the application's style.
  ClassicStyle();

  /// The one instance, owned by the application.
  static ClassicStyle* Instance();

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};

/// Gives window and every widget in it the classic style.
void UseClassicStyle(QWidget* window);

}  // namespace kartownik

#endif  // KARTOWNIK_UI_CLASSIC_STYLE_H_
