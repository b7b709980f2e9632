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

#include <memory>
#include <string>
#include <string_view>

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
  /// root: the folder served (full); log: print each request on standard
  /// error.
  SiteServer(std::string root, bool log);
  ~SiteServer();
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  /// Binds host:port (port 0: a free one); false with a Polish message in
  /// error when it cannot.
  bool Bind(const std::string& host, int port, std::string& error);
  int Port() const { return port_; }
  /// Serves on a thread of its own until Stop().
  void Start();
  /// Tells the pages' event streams that a build changed pages.
  void NotifyBuilt();
  /// Ends the event streams and the server, and waits for them.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
  int port_ = 0;
};

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_SITE_SERVER_H_
