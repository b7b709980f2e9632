/*
 * Finds a password in a netrc file, the desktop's secret service or on the terminal. For netrc,
 * the text is split into words, the words are searched for an entry that fits host and login, and
 * the result reaches the caller only once the file's mode has been checked. The three sources do
 * not call one another, so the order in which they are tried is the caller's choice.
 */
#include "cli/publish_credentials.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "cli/publish_libs.h"
#include "platform/file_io.h"

namespace kartownik {
namespace {

// The words of a netrc text; a word in double quotes may hold spaces and
// backslash escapes.
std::vector<std::string> NetrcWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    if (i >= text.size()) break;
    std::string word;
    if (text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        // A backslash gives way to the character after it, so a quoted a\"b is read as a"b; one
        // that ends the text is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        word += text[i++];
      }
      // Past the closing quote. Without one, i ends up one beyond the text, which the loop's test
      // and find() both accept.
      ++i;
    } else {
      while (i < text.size() && !space(text[i])) word += text[i++];
    }
    words.push_back(std::move(word));
    // "macdef NAME": the lines after it, up to an empty line, are a macro.
    if (words.size() >= 2 && words[words.size() - 2] == "macdef") {
      const std::size_t line_end = text.find('\n', i);
      if (line_end == std::string_view::npos) break;
      // The search starts at the line feed that ends the macdef line itself, so a macro with no
      // lines ends at once.
      const std::size_t end = text.find("\n\n", line_end);
      // Takes "macdef" and its name out again, so that NetrcLookup sees nothing of the macro.
      words.resize(words.size() - 2);
      if (end == std::string_view::npos) break;
      i = end + 2;
    }
  }
  return words;
}

// An IPv6 host comes in a URL's brackets: "[::1]" is looked up as "::1". Other names pass
// unchanged.
std::string Unbracketed(const std::string& host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

// Walks the words entry by entry, in file order; the first entry that counts ends the search.
bool NetrcLookup(std::string_view text, const std::string& host, std::string& login,
                 std::string& password) {
  const std::vector<std::string> words = NetrcWords(text);
  const std::string name = Unbracketed(host);
  std::size_t i = 0;
  while (i < words.size()) {
    bool matches = false;
    if (words[i] == "machine" && i + 1 < words.size()) {
      matches = words[i + 1] == name;
      i += 2;
    } else if (words[i] == "default") {
      matches = true;
      ++i;
    } else {
      ++i;
      continue;
    }
    std::string entry_login, entry_password;
    // Reads the entry to its end even when the host differs, which leaves i at the next "machine"
    // or "default".
    while (i < words.size() && words[i] != "machine" && words[i] != "default") {
      if (i + 1 < words.size() && words[i] == "login") entry_login = words[i + 1];
      if (i + 1 < words.size() && words[i] == "password") entry_password = words[i + 1];
      // A keyword is skipped together with its value, so a password that happens to be "machine"
      // does not start a new entry.
      i += (words[i] == "login" || words[i] == "password" || words[i] == "account") ? 2 : 1;
    }
    // An entry that names no login also counts for a given one; login then stays as the caller set
    // it.
    if (!matches || (!login.empty() && !entry_login.empty() && entry_login != login)) continue;
    if (login.empty()) login = entry_login;
    password = entry_password;
    return true;
  }
  return false;
}

std::string NetrcPath() {
#ifdef _WIN32
  for (const char* variable : {"HOME", "USERPROFILE"}) {
    const char* home = std::getenv(variable);
    if (home != nullptr && *home != '\0') return std::string(home) + "\\_netrc";
  }
  return {};
#else
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::string(home) + "/.netrc" : std::string();
#endif
}

bool NetrcCredentials(const std::string& host, std::string& login, std::string& password,
                      std::string& error) {
  const std::string path = NetrcPath();
  if (path.empty()) return false;
  std::string text;
  if (!ReadFileBytes(path, text)) return false;
#ifndef _WIN32
  struct stat st;
  // Any permission bit for the group or others counts: 0640 & 077 is 040, so shared; 0600 & 077 is
  // 0.
  const bool shared = ::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0;
#else
  const bool shared = false;
#endif
  // The lookup works on copies, so login and password are unchanged on every false return.
  std::string found_login = login, found_password;
  if (!NetrcLookup(text, host, found_login, found_password)) return false;
  // An entry without a password gives nothing away, so the file's mode does not matter for it.
  if (shared && !found_password.empty()) {
    error = "plik " + path + " z hasłem mogą czytać inni użytkownicy; popraw to: chmod 600 " + path;
    return false;
  }
  login = found_login;
  password = found_password;
  return true;
}

bool SecretServicePassword(const std::string& protocol, const std::string& host, long port,
                           const std::string& user, std::string& password) {
#ifdef KARTOWNIK_SECRET_LIBRARY
  // Without a session bus libsecret could try to start one.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') return false;
  const SecretFunctions* secret = Secret();
  if (secret == nullptr) return false;
  GError* error = nullptr;
  const std::string server = Unbracketed(host);
  // The arguments are variadic, so nothing converts them to the types libsecret reads: the port
  // must be passed as a gint, and the list must end in a null pointer.
  gchar* found = secret->password_lookup_sync(
      secret->get_schema(SECRET_SCHEMA_TYPE_COMPAT_NETWORK), nullptr, &error, "user", user.c_str(),
      "server", server.c_str(), "protocol", protocol.c_str(), "port", static_cast<gint>(port),
      static_cast<const char*>(nullptr));
  if (error != nullptr) secret->error_free(error);
  if (found == nullptr) return false;
  password = found;
  // The string belongs to libsecret and goes back to its own free function, after the copy is
  // made.
  secret->password_free(found);
  return true;
#else
  (void)protocol;
  (void)host;
  (void)port;
  (void)user;
  (void)password;
  return false;
#endif
}

bool AskPassword(const std::string& prompt, std::string& password) {
#ifdef _WIN32
  (void)prompt;
  (void)password;
  return false;
#else
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return false;
  struct termios old_mode;
  if (::tcgetattr(tty, &old_mode) != 0) {
    ::close(tty);
    return false;
  }
  struct termios quiet = old_mode;
  // ECHONL would show the line feed even with ECHO off; the new line after the answer is written
  // below instead.
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  // In canonical mode the terminal handles Backspace itself and hands over the line when it is
  // finished.
  quiet.c_lflag |= ICANON;
  // Ctrl-C while the question waits ends the program as ever (by a second
  // signal), with the terminal showing what is typed again.
  CatchNextInterrupt([tty, old_mode] {
    ::tcsetattr(tty, TCSANOW, &old_mode);
    (void)!::write(tty, "\n", 1);
    ::kill(::getpid(), SIGINT);
  });
  // Quiet before the question shows, so that nothing typed at once is shown.
  ::tcsetattr(tty, TCSAFLUSH, &quiet);
  (void)!::write(tty, prompt.data(), prompt.size());
  password.clear();
  bool ok = false;
  char c;
  ssize_t n;
  while ((n = ::read(tty, &c, 1)) == 1) {
    // Enter alone is an answer too: true with an empty password.
    if (c == '\n' || c == '\r') {
      ok = true;
      break;
    }
    password += c;
  }
  ::tcsetattr(tty, TCSANOW, &old_mode);
  // Dropped only after the mode is restored, so an interrupt in between still finds it, and before
  // tty is closed, since it writes there.
  CatchNextInterrupt(nullptr);
  (void)!::write(tty, "\n", 1);
  ::close(tty);
  // The input ended or failed before Enter, so the part typed so far is not used.
  if (!ok) password.clear();
  return ok;
#endif
}

}  // namespace kartownik
