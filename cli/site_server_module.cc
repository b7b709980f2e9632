// The server of serve from its module (see site_server.h), loaded the first
// time serve asks for it. The module lies at a path fixed when the program is
// built, relative to the program's own folder: the same in the build tree as
// where the package installs both, so each program loads its own build's
// module and no other.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "cli/site_server.h"
#include "platform/build_info.h"

namespace kartownik {
namespace {

// The program's folder (links resolved), or empty when it cannot be told.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ModulePath() {
  std::string folder = ProgramFolder();
  // Without /proc, the installed program's place.
  if (folder.empty()) return KARTOWNIK_SERVE_MODULE_INSTALLED;
  std::string_view relative = KARTOWNIK_SERVE_MODULE_FROM_PROGRAM;
  while (relative.substr(0, 3) == "../" && folder.rfind('/') != std::string::npos) {
    folder.resize(folder.rfind('/'));
    relative.remove_prefix(3);
  }
  return folder + "/" + std::string(relative);
}

SiteServerFactory LoadFactory(std::string& error) {
  static std::string failure;
  static const SiteServerFactory factory = []() -> SiteServerFactory {
    const std::string path = ModulePath();
    const char* const hint = "; bez niego serve nie działa (zainstaluj ponownie pakiet kartownik)";
    // Never unloaded: the servers it makes run its code until the end.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      // dlerror() names the file first, and then why.
      const char* said = ::dlerror();
      std::string why = said != nullptr ? said : "";
      if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
      failure = "nie mogę wczytać modułu serwera " + path + (why.empty() ? "" : ": " + why) + hint;
      return nullptr;
    }
    const auto* version = static_cast<const char*>(::dlsym(module, kSiteServerVersionSymbol));
    if (version == nullptr || std::strcmp(version, KARTOWNIK_VERSION) != 0) {
      failure = "moduł serwera " + path + " jest z innej wersji programu (" +
                (version != nullptr ? version : "bez wersji") + ", a program " KARTOWNIK_VERSION ")" + hint;
      return nullptr;
    }
    auto* made = reinterpret_cast<SiteServerFactory>(::dlsym(module, kSiteServerFactorySymbol));
    if (made == nullptr) failure = "moduł serwera " + path + " nie tworzy serwera" + hint;
    return made;
  }();
  if (factory == nullptr) error = failure;
  return factory;
}

}  // namespace

std::unique_ptr<SiteServer> MakeSiteServer(const std::string& root, bool log, std::string& error) {
  const SiteServerFactory factory = LoadFactory(error);
  if (factory == nullptr) return nullptr;
  std::unique_ptr<SiteServer> server(factory(root, log, SiteServerHost{&ReadServedFile}));
  if (server == nullptr) error = "nie mogę utworzyć serwera podglądu";
  return server;
}

}  // namespace kartownik
