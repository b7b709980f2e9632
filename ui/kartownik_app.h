// The application: start-up as an ordinary program or as an automation
// server, and the main window's run.
#ifndef KARTOWNIK_UI_KARTOWNIK_APP_H_
#define KARTOWNIK_UI_KARTOWNIK_APP_H_

#include <QStringList>

namespace kartownik {

class CKartownikDlg;

class CKartownikApp {
 public:
  /// arguments as the program was started with, the program first.
  explicit CKartownikApp(QStringList arguments);

  /// Runs the program: an ordinary start refreshes the automation service's
  /// activation file, an automation start serves the automation object; then
  /// the main window runs until it ends. Returns false, always: the program
  /// ends when it returns.
  bool InitInstance();

  CKartownikDlg* m_pMainWnd = nullptr;  ///< the main window while it runs

 private:
  QStringList m_arguments;
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_KARTOWNIK_APP_H_
