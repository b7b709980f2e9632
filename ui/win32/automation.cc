/*
 * Offers the main window to one COM client and keeps the per-user registry entries through which
 * COM finds the program. AutomationServer registers a Factory, whose CreateInstance makes the
 * proxy a client holds. Proxy and window point at each other, and the window's m_pAutoProxy also
 * marks it as taken. The proxy's last Release undoes the link and notifies the window. The factory
 * keeps a plain pointer to the window, so the window has to outlive it.
 */
#include "ui/win32/automation.h"

#include <cwctype>

#include "ui/win32/automation_ids.h"
#include "ui/win32/kartownik_dlg.h"

namespace kartownik {
namespace {

constexpr CLSID kClsid = {KARTOWNIK_CLSID_PARTS};
constexpr IID kDispatchIid = {KARTOWNIK_DISPATCH_IID_PARTS};

// Two steps are needed: ## does not expand its operands, so a single macro would paste L onto the
// macro's name instead of its text.
#define KARTOWNIK_WIDE_(text) L##text
#define KARTOWNIK_WIDE(text) KARTOWNIK_WIDE_(text)
constexpr wchar_t kProgId[] = KARTOWNIK_WIDE(KARTOWNIK_PROGID_TEXT);
constexpr wchar_t kClsidText[] = KARTOWNIK_WIDE(KARTOWNIK_CLSID_TEXT);
constexpr wchar_t kSwitch[] = KARTOWNIK_WIDE(KARTOWNIK_AUTOMATION_SWITCH);
constexpr wchar_t kClasses[] = L"Software\\Classes\\";

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

bool IsSwitch(std::wstring_view argument, std::wstring_view name) {
  // Exactly one prefix character is taken off, so "--Automation" does not match: "-Automation" is
  // one character too long. The empty test guards the look at argument[0].
  if (argument.empty() || (argument[0] != L'/' && argument[0] != L'-')) return false;
  return SameIgnoringCase(argument.substr(1), name);
}

// Sets the default value of a key under HKEY_CURRENT_USER, making the key.
bool SetDefault(const std::wstring& key, const std::wstring& value) {
  HKEY handle = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // The registry wants the size in bytes with the ending NUL: "ab" takes (2 + 1) * 2 = 6.
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  const bool ok = ::RegSetValueExW(handle, nullptr, 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(value.c_str()), bytes) ==
                  ERROR_SUCCESS;
  ::RegCloseKey(handle);
  return ok;
}

// A key that is not there counts as removed at both steps, so unregistering twice still succeeds.
bool RemoveTree(const std::wstring& key) {
  const LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return false;
  const LSTATUS last = ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
  return last == ERROR_SUCCESS || last == ERROR_FILE_NOT_FOUND;
}

}  // namespace

bool IsAutomationSwitch(std::wstring_view argument) {
  return IsSwitch(argument, L"Automation") || IsSwitch(argument, L"Embedding");
}

bool IsUnregisterSwitch(std::wstring_view argument) { return IsSwitch(argument, L"UnregServer"); }

bool RegisterAutomationClass(const std::wstring& program_path) {
  const std::wstring prog_id = std::wstring(kClasses) + kProgId;
  const std::wstring clsid = std::wstring(kClasses) + L"CLSID\\" + kClsidText;
  bool ok = SetDefault(prog_id, kProgId);
  // The call stands left of && so that it runs even after an earlier failure; the other way round,
  // one failed write would skip all the later ones.
  ok = SetDefault(prog_id + L"\\CLSID", kClsidText) && ok;
  ok = SetDefault(clsid, kProgId) && ok;
  // The quotes keep a path with spaces in one piece; the switch follows outside them.
  ok = SetDefault(clsid + L"\\LocalServer32", L"\"" + program_path + L"\" " + kSwitch) && ok;
  ok = SetDefault(clsid + L"\\ProgID", kProgId) && ok;
  return ok;
}

bool UnregisterAutomationClass() {
  // Both results are taken before they are combined, so a failure on the first tree does not keep
  // the second from being removed.
  const bool prog_id = RemoveTree(std::wstring(kClasses) + kProgId);
  const bool clsid = RemoveTree(std::wstring(kClasses) + L"CLSID\\" + kClsidText);
  return prog_id && clsid;
}

// The proxy.

CKartownikDlgAutoProxy::CKartownikDlgAutoProxy(CKartownikDlg* main_window)
    : m_pDialog(main_window) {
  if (m_pDialog != nullptr) m_pDialog->m_pAutoProxy = this;
}

CKartownikDlgAutoProxy::~CKartownikDlgAutoProxy() {
  // A null m_pDialog means the window is already gone and must not be touched.
  if (m_pDialog == nullptr) return;
  // Cleared before the call below, so the window no longer points at a dying proxy while it
  // reacts.
  m_pDialog->m_pAutoProxy = nullptr;
  m_pDialog->OnProxyReleased();
}

HRESULT STDMETHODCALLTYPE CKartownikDlgAutoProxy::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  // The program's own dispatch interface adds no members to IDispatch, so one pointer answers for
  // all three identifiers.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
      IsEqualIID(riid, kDispatchIid)) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CKartownikDlgAutoProxy::AddRef() {
  return static_cast<ULONG>(::InterlockedIncrement(&m_refs));
}

