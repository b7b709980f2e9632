/*
 * Serves a site folder over HTTP and makes its open pages reload after a build. A GET path is
 * mapped to a real file inside the root, read through the host's callback and sent, with a small
 * script added to HTML pages. That script opens an event stream, whose thread sleeps until the
 * build counter passes the number the page was given. The counter, the stop flag and the stream
 * count are shared under one mutex. Bind must succeed before Start; Stop ends the streams and
 * joins the listening thread.
 */
#include "cli/site_server.h"

#include <httplib.h>  // first: on Windows it includes winsock2.h before windows.h

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/utf16.h"
#include "platform/win32/wide_path.h"
#else
#include <sys/socket.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/file_io.h"

namespace kartownik {
namespace {

constexpr char kEventsPath[] = "/__kartownik/events";
// Threads that serve connections; an event stream holds one while the page
// is open, so their number is bounded below the threads.
constexpr std::size_t kThreads = 24;
// With 24 threads, 16 streams at most leave 8 for pages and their files; without the bound, enough
// open pages would hold all the threads and no file could be served.
constexpr int kMostEventStreams = 16;
// A comment line on an idle event stream this often finds a closed one.
constexpr auto kHeartbeat = std::chrono::seconds(15);
// Files larger than this are not read into memory to be sent.
constexpr std::uint64_t kLargestFile = 1ull << 30;

// Changes ASCII letters only and ignores the locale, so bytes above 127 in a page of any encoding
// stay as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only hay is lowered, so needle must be given in lower case or it never matches. A from past the
// end finds nothing.
std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0) {
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && Lower(hay[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string ExtensionOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: /a.b/readme has no extension, /a/x.tar.GZ has
  // gz.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = Lower(c);
  return ext;
}

bool IsHtml(const std::string& path) {
  const std::string ext = ExtensionOf(path);
  return ext == "html" || ext == "htm";
}

enum class Kind { kMissing, kFolder, kFile, kOther };

#ifdef _WIN32
constexpr char kSeparator = '\\';

// The real path of path (links and junctions followed, in the file system's
// own case), or empty when it does not exist or is no file of a disk (a
// device such as CON).
std::string RealPath(const std::string& path) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return "";
  // Asking for attributes alone, with all sharing allowed, keeps the handle out of the way of a
  // program writing the file. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
  const HANDLE h = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::wstring real;
  if (::GetFileType(h) == FILE_TYPE_DISK) {
    real.resize(1024);
    DWORD n = ::GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()), VOLUME_NAME_DOS);
    // When the buffer is too small the call returns the size it needs, with the ending null; on
    // success, the length without it. A path of 2000 units gives 2001 first, then 2000 in a buffer
    // of 2002. A failure gives 0, which leaves real empty.
    if (n >= real.size()) {
      real.resize(n + 1);
      n = ::GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()), VOLUME_NAME_DOS);
    }
    real.resize(n < real.size() ? n : 0);
  }
  ::CloseHandle(h);
  if (real.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    real = L"\\\\" + real.substr(8);
  } else if (real.rfind(L"\\\\?\\", 0) == 0) {
    real = real.substr(4);
  }
  return Utf16ToUtf8(real);
}

Kind KindOf(const std::string& real) {
  const std::wstring wide = WidePath(real);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
  // This test has to come first: INVALID_FILE_ATTRIBUTES has every bit set and would pass for a
  // folder below.
  if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::kMissing;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Kind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return Kind::kOther;
  return Kind::kFile;
}

// Names that Windows would take for another: a trailing dot or space is
// dropped, a colon names a stream of the file.
bool NameOfAnother(const std::string& part) {
  // part must not be empty, as back() needs a last byte; FileFor skips empty parts before it asks.
  // Examples are "a.html." and "a.html::$DATA", which both open a.html.
  return part.back() == '.' || part.back() == ' ' || part.find(':') != std::string::npos;
}
#else
constexpr char kSeparator = '/';

// The real path of path, or empty when it does not exist.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath fails for a path that does not exist, so an empty result also serves as the test of
  // existence.
  return ::realpath(path.c_str(), resolved) == nullptr ? std::string() : std::string(resolved);
}

Kind KindOf(const std::string& real) {
  struct stat st;
  if (::stat(real.c_str(), &st) != 0) return Kind::kMissing;
  if (S_ISDIR(st.st_mode)) return Kind::kFolder;
  return S_ISREG(st.st_mode) ? Kind::kFile : Kind::kOther;
}

