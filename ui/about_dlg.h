// The About box, opened from the system menu.
#ifndef KARTOWNIK_UI_ABOUT_DLG_H_
#define KARTOWNIK_UI_ABOUT_DLG_H_

#include <QDialog>

namespace kartownik {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  /// Runs the box until OK, Enter, Escape or its close box.
  int DoModal() { return exec(); }
};

/// The program's icon, 32 by 32 and 16 by 16.
QIcon ProgramIcon();

}  // namespace kartownik

#endif  // KARTOWNIK_UI_ABOUT_DLG_H_
