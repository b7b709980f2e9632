// The window's system menu. On Windows the real one gets the About entry and
// its commands arrive as WM_SYSCOMMAND; elsewhere no window manager lets a
// program add to its menu, so the window shows a system menu of its own
// (Alt+Space, or a right click on its background).
#ifndef KARTOWNIK_UI_SYSTEM_MENU_H_
#define KARTOWNIK_UI_SYSTEM_MENU_H_

#include <QString>

class QWidget;

namespace kartownik {

/// True when the platform's own system menu carries the About entry.
bool HasNativeSystemMenu();

/// Appends a separator and the entry (command id) to the window's native
/// system menu; does nothing where there is none.
void AppendToNativeSystemMenu(QWidget* window, unsigned id, const QString& text);

/// When a native event is a system command, gives its number and returns true.
bool NativeSystemCommand(const void* message, unsigned* id, long* parameter);

}  // namespace kartownik

#endif  // KARTOWNIK_UI_SYSTEM_MENU_H_