// Here a trailing dot or space and a colon are ordinary parts of a name.
bool NameOfAnother(const std::string&) { return false; }
#endif

// Both paths must already be real ones, since this compares only bytes. The separator added to
// root keeps /srv/site2 from counting as inside /srv/site; a root such as "/" already ends in one
// and gets no second.
bool Inside(const std::string& real, const std::string& root) {
  if (real == root) return true;
  const std::string prefix = !root.empty() && root.back() == kSeparator ? root : root + kSeparator;
  return real.compare(0, prefix.size(), prefix) == 0;
}

// True when a component of real below root begins with "." (after links are
// followed, and on Windows a short 8.3 name is taken to its long one).
bool HiddenBelow(const std::string& real, const std::string& root) {
  // The scan starts at root's last byte, so hidden folders above the site do not count: with the
  // root /home/u/.site only what follows ".site" is looked at. Starting at the last byte, not
  // after it, also covers a root that ends in a separator.
  for (std::size_t at = root.empty() ? 0 : root.size() - 1; at < real.size(); ++at) {
    if (real[at] == kSeparator && at + 1 < real.size() && real[at + 1] == '.') return true;
  }
  return false;
}

// The GET handler turns these into answers: kRefused is 403, kMissing is 404, and
// kFolderWithoutSlash is a redirect to the same path with '/' added.
enum class Found { kFile, kFolderWithoutSlash, kRefused, kMissing };

// The file a request path names in root (real, symbolic links resolved).
Found FileFor(const std::string& root, const std::string& url_path, std::string& file) {
  // A NUL would cut the path short where it is passed on as a C string, and a backslash separates
  // folders on Windows, where it would slip past the split at '/' below.
  if (url_path.empty() || url_path[0] != '/' || url_path.find('\0') != std::string::npos ||
      url_path.find('\\') != std::string::npos) {
    return Found::kRefused;
  }
  std::string relative;
  // Rebuilds the path from its parts with the system's separator: "/a//b/./c" becomes a, b and c.
  // For "/" the only part is empty, relative stays empty, and the root folder itself is looked up.
  for (std::size_t i = 1; i <= url_path.size();) {
    std::size_t end = url_path.find('/', i);
    if (end == std::string::npos) end = url_path.size();
    const std::string part = url_path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return Found::kRefused;
    if (part[0] == '.') return Found::kMissing;  // hidden files, our temporary files
    if (NameOfAnother(part)) return Found::kRefused;
    relative += kSeparator + part;
  }
  const std::string real = RealPath(root + relative);
  if (real.empty()) return Found::kMissing;
  // The parts were checked as text, but a symbolic link or junction inside the site can still lead
  // out of it; only the resolved path shows that.
  if (!Inside(real, root)) return Found::kRefused;
  // Repeats the test for hidden names on the real path, since a link with a plain name may point
  // to a hidden file.
  if (HiddenBelow(real, root)) return Found::kMissing;
  const Kind kind = KindOf(real);
  if (kind == Kind::kFolder) {
    // Without the final '/', a browser would resolve the relative links of the folder's index page
    // against the parent folder.
    if (url_path.back() != '/') return Found::kFolderWithoutSlash;
    // index.html may itself be a link, so it is resolved and goes through the same checks as the
    // path did. A folder without one is answered as missing; its contents are never listed.
    const std::string index = RealPath(real + kSeparator + "index.html");
    if (index.empty()) return Found::kMissing;
    if (!Inside(index, root)) return Found::kRefused;
    if (HiddenBelow(index, root) || KindOf(index) != Kind::kFile) return Found::kMissing;
    file = index;
    return Found::kFile;
  }
  // Leaves out what is neither file nor folder: opening a named pipe, for one, could block the
  // serving thread.
  if (kind != Kind::kFile) return Found::kMissing;
  file = real;
  return Found::kFile;
}

