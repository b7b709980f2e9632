// The main window's fixed layout, which both windows (the Qt one and the
// Windows one) apply: each control's rectangle in pixels of the client
// area, in the order in which the controls are moved, and the window's own
// size. The extended options group lies below the bottom edge of the short
// window; only the taller window shows it.
#ifndef KARTOWNIK_UI_MAIN_LAYOUT_H_
#define KARTOWNIK_UI_MAIN_LAYOUT_H_

#include <array>

#include "core/control_ids.h"

namespace kartownik {

struct ControlPlace {
  int id;
  int x, y, width, height;
};

/// The controls' rectangles, in the order they are placed.
inline constexpr std::array<ControlPlace, 29> kMainLayout = {{
    {IDC_FILES_GROUP, 2, 5, 620, 250},
    {IDC_ADD_FILES, 507, 15, 110, 30},
    {IDC_SELECT_ALL, 507, 60, 110, 20},
    {IDC_CLEAR_LIST, 507, 85, 110, 20},
    {IDC_INVERT_SELECTION, 507, 120, 110, 20},
    {IDC_REMOVE_SELECTED, 507, 145, 110, 20},
    {IDC_SAVE_LIST, 507, 175, 110, 20},
    {IDC_CONVERT, 507, 217, 110, 30},
    {IDC_FILE_PROGRESS, 619, 10, 7, 310},
    {IDC_LIST_PROGRESS, 627, 10, 7, 310},
    {IDC_FILE_LIST, 7, 17, 495, 230},
    {IDC_SETTINGS, 507, 265, 110, 20},
    {IDC_MORE, 507, 300, 110, 20},
    {IDC_TEMPLATE_GROUP, 2, 255, 500, 65},
    {IDC_LOAD_TEMPLATE, 7, 272, 100, 20},
    {IDC_TEMPLATE_NAME, 7, 292, 100, 20},
    {IDC_TEMPLATE_DESCRIPTION, 112, 265, 385, 50},
    {IDC_EXTRA_GROUP, 2, 320, 630, 132},
    {IDC_SAVE_OPTIONS, 7, 335, 310, 20},
    {IDC_OPT_ISO2, 7, 362, 310, 20},
    {IDC_OPT_ISO1, 7, 384, 310, 20},
    {IDC_OPT_EMAIL, 7, 406, 310, 20},
    {IDC_OPT_NBSP, 7, 428, 310, 20},
    {IDC_OPT_REPLACE_FILE, 317, 428, 170, 20},
    {IDC_REPLACE_FILE, 487, 428, 140, 20},
    {IDC_OPT_UTF8, 317, 340, 310, 20},
    {IDC_RESERVED3, 317, 362, 310, 20},
    {IDC_RESERVED2, 317, 384, 310, 20},
    {IDC_RESERVED4, 317, 406, 310, 20},
}};

/// The window's size with its frame, placed at the screen's top left corner:
/// the short window, and its height after More.
inline constexpr int kWindowWidth = 640;
inline constexpr int kWindowHeight = 347;
inline constexpr int kWindowHeightMore = 480;

}  // namespace kartownik

#endif  // KARTOWNIK_UI_MAIN_LAYOUT_H_
