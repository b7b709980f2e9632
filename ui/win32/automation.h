// Automation on Windows: the class "Kartownik.Application" as a COM local
// server (identifiers in ui/win32/automation_ids.h). An ordinary start
// writes the class's registry entries afresh; a start with the automation
// switch registers the class factory, for one object only, so that each
// object a client creates is served by a program of its own. The object is
// an IDispatch with no members; while a client holds it, closing the main
// window only hides it, and when the client lets go of a window so hidden,
// the window ends and with it the program.
#ifndef KARTOWNIK_UI_WIN32_AUTOMATION_H_
#define KARTOWNIK_UI_WIN32_AUTOMATION_H_

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <string_view>

namespace kartownik {

class CKartownikDlg;

/// True for /Automation, -Automation, /Embedding and -Embedding, in any
/// letter case: the switches a COM start gives.
bool IsAutomationSwitch(std::wstring_view argument);
/// True for /UnregServer and -UnregServer, in any letter case.
bool IsUnregisterSwitch(std::wstring_view argument);

/// Writes the class's entries under HKEY_CURRENT_USER\Software\Classes,
/// naming program_path with the automation switch; false when a key or
/// value could not be written.
bool RegisterAutomationClass(const std::wstring& program_path);
/// Removes those entries; true when none is left.
bool UnregisterAutomationClass();

/// A client's object: an IDispatch without members that holds the main
/// window. Made only by the class factory.
class CKartownikDlgAutoProxy : public IDispatch {
 public:
  /// Attaches to the main window, which then hides instead of closing.
  explicit CKartownikDlgAutoProxy(CKartownikDlg* main_window);
  CKartownikDlgAutoProxy(const CKartownikDlgAutoProxy&) = delete;
  CKartownikDlgAutoProxy& operator=(const CKartownikDlgAutoProxy&) = delete;

  // IUnknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDispatch: no methods and no properties.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override;

  CKartownikDlg* m_pDialog;  ///< the main window, or null once it is gone; not owned

 private:
  /// Detaches from the window; a window hidden by the user then ends.
  virtual ~CKartownikDlgAutoProxy();
  LONG m_refs = 1;
};

/// The class factory of a start with the automation switch, registered as
/// running for as long as the object lives.
class AutomationServer {
 public:
  explicit AutomationServer(CKartownikDlg* main_window);
  ~AutomationServer();
  AutomationServer(const AutomationServer&) = delete;
  AutomationServer& operator=(const AutomationServer&) = delete;

  /// Registers the class factory for one object; false when COM refused.
  bool Start();

 private:
  class Factory;
  Factory* m_factory;
  DWORD m_cookie = 0;
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_WIN32_AUTOMATION_H_