void Refuse(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

// Looks for "charset", optional spaces and '=' in the first 4096 bytes. Both <meta
// charset="ISO-8859-2"> and content="text/html; charset=ISO-8859-2" give iso-8859-2. Returns an
// empty string when nothing fits.
std::string DeclaredCharset(std::string_view page) {
  page = page.substr(0, 4096);
  for (std::size_t at = FindNoCase(page, "charset"); at != std::string_view::npos;
       at = FindNoCase(page, "charset", at + 1)) {
    std::size_t p = at + 7;
    while (p < page.size() && page[p] == ' ') ++p;
    // The word without '=' is plain text or another attribute's value, so the search goes on to
    // the next occurrence.
    if (p >= page.size() || page[p] != '=') continue;
    ++p;
    while (p < page.size() && (page[p] == ' ' || page[p] == '"' || page[p] == '\'')) ++p;
    std::string name;
    // The name ends up in the Content-Type header; this set of characters keeps quotes, semicolons
    // and line ends out of it.
    while (p < page.size() && (std::isalnum(static_cast<unsigned char>(page[p])) != 0 ||
                               page[p] == '-' || page[p] == '_' || page[p] == '.' || page[p] == ':')) {
      name += Lower(page[p++]);
    }
    if (!name.empty() && name.size() <= 40) return name;
  }
  return "";
}

std::string ContentTypeOf(const std::string& path, std::string_view bytes) {
  static const struct {
    const char* ext;
    const char* type;
  } kTypes[] = {
      {"html", "text/html"},       {"htm", "text/html"},        {"css", "text/css"},
      {"js", "text/javascript"},   {"mjs", "text/javascript"},  {"json", "application/json"},
      {"txt", "text/plain"},       {"xml", "application/xml"},  {"svg", "image/svg+xml"},
      {"png", "image/png"},        {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},      {"ico", "image/x-icon"},
      {"avif", "image/avif"},      {"pdf", "application/pdf"},  {"woff", "font/woff"},
      {"woff2", "font/woff2"},     {"ttf", "font/ttf"},         {"otf", "font/otf"},
      {"mp4", "video/mp4"},        {"webm", "video/webm"},      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},        {"wasm", "application/wasm"}, {"zip", "application/zip"},
  };
  const std::string ext = ExtensionOf(path);
  for (const auto& t : kTypes) {
    if (ext != t.ext) continue;
    std::string type = t.type;
    if (type == "text/html") {
      // The charset in the header takes precedence over the page's own declaration in browsers, so
      // it is copied from that declaration and left out when there is none.
      const std::string charset = DeclaredCharset(bytes);
      if (!charset.empty()) type += "; charset=" + charset;
    }
    return type;
  }
  // The server also sends nosniff, so browsers do not guess another type for an extension missing
  // from the table.
  return "application/octet-stream";
}

// The script carries the build number current when the page was served. A build counted after that
// number was taken, even before the stream opens, is therefore still reported to the page.
std::string WithReloadScript(std::string_view page, unsigned long long generation) {
  // ASCII only: the same bytes in every encoding a page may have.
  const std::string script =
      "<script>new EventSource(\"/__kartownik/events?since=" + std::to_string(generation) +
      "\").addEventListener(\"reload\",function(){location.reload()})</script>";
  // The last "</body" is used, as an earlier one may be text inside a script or comment. A page
  // without the tag gets the script at its end.
  std::size_t at = std::string_view::npos;
  for (std::size_t p = FindNoCase(page, "</body"); p != std::string_view::npos;
       p = FindNoCase(page, "</body", p + 1)) {
    at = p;
  }
  if (at == std::string_view::npos) at = page.size();
  std::string out;
  out.reserve(page.size() + script.size());
  out.append(page.substr(0, at)).append(script).append(page.substr(at));
  return out;
}

namespace {

class HttpSiteServer final : public SiteServer {
 public:
  HttpSiteServer(const std::string& root, bool log, const SiteServerHost& host);
  ~HttpSiteServer() override { Stop(); }
  HttpSiteServer(const HttpSiteServer&) = delete;
  HttpSiteServer& operator=(const HttpSiteServer&) = delete;

  bool Bind(const std::string& host, int port, std::string& error) noexcept override;
  int Port() const noexcept override { return port_; }
  void Start() noexcept override;
  void NotifyBuilt() noexcept override;
  void Stop() noexcept override;

