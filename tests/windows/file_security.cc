// Sets and shows a file's security and attributes, as a user would with
// icacls and attrib, for the tests of pages that keep their own:
//   file_security get FILE          prints "O:...G:...D:..." (owner, group,
//                                   DACL in SDDL) and the attributes in hex
//   file_security set FILE SDDL     sets the parts SDDL names (O:, G:, D:)
//   file_security attrib FILE HEX   sets the attributes
// Exit 0 done, 1 the call failed (with the system's error), 64 usage.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

int Failed(const char* what, const wchar_t* file, DWORD error) {
  std::fprintf(stderr, "file_security: %s %ls: error %lu\n", what, file, error);
  return 1;
}

int Get(const wchar_t* file) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  const SECURITY_INFORMATION parts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD error = ::GetNamedSecurityInfoW(file, SE_FILE_OBJECT, parts, nullptr, nullptr, nullptr, nullptr, &sd);
  if (error != ERROR_SUCCESS) return Failed("cannot read the security of", file, error);
  LPWSTR text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, parts, &text, nullptr)) {
    error = ::GetLastError();
    ::LocalFree(sd);
    return Failed("cannot write out the security of", file, error);
  }
  const DWORD attributes = ::GetFileAttributesW(file);
  std::printf("%ls\n%lx\n", text, static_cast<unsigned long>(attributes));
  ::LocalFree(text);
  ::LocalFree(sd);
  return 0;
}

int Set(const wchar_t* file, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) {
    return Failed("not a security descriptor for", file, ::GetLastError());
  }
  SECURITY_INFORMATION parts = 0;
  PSID owner = nullptr, group = nullptr;
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  if (::GetSecurityDescriptorOwner(sd, &owner, &defaulted) && owner != nullptr) {
    parts |= OWNER_SECURITY_INFORMATION;
  }
  if (::GetSecurityDescriptorGroup(sd, &group, &defaulted) && group != nullptr) {
    parts |= GROUP_SECURITY_INFORMATION;
  }
  if (::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) && present) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(sd, &control, &revision);
    parts |= DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0
                                              ? PROTECTED_DACL_SECURITY_INFORMATION
                                              : UNPROTECTED_DACL_SECURITY_INFORMATION);
  }
  const BOOL done = ::SetFileSecurityW(file, parts & 0xF, sd);
  const DWORD error = ::GetLastError();
  ::LocalFree(sd);
  return done ? 0 : Failed("cannot set the security of", file, error);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"get") == 0) return Get(argv[2]);
  if (argc == 4 && std::wcscmp(argv[1], L"set") == 0) return Set(argv[2], argv[3]);
  if (argc == 4 && std::wcscmp(argv[1], L"attrib") == 0) {
    const DWORD attributes = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 16));
    return ::SetFileAttributesW(argv[2], attributes) ? 0 : Failed("cannot set the attributes of", argv[2],
                                                                 ::GetLastError());
  }
  std::fputs("usage: file_security get FILE | set FILE SDDL | attrib FILE HEX\n", stderr);
  return 64;
}
