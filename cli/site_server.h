// The preview server of serve: the files of one folder over HTTP, on the
// loopback address unless asked otherwise, and server-sent events at
// /__kartownik/events that tell the pages to reload after a build. A served
// HTML page gets a small script that listens for them, in the bytes sent
// only.
//
// Only files of the folder are served: a path with a ".." component (also
// percent-encoded), a backslash or a NUL, a name beginning with "." (our
// temporary files among them, also when a link or, on Windows, a short name
// leads to one), and a symbolic link that leads out of the folder are
// refused; so is anything but a regular file. Requests are
// bounded in size (the request line and each header line to 8 KB, a body to
// 64 KB) and in time (5 s to read or write, 5 s idle).
#ifndef KARTOWNIK_CLI_SITE_SERVER_H_
#define KARTOWNIK_CLI_SITE_SERVER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace kartownik {

/// The HTML page as it is sent: the reload script (listening for builds
/// after generation) before its last "</body>", or at its end without one.
std::string WithReloadScript(std::string_view page, unsigned long long generation);

/// The charset a page declares in its first 4 KB (meta charset, or the
/// charset of a Content-Type meta), lower case; empty without one.
std::string DeclaredCharset(std::string_view page);

/// The media type of a file by its extension, with the declared charset for
/// an HTML page.
std::string ContentTypeOf(const std::string& path, std::string_view bytes);

class SiteServer {
 public:
  virtual ~SiteServer() = default;

  /// Binds host:port (port 0: a free one); false with a Polish message in
  /// error when it cannot.
  virtual bool Bind(const std::string& host, int port, std::string& error) noexcept = 0;
  virtual int Port() const noexcept = 0;
  /// Serves on a thread of its own until Stop().
  virtual void Start() noexcept = 0;
  /// Tells the pages' event streams that a build changed pages.
  virtual void NotifyBuilt() noexcept = 0;
  /// Ends the event streams and the server, and waits for them.
  virtual void Stop() noexcept = 0;
};

/// The server of root (full), printing each request on standard error when
/// log is set; null with a Polish message in error when there is none (on
/// Linux: its module cannot be loaded).
std::unique_ptr<SiteServer> MakeSiteServer(const std::string& root, bool log, std::string& error);

// On Linux the server is a module of its own (kartownik-serve.so), loaded
// only by serve: the HTTP library and the TLS libraries it brings are then
// not loaded, nor their initialisers run, at every start of kartownik-cli.
// The module exports two names, with C linkage: the version it was built
// for (kSiteServerVersionSymbol, a NUL-terminated string), and
// kSiteServerFactorySymbol, a SiteServerFactory. The program gives it what
// it needs of its own code. Every call between the two is noexcept: on Linux
// the program has the C++ run-time linked in and the module the shared one,
// and no exception is to unwind from one into the other.
struct SiteServerHost {
  bool (*read_file)(const std::string& path, std::string& bytes, std::uint64_t most, bool* larger) noexcept;
};
using SiteServerFactory = SiteServer* (*)(const std::string& root, bool log, const SiteServerHost& host) noexcept;
/// The program's reading of a file, as the server is given it.
inline bool ReadServedFile(const std::string& path, std::string& bytes, std::uint64_t most, bool* larger) noexcept {
  return ReadFileBytes(path, bytes, most, larger);
}
inline constexpr char kSiteServerVersionSymbol[] = "kartownik_site_server_version";
inline constexpr char kSiteServerFactorySymbol[] = "kartownik_new_site_server";

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_SITE_SERVER_H_