 private:
  // The server's handlers hold a reference to this object, so it must keep its address and outlive
  // the server's threads. The constructor sets root, log and host before any thread runs, and they
  // are only read afterwards; generation, stopping and streams are used under mutex. stopping is
  // never cleared, so a stopped server is not meant to start again.
  struct State {
    std::string root;
    bool log = false;
    SiteServerHost host;
    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    unsigned long long generation = 0;
    bool stopping = false;
    int streams = 0;
  };
  std::unique_ptr<State> state_;
  int port_ = 0;
};

HttpSiteServer::HttpSiteServer(const std::string& root, bool log, const SiteServerHost& host)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  // FileFor compares resolved paths with this root. If the folder was given through a link and
  // kept that way, every file in it would seem to lie outside.
  s.root = RealPath(root);
  if (s.root.empty()) s.root = root;
  s.log = log;
  s.host = host;
  httplib::Server& server = s.server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  // SO_REUSEADDR only (a port left in TIME_WAIT by an earlier run is taken
  // again), not the library's SO_REUSEPORT, with which another program of
  // the user could listen on the same port and take the pages' requests,
  // and a port in use would not be refused.
  // On Windows the same safety is SO_EXCLUSIVEADDRUSE alone (there
  // SO_REUSEADDR would let another socket take the port).
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
#ifdef _WIN32
    ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  });
  // A connection holds a pool thread while it is open, so short limits return the threads that
  // slow or idle clients would keep.
  server.set_read_timeout(5, 0);
  server.set_write_timeout(5, 0);
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(100);
  server.set_payload_max_length(64 * 1024);
  // no-store makes a reload fetch the rebuilt files instead of copies in the browser's cache.
  server.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});
  if (log) {
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
  }
  // Must be registered before the ".*" handler below: the library takes the first pattern that
  // matches, and the other would look for a file of this name.
  server.Get(kEventsPath, [&s](const httplib::Request& req, httplib::Response& res) {
    unsigned long long since = 0;
    if (req.has_param("since")) since = std::strtoull(req.get_param_value("since").c_str(), nullptr, 10);
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.streams >= kMostEventStreams) {
        Refuse(res, 503, "Za dużo otwartych stron\n");
        return;
      }
      // Takes a place that the release callback at the end of this handler gives back; the two
      // must stay paired, or the places run out.
      ++s.streams;
    }
    auto seen = std::make_shared<unsigned long long>(since);
    auto started = std::make_shared<bool>(false);
    res.set_chunked_content_provider(
        "text/event-stream",
        [&s, seen, started](std::size_t, httplib::DataSink& sink) {
          if (!*started) {
            *started = true;
            // Sent without waiting, so the browser sees the stream open at once. The retry field
            // asks it to reconnect one second after a lost connection.
            const std::string hello = "retry: 1000\n\n";
            return sink.write(hello.data(), hello.size());
          }
          std::unique_lock<std::mutex> lock(s.mutex);
          // The condition is tested before sleeping, so a build already counted is reported
          // without delay. Several builds give one event: with *seen at 3 and generation at 5, a
          // single reload with 5 is sent.
          s.changed.wait_for(lock, kHeartbeat, [&] { return s.stopping || s.generation > *seen; });
          if (s.stopping) {
            lock.unlock();
            sink.done();
            return true;
          }
          std::string event = ": czekam\n\n";
          if (s.generation > *seen) {
            *seen = s.generation;
            event = "event: reload\ndata: " + std::to_string(*seen) + "\n\n";
          }
          // The write can block on a slow client; under the lock it would hold up NotifyBuilt,
          // Stop and the other requests.
          lock.unlock();
          return sink.write(event.data(), event.size());
        },
        [&s](bool) {
          std::lock_guard<std::mutex> lock(s.mutex);
          --s.streams;
        });
  });
  // Nothing but reading: other methods are refused (their body, read
  // first, is bounded as every request's is).
  const auto read_only = [](const httplib::Request&, httplib::Response& res) {
    // HEAD is allowed too because the library answers it through the GET handlers.
    res.set_header("Allow", "GET, HEAD");
    Refuse(res, 405, "Tylko GET i HEAD\n");
  };
  server.Post(".*", read_only).Put(".*", read_only).Patch(".*", read_only).Delete(".*", read_only);
  server.Options(".*", read_only);
  server.Get(".*", [&s](const httplib::Request& req, httplib::Response& res) {
    std::string file;
    switch (FileFor(s.root, req.path, file)) {
      case Found::kRefused:
        Refuse(res, 403, "Poza katalogiem witryny\n");
        return;
      case Found::kMissing:
        Refuse(res, 404, "Nie ma takiego pliku\n");
        return;
      case Found::kFolderWithoutSlash:
        res.set_redirect(req.path + "/", 301);
        return;
      case Found::kFile:
        break;
    }
    std::string bytes;
    bool larger = false;
    // larger tells a file over the limit (500) from one that could not be read, such as one
    // removed since FileFor found it (404).
    if (!s.host.read_file(file, bytes, kLargestFile, &larger)) {
      Refuse(res, larger ? 500 : 404, larger ? "Plik za duży\n" : "Nie ma takiego pliku\n");
      return;
    }
    const std::string type = ContentTypeOf(file, bytes);
    if (IsHtml(file)) {
      unsigned long long generation;
      {
        std::lock_guard<std::mutex> lock(s.mutex);
        generation = s.generation;
      }
      bytes = WithReloadScript(bytes, generation);
    }
    res.set_content(std::move(bytes), type);
  });
}