ULONG STDMETHODCALLTYPE CKartownikDlgAutoProxy::Release() {
  // The count is kept in a local because m_refs no longer exists after delete this.
  const LONG left = ::InterlockedDecrement(&m_refs);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE CKartownikDlgAutoProxy::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CKartownikDlgAutoProxy::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT STDMETHODCALLTYPE CKartownikDlgAutoProxy::GetIDsOfNames(REFIID, LPOLESTR*, UINT count,
                                                                LCID, DISPID* ids) {
  // Each requested id is filled in as unknown, so a client that reads the array despite the error
  // finds no stray values.
  for (UINT i = 0; ids != nullptr && i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT STDMETHODCALLTYPE CKartownikDlgAutoProxy::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*,
                                                         VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

// The class factory: one object, attached to the main window.

class AutomationServer::Factory : public IClassFactory {
 public:
  explicit Factory(CKartownikDlg* main_window) : m_window(main_window) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(::InterlockedIncrement(&m_refs));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&m_refs);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // This program serves one object; the next client's gets a program of
    // its own.
    if (m_window == nullptr || m_window->m_pAutoProxy != nullptr) return CO_E_SERVER_EXEC_FAILURE;
    auto* proxy = new CKartownikDlgAutoProxy(m_window);
    const HRESULT result = proxy->QueryInterface(riid, object);
    // Drops the reference the proxy was born with. On success the count goes 1, 2, 1 and the
    // client owns what is left; when riid is not supported it goes 1, 0, which deletes the proxy
    // and frees the window again.
    proxy->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  // Private, so that the factory can only end through Release and not by a delete from outside.
  virtual ~Factory() = default;
  CKartownikDlg* m_window;
  // The first reference belongs to AutomationServer, which gives it up in its destructor.
  LONG m_refs = 1;
};

AutomationServer::AutomationServer(CKartownikDlg* main_window)
    : m_factory(new Factory(main_window)) {}

AutomationServer::~AutomationServer() {
  // A zero cookie means nothing was registered. Revoking comes first, so COM stops offering the
  // factory before the server lets go of it.
  if (m_cookie != 0) ::CoRevokeClassObject(m_cookie);
  m_factory->Release();
}

bool AutomationServer::Start() {
  // COM must already be initialised on this thread. With REGCLS_SINGLEUSE the class object is
  // withdrawn once a client has connected, so the next request makes COM start another process.
  return SUCCEEDED(::CoRegisterClassObject(kClsid, m_factory, CLSCTX_LOCAL_SERVER,
                                           REGCLS_SINGLEUSE, &m_cookie));
}

}  // namespace kartownik
