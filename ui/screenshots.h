// Pictures of the windows for the documentation and for checking the layout
// by eye: KARTOWNIK_SCREENSHOT_DIR=folder makes the program save the main
// window, the window after More, the settings dialog and the About box as
// PNG files there, and end.
#ifndef KARTOWNIK_UI_SCREENSHOTS_H_
#define KARTOWNIK_UI_SCREENSHOTS_H_

#include <QString>

namespace kartownik {

class CKartownikDlg;

/// Saves main.png, more.png, settings.png and about.png into folder; false
/// when one could not be saved.
bool TakeScreenshots(CKartownikDlg& window, const QString& folder);

}  // namespace kartownik

#endif  // KARTOWNIK_UI_SCREENSHOTS_H_