bool HttpSiteServer::Bind(const std::string& host, int port, std::string& error) noexcept {
  // Cleared so that an error left by an earlier call is not reported as the reason for this
  // failure.
  errno = 0;
  if (port == 0) {
    // Port 0 lets the system choose; the chosen number is kept for Port(), which is meaningful
    // only after Bind has returned true.
    port_ = state_->server.bind_to_any_port(host);
    if (port_ > 0) return true;
  } else if (state_->server.bind_to_port(host, port)) {
    port_ = port;
    return true;
  }
#ifdef _WIN32
  // A port another socket holds for its own use is refused as WSAEACCES.
  const int err = ::WSAGetLastError();
  const bool in_use = err == WSAEADDRINUSE || err == WSAEACCES;
  const std::string why = err != 0 ? " (błąd " + std::to_string(err) + ")" : std::string();
#else
  const int err = errno;
  const bool in_use = err == EADDRINUSE;
  const std::string why = err != 0 ? std::string(" (") + std::strerror(err) + ")" : std::string();
#endif
  if (in_use) {
    error = "port " + std::to_string(port) + " jest zajęty; wybierz inny (--port N, --port 0: wolny)";
  } else {
    error = "nie mogę nasłuchiwać na " + host + ":" + std::to_string(port) + why;
  }
  return false;
}

void HttpSiteServer::Start() noexcept {
  // listen_after_bind returns only when the server stops, hence the thread of its own. The wait
  // below gives up after 5000 sleeps of a millisecond, and Start returns either way.
  state_->thread = std::thread([this] { state_->server.listen_after_bind(); });
  // Until the server runs, stop() would not reach it.
  for (int i = 0; i < 5000 && !state_->server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void HttpSiteServer::NotifyBuilt() noexcept {
  {
    // Counting under the lock keeps a stream from missing the build between testing its condition
    // and falling asleep.
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->generation;
  }
  state_->changed.notify_all();
}

void HttpSiteServer::Stop() noexcept {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Lets Stop be called again, as the destructor does after an explicit call.
    if (state_->stopping && !state_->thread.joinable()) return;
    state_->stopping = true;
  }
  // The streams are woken before the join, because it waits for their threads too; otherwise an
  // idle one could hold it up until its heartbeat.
  state_->changed.notify_all();
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

}  // namespace

}  // namespace kartownik

#ifdef KARTOWNIK_SITE_SERVER_MODULE
#include "platform/build_info.h"

// The module's two names (see site_server.h).
extern "C" {
// A const object has internal linkage by default in C++; this extern declaration is what makes the
// name visible outside the module.
__attribute__((visibility("default"))) extern const char kartownik_site_server_version[];
const char kartownik_site_server_version[] = KARTOWNIK_VERSION;

__attribute__((visibility("default"))) kartownik::SiteServer* kartownik_new_site_server(
    const std::string& root, bool log, const kartownik::SiteServerHost& host) noexcept {
  try {
    // Nothing here keeps the pointer, so the caller owns the server. An exception must not leave
    // this noexcept function, as it would end the program.
    return new kartownik::HttpSiteServer(root, log, host);
  } catch (...) {
    return nullptr;  // the program says it has no server
  }
}
}
// A C name carries no parameter types, so a signature that differs from the factory type would
// otherwise go unnoticed when the symbol is looked up.
static_assert(std::is_same_v<decltype(&kartownik_new_site_server), kartownik::SiteServerFactory>);
#else
namespace kartownik {

// The unnamed string is the factory's error message, which this variant never sets: the server is
// linked in and there is nothing to load.
std::unique_ptr<SiteServer> MakeSiteServer(const std::string& root, bool log, std::string&) {
  return std::make_unique<HttpSiteServer>(root, log, SiteServerHost{&ReadServedFile});
}

}  // namespace kartownik
#endif
