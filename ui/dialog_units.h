// The dialogs' font and dialog units: the settings dialog and the About box
// are laid out in dialog units, x a quarter and y an eighth of the base unit
// of the 8-point face the layouts were made for (6 by 13 pixels). Faces on
// other systems run wider than that one, so the base units stay fixed rather
// than follow the face: the labels then keep room enough.
#ifndef KARTOWNIK_UI_DIALOG_UNITS_H_
#define KARTOWNIK_UI_DIALOG_UNITS_H_

#include <QFont>
#include <QRect>

namespace kartownik {

/// The small sans-serif font every window of the program uses (11 pixels).
QFont DialogFont();

class DialogUnits {
 public:
  DialogUnits() = default;
  /// A rectangle given in dialog units, in pixels.
  QRect ToPixels(int x, int y, int width, int height) const;
  int X(int units) const;
  int Y(int units) const;

 private:
  int m_baseX = 6;
  int m_baseY = 13;
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_DIALOG_UNITS_H_
