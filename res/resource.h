// Numbers of the Windows programs' resources, as plain macros that both the
// resource compiler and C++ read. The dialogs' control numbers are given to
// the resource compiler alone: C++ takes them from core/control_ids.h, whose
// names they share (the tests of the Windows window check each control's
// number against the dialogs as they are built).
#ifndef KARTOWNIK_RES_RESOURCE_H_
#define KARTOWNIK_RES_RESOURCE_H_

// Dialogs, the icon and the strings.
#define IDD_ABOUTBOX 100
#define IDD_MAIN_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_SETTINGS 130
#define IDS_OLE_INIT_FAILED 100
#define IDS_ABOUTBOX 101

#ifdef RC_INVOKED
// The main window.
#define IDC_LOAD_TEMPLATE 1005
#define IDC_CONVERT 1006
#define IDC_FILE_LIST 1008
#define IDC_ADD_FILES 1009
#define IDC_REMOVE_SELECTED 1010
#define IDC_TEMPLATE_NAME 1011
#define IDC_TEMPLATE_DESCRIPTION 1012
#define IDC_CLEAR_LIST 1013
#define IDC_SELECT_ALL 1014
#define IDC_INVERT_SELECTION 1015
#define IDC_SAVE_LIST 1016
#define IDC_SETTINGS 1021
#define IDC_LIST_PROGRESS 1027
#define IDC_FILE_PROGRESS 1028
#define IDC_MORE 1030
#define IDC_SAVE_OPTIONS 1031
#define IDC_OPT_ISO2 1032
#define IDC_OPT_ISO1 1033
#define IDC_OPT_REPLACE_FILE 1034
#define IDC_REPLACE_FILE 1035
#define IDC_OPT_NBSP 1036
#define IDC_OPT_EMAIL 1037
#define IDC_OPT_UTF8 1038
#define IDC_RESERVED2 1039
#define IDC_RESERVED3 1040
#define IDC_RESERVED4 1041
#define IDC_FILES_GROUP 1042
#define IDC_TEMPLATE_GROUP 1043
#define IDC_EXTRA_GROUP 1045

// The settings dialog.
#define IDC_FILTER_LISTS 1018
#define IDC_FILTER_DATA 1019
#define IDC_DATE_ALWAYS 1020
#define IDC_DATE_NEWER 1021
#define IDC_DATE_DIFFERENT 1022
#define IDC_DIRS_REMEMBER 1023
#define IDC_DIRS_FORGET 1024
#define IDC_LIST_CLEAR 1025
#define IDC_LIST_KEEP 1026
#endif  // RC_INVOKED

#endif  // KARTOWNIK_RES_RESOURCE_H_
