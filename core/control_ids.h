// Numbers of the main window's controls, by which the window operations
// address them, and of the settings dialog's.
#ifndef KARTOWNIK_CORE_CONTROL_IDS_H_
#define KARTOWNIK_CORE_CONTROL_IDS_H_

namespace kartownik {

inline constexpr int IDC_LOAD_TEMPLATE = 1005;
inline constexpr int IDC_CONVERT = 1006;
inline constexpr int IDC_FILE_LIST = 1008;
inline constexpr int IDC_ADD_FILES = 1009;
inline constexpr int IDC_REMOVE_SELECTED = 1010;
inline constexpr int IDC_TEMPLATE_NAME = 1011;
inline constexpr int IDC_TEMPLATE_DESCRIPTION = 1012;
inline constexpr int IDC_CLEAR_LIST = 1013;
inline constexpr int IDC_SELECT_ALL = 1014;
inline constexpr int IDC_INVERT_SELECTION = 1015;
inline constexpr int IDC_SAVE_LIST = 1016;
// The settings dialog below uses 1021 again, for IDC_DATE_NEWER. The two belong to different
// windows and an id needs to be unique only within its own, so read a number together with its
// window.
inline constexpr int IDC_SETTINGS = 1021;
// ConvertList gives this bar a range of 1, for the list as a whole, and IDC_FILE_PROGRESS a range
// of one step per entry.
inline constexpr int IDC_LIST_PROGRESS = 1027;
inline constexpr int IDC_FILE_PROGRESS = 1028;
inline constexpr int IDC_MORE = 1030;
inline constexpr int IDC_SAVE_OPTIONS = 1031;
inline constexpr int IDC_OPT_ISO2 = 1032;
inline constexpr int IDC_OPT_ISO1 = 1033;
inline constexpr int IDC_OPT_REPLACE_FILE = 1034;
inline constexpr int IDC_REPLACE_FILE = 1035;
inline constexpr int IDC_OPT_NBSP = 1036;
inline constexpr int IDC_OPT_EMAIL = 1037;
inline constexpr int IDC_OPT_UTF8 = 1038;
inline constexpr int IDC_RESERVED2 = 1039;
inline constexpr int IDC_RESERVED3 = 1040;
inline constexpr int IDC_RESERVED4 = 1041;
inline constexpr int IDC_FILES_GROUP = 1042;
inline constexpr int IDC_TEMPLATE_GROUP = 1043;
inline constexpr int IDC_EXTRA_GROUP = 1045;

// The settings dialog.
inline constexpr int kIdOk = 1;
// 1 and 2 are the values Windows gives IDOK and IDCANCEL, which its dialogs also send for Enter
// and Esc.
inline constexpr int kIdCancel = 2;
inline constexpr int IDC_FILTER_LISTS = 1018;
inline constexpr int IDC_FILTER_DATA = 1019;
// These three ids do not follow the setting's values: 1021 is newer and 1022 different, while
// DateModeOf takes 2 for newer and 1 for different. Subtracting 1020 therefore does not give the
// setting.
inline constexpr int IDC_DATE_ALWAYS = 1020;
inline constexpr int IDC_DATE_NEWER = 1021;
inline constexpr int IDC_DATE_DIFFERENT = 1022;
inline constexpr int IDC_DIRS_REMEMBER = 1023;
inline constexpr int IDC_DIRS_FORGET = 1024;
inline constexpr int IDC_LIST_CLEAR = 1025;
inline constexpr int IDC_LIST_KEEP = 1026;
inline constexpr int IDC_DRIVE_LIST = 1046;
inline constexpr int IDC_DRIVE_REMOVE = 1047;

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_CONTROL_IDS_H_
