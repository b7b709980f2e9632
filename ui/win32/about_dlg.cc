/*
 * Runs a modal box from a dialog template in the program's resources; DoModal returns the id
 * AboutProc gives to EndDialog.
 */
#include "ui/win32/about_dlg.h"

#include "res/resource.h"

namespace kartownik {
namespace {

INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wparam, LPARAM /*lparam*/) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      // The dialog manager sends IDCANCEL for Escape even when the template has no such button.
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(window, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      ::EndDialog(window, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

INT_PTR CAboutDlg::DoModal(HWND owner) {
  return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), owner,
                           AboutProc, 0);
}

}  // namespace kartownik
