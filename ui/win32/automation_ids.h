// The automation class "Kartownik.Application" of the Windows program: its
// programmatic identifier, its class identifier and the identifier of its
// dispatch interface, fixed once and never changed (clients and installers
// know the class by them). Plain macros and string literals, so that C,
// C++ and the resource compiler can read them, and an installer script can
// take the texts from here.
//
// The registry entries the program writes for the class, under
// HKEY_CURRENT_USER\Software\Classes (per user, no administrator needed):
//   Kartownik.Application             (default) = "Kartownik.Application"
//   Kartownik.Application\CLSID       (default) = KARTOWNIK_CLSID_TEXT
//   CLSID\<KARTOWNIK_CLSID_TEXT>      (default) = "Kartownik.Application"
//   CLSID\<...>\LocalServer32         (default) = "\"<path of kartownik.exe>\" /Automation"
//   CLSID\<...>\ProgID                (default) = "Kartownik.Application"
// "kartownik.exe /UnregServer" removes them.
#ifndef KARTOWNIK_UI_WIN32_AUTOMATION_IDS_H_
#define KARTOWNIK_UI_WIN32_AUTOMATION_IDS_H_

#define KARTOWNIK_PROGID_TEXT "Kartownik.Application"
#define KARTOWNIK_CLSID_TEXT "{E6DDF43B-7FFD-4706-B16C-9C432C68BE37}"
#define KARTOWNIK_DISPATCH_IID_TEXT "{63B023DC-206F-4DA1-B474-68BA202E987B}"

// The same identifiers as the parts of a GUID: data1, data2, data3, data4[8].
#define KARTOWNIK_CLSID_PARTS \
  0xe6ddf43b, 0x7ffd, 0x4706, { 0xb1, 0x6c, 0x9c, 0x43, 0x2c, 0x68, 0xbe, 0x37 }
#define KARTOWNIK_DISPATCH_IID_PARTS \
  0x63b023dc, 0x206f, 0x4da1, { 0xb4, 0x74, 0x68, 0xba, 0x20, 0x2e, 0x98, 0x7b }

/// The switch of the server's command line in LocalServer32.
#define KARTOWNIK_AUTOMATION_SWITCH "/Automation"

#endif  // KARTOWNIK_UI_WIN32_AUTOMATION_IDS_H_
