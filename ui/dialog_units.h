// The dialogs' font and dialog units: the settings dialog and the About box
// are laid out in dialog units, which scale with the font as the old dialog
// templates did (x: a quarter of the average character width, y: an eighth
// of the character height).
#ifndef KARTOWNIK_UI_DIALOG_UNITS_H_
#define KARTOWNIK_UI_DIALOG_UNITS_H_

#include <QFont>
#include <QRect>

namespace kartownik {

/// The small sans-serif font every window of the program uses (11 pixels).
QFont DialogFont();

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  /// A rectangle given in dialog units, in pixels.
  QRect ToPixels(int x, int y, int width, int height) const;
  int X(int units) const;
  int Y(int units) const;

 private:
  int m_baseX;
  int m_baseY;
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_DIALOG_UNITS_H_
