#include "ui/dialog_units.h"

#include <QApplication>
#include <QStringList>

namespace kartownik {

// A narrow face where there is one: the labels were measured for a narrow
// 8-point font and must fit their fixed rectangles.
QFont DialogFont() {
  QFont font = QApplication::font();
  QStringList families = {QStringLiteral("Microsoft Sans Serif"),
                          QStringLiteral("DejaVu Sans Condensed"),
                          QStringLiteral("Liberation Sans Narrow")};
  families += font.families();
  font.setFamilies(families);
  font.setPixelSize(11);
  return font;
}

int DialogUnits::X(int units) const { return units * m_baseX / 4; }
int DialogUnits::Y(int units) const { return units * m_baseY / 8; }

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
  return QRect(X(x), Y(y), X(width), Y(height));
}

}  // namespace kartownik
