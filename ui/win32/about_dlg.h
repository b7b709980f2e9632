// The About box, dialog 100: closed by its OK button, Enter, Escape or its
// close box; nothing is read from it.
#ifndef KARTOWNIK_UI_WIN32_ABOUT_DLG_H_
#define KARTOWNIK_UI_WIN32_ABOUT_DLG_H_

#include <windows.h>

namespace kartownik {

class CAboutDlg {
 public:
  /// Runs the box modally, owned by owner.
  INT_PTR DoModal(HWND owner);
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_WIN32_ABOUT_DLG_H_
