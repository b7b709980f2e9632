// The application: start-up as an ordinary program or as an automation
// server, and the main window's run.
#ifndef KARTOWNIK_UI_KARTOWNIK_APP_H_
#define KARTOWNIK_UI_KARTOWNIK_APP_H_

#include <QStringList>
#include <functional>

namespace kartownik {

class AutomationServer;
class CKartownikDlg;

class CKartownikApp {
 public:
  /// Runs once the main window and the automation server exist, just before
  /// the window opens: a host program (the tests' one) adds its own objects
  /// there. automated tells whether the program serves the automation object.
  using StartHook =
      std::function<void(CKartownikDlg& window, AutomationServer& server, bool automated)>;

  /// arguments as the program was started with, the program first.
  explicit CKartownikApp(QStringList arguments);

  /// Runs the program: an ordinary start refreshes the automation service's
  /// activation file, an automation start serves the automation object; then
  /// the main window runs until it ends. Returns false, always: the program
  /// ends when it returns.
  bool InitInstance(const StartHook& on_start = {});

  CKartownikDlg* m_pMainWnd = nullptr;  ///< the main window while it runs

 private:
  QStringList m_arguments;
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_KARTOWNIK_APP_H_
