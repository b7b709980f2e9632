// Systems without a native system menu to add to.
#include "ui/system_menu.h"

namespace kartownik {

bool HasNativeSystemMenu() { return false; }

void AppendToNativeSystemMenu(QWidget*, unsigned, const QString&) {}

bool NativeSystemCommand(const void*, unsigned*, long*) { return false; }

}  // namespace kartownik
