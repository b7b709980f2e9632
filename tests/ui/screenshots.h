// Pictures of the windows for the documentation and for checking the look by
// eye, taken by the test host: the main window with a list and a template
// (main.png), the window after More with two options ticked (more.png), the
// window in the middle of a conversion (run.png), the settings dialog
// (settings.png) and the About box (about.png).
#ifndef KARTOWNIK_TESTS_UI_SCREENSHOTS_H_
#define KARTOWNIK_TESTS_UI_SCREENSHOTS_H_

#include <QString>

namespace kartownik {

/// Saves the pictures into folder; false when one could not be taken.
bool TakeScreenshots(const QString& folder);

}  // namespace kartownik

#endif  // KARTOWNIK_TESTS_UI_SCREENSHOTS_H_
