// The real system menu of a Windows window.
#include "ui/system_menu.h"

#include <QWidget>
#include <windows.h>

namespace kartownik {

bool HasNativeSystemMenu() { return true; }

void AppendToNativeSystemMenu(QWidget* window, unsigned id, const QString& text) {
  // FALSE yields the window's own modifiable copy of the menu, where TRUE would reset it to the
  // default; winId() creates the native window if there is none yet.
  HMENU menu = ::GetSystemMenu(reinterpret_cast<HWND>(window->winId()), FALSE);
  if (menu == nullptr || text.isEmpty()) return;
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, id, reinterpret_cast<const wchar_t*>(text.utf16()));
}

bool NativeSystemCommand(const void* message, unsigned* id, long* parameter) {
  const MSG* msg = static_cast<const MSG*>(message);
  // Both outputs stay untouched for other messages, so read them only after true.
  if (msg->message != WM_SYSCOMMAND) return false;
  *id = static_cast<unsigned>(msg->wParam);
  *parameter = static_cast<long>(msg->lParam);
  return true;
}

}  // namespace kartownik
