/*
 * Turns a server URL into a Target and works on that server's files through one libcurl handle. A
 * request takes three steps in a fixed order: Begin wipes the handle and sets the shared options,
 * the calling method adds its own, and Perform runs it and maps the libcurl code to a RemoteResult
 * with a Polish message. An upload goes to a temporary name, then rename commands follow on the
 * same connection. The function table api is shared by all the code here; the interrupt and
 * progress settings live in Impl and last from request to request until a method changes them.
 */
#include "cli/publish_remote.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "cli/publish_libs.h"

namespace kartownik {
namespace {

// Set before any handle is made (ParseTarget, Remote).
const CurlFunctions* api = nullptr;

// Owns one libcurl URL handle. The handle is made by the member initializer, so api has to be set
// before an object is declared.
struct CurlUrl {
  CURLU* handle = api->url();
  ~CurlUrl() { api->url_cleanup(handle); }
  /// A part of the URL; empty when it has none.
  std::string Get(CURLUPart part, unsigned flags = 0) const {
    char* value = nullptr;
    if (api->url_get(handle, part, &value, flags) != CURLUE_OK || value == nullptr) return {};
    // Copied first, because the buffer belongs to libcurl and is released on the next line.
    std::string out = value;
    api->free(value);
    return out;
  }
  bool Has(CURLUPart part) const {
    char* value = nullptr;
    const bool has = api->url_get(handle, part, &value, 0) == CURLUE_OK && value != nullptr;
    // Freed on both outcomes: value is still null when the part is absent, and libcurl's free
    // accepts null.
    api->free(value);
    return has;
  }
};

// Percent-encodes a relative path one segment at a time, so that '/' stays a separator: "my
// img/a.png" becomes "my%20img/a.png". Escaping the whole string at once would turn the slash into
// %2F.
std::string Escaped(CURL* curl, const std::string& relative) {
  std::string out;
  std::size_t start = 0;
  // The <= lets the empty segment after a trailing '/' take its turn: for "img/" the last pass has
  // start 4, equal to the size, adds nothing and ends the loop.
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    const std::string part = relative.substr(start, slash - start);
    char* escaped = api->easy_escape(curl, part.c_str(), static_cast<int>(part.size()));
    if (escaped != nullptr) {
      out += escaped;
      api->free(escaped);
    }
    if (slash < relative.size()) out += '/';
    start = slash + 1;
  }
  return out;
}

// Keeps the trailing '/', so that folder + name gives the path back: "img/a.png" yields "img/",
// and a file at the top yields an empty string.
std::string FolderOf(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
}

std::string NameOf(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// A path in an SFTP quote command: in double quotes, '"' and '\' escaped.
std::string Quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Owns a libcurl string list. libcurl keeps only the pointer to a list given as an option, so the
// object has to stay in scope until Perform has returned.
struct SList {
  curl_slist* list = nullptr;
  ~SList() { api->slist_free_all(list); }
  void Add(const std::string& line) { list = api->slist_append(list, line.c_str()); }
};

struct Memory {
  const std::string* bytes;
  std::size_t at = 0;
};

// Read callback for an upload from memory. It hands out at most what is left after at; once all is
// sent, n is 0, which libcurl takes as the end of the data.
std::size_t ReadMemory(char* buffer, std::size_t size, std::size_t count, void* data) {
  auto* memory = static_cast<Memory*>(data);
  const std::size_t n = std::min(size * count, memory->bytes->size() - memory->at);
  memory->bytes->copy(buffer, n, memory->at);
  memory->at += n;
  return n;
}

// Write callback. libcurl may call it many times for one file, so it appends; returning less than
// size * count would make libcurl abort the transfer.
std::size_t WriteString(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

// Fills target step by step, so after a false return it may be partly changed and should not be
// used.
bool ParseTarget(const std::string& url, Target& target, std::string& error) {
  api = Curl(error);
  if (api == nullptr) return false;
  CurlUrl u;
  // The flag lets schemes that libcurl does not support through the parser, so that the scheme
  // check below answers them with its own message.
  if (api->url_set(u.handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    error = "nieprawidłowy adres serwera: " + url;
    return false;
  }
  const std::string scheme = u.Get(CURLUPART_SCHEME);
  if (scheme == "ftp") {
    target.protocol = Protocol::kFtp;
  } else if (scheme == "ftps") {
    target.protocol = Protocol::kFtps;
  } else if (scheme == "sftp") {
    target.protocol = Protocol::kSftp;
  } else {
    error = "adres serwera musi zaczynać się od ftp://, ftps:// lub sftp://: " + url;
    return false;
  }
  if (u.Has(CURLUPART_PASSWORD)) {
    error = "hasło nie może być częścią adresu (widać je na liście procesów); "
            "zapisz je w ~/.netrc albo podaj, gdy program o nie zapyta";
    return false;
  }
  if (u.Has(CURLUPART_QUERY) || u.Has(CURLUPART_FRAGMENT)) {
    error = "adres serwera nie może zawierać '?' ani '#': " + url;
    return false;
  }
  target.host = u.Get(CURLUPART_HOST);
  if (target.host.empty()) {
    error = "brak nazwy serwera w adresie: " + url;
    return false;
  }
  const std::string port = u.Get(CURLUPART_PORT);
  // Both FTP kinds default to 21, since explicit TLS starts on the ordinary FTP port and is
  // switched on by a command there.
  target.port = port.empty() ? (target.protocol == Protocol::kSftp ? 22 : 21) : std::stol(port);
  target.user = u.Get(CURLUPART_USER, CURLU_URLDECODE);
  std::string path = u.Get(CURLUPART_PATH);
  if (path.empty()) path = "/";
  if (path.back() != '/') path += '/';
  // ftps is written as ftp here: the scheme ftps would make libcurl start TLS at once, while Begin
  // asks for explicit TLS through CURLOPT_USE_SSL. The path is still percent-encoded at this
  // point. An ftps URL with path /www and no port ends up with scheme ftp, port 21 and path /www/.
  target.folder_url = std::string(target.protocol == Protocol::kSftp ? "sftp://" : "ftp://") +
                      target.host + ":" + std::to_string(target.port) + path;
  CurlUrl decoded;
  (void)api->url_set(decoded.handle, CURLUPART_URL, target.folder_url.c_str(), 0);
  // The SFTP rename and rm commands take plain paths, not URLs, so the path is kept in decoded
  // form too: /my%20site/ becomes "/my site/".
  target.folder = decoded.Get(CURLUPART_PATH, CURLU_URLDECODE);
  return true;
}

// Takes a bare name, not a path: "a.png" gives ".a.png.kartownik-part". NeverPublished recognizes
// this form by its leading dot and its ending, so a change here has to be made there as well.
std::string TemporaryRemoteName(const std::string& name) { return "." + name + ".kartownik-part"; }

struct Remote::Impl {
  Target target;
  RemoteOptions options;
  const std::atomic<bool>* interrupt = nullptr;
  CURL* curl = nullptr;
  // libcurl writes into this buffer through a stored pointer, so it has to live as long as the
  // requests do; Impl is on the heap and stays at one address.
  char errors[CURL_ERROR_SIZE] = {};
  // Whether the interrupt flag counts for the current request. Each public method sets it, since
  // Begin leaves it alone.
  bool interruptible = false;
  std::function<void(std::uint64_t)> progress;
  int key_match = -1;  ///< the last host key check (a curl_khmatch), -1 none
  CURLcode last_code = CURLE_OK;  ///< of the last request

  // libcurl calls this regularly during a request. A return other than 0 aborts the transfer with
  // CURLE_ABORTED_BY_CALLBACK, which Perform reports as kInterrupted.
  static int OnProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto* self = static_cast<Impl*>(data);
    if (self->interruptible && self->interrupt != nullptr && self->interrupt->load()) return 1;
    if (self->progress) self->progress(static_cast<std::uint64_t>(sent));
    return 0;
  }

  // Accepts only a key that known_hosts holds for this host. The match is stored because libcurl's
  // error code alone does not tell a changed key from an unknown one; Perform reads it to choose
  // the message.
  static int OnHostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* data) {
    static_cast<Impl*>(data)->key_match = match;
    return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
  }

  /// Prepares the handle for a request on url (the connection is kept).
  void Begin(const std::string& url) {
    if (curl == nullptr) return;
    // A reset drops the options of the request before, among them pointers to lists and buffers
    // that are gone by now, but keeps open connections. For this reason a method's own options
    // have to be set after Begin.
    api->easy_reset(curl);
    // An empty buffer tells Perform that libcurl left no detail, and it then uses the general text
    // for the code.
    errors[0] = '\0';
    // No key check happens on a reused connection, so a value left from an earlier request would
    // mislead Perform.
    key_match = -1;
    api->easy_setopt(curl, CURLOPT_URL, url.c_str());
    api->easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    api->easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    // A connection that moves nothing for a minute is dropped.
    api->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    if (!options.user.empty()) api->easy_setopt(curl, CURLOPT_USERNAME, options.user.c_str());
    if (!options.password.empty()) api->easy_setopt(curl, CURLOPT_PASSWORD, options.password.c_str());
    // With libcurl's default of 1 the progress function is not called, and neither the interrupt
    // flag nor the progress report would work.
    api->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    api->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    api->easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    if (target.protocol == Protocol::kSftp) {
      api->easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS, options.known_hosts.c_str());
      api->easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, &Impl::OnHostKey);
      api->easy_setopt(curl, CURLOPT_SSH_KEYDATA, this);
      long auth = CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_AGENT;
      // Password logins are offered only when there is a password to give; otherwise just keys and
      // the agent are tried.
      if (!options.password.empty()) auth |= CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
      api->easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, auth);
      if (!options.private_key.empty()) {
        api->easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE, options.private_key.c_str());
      }
    } else {
      // Passive mode is libcurl's default (EPSV, then PASV).
      api->easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
      if (target.protocol == Protocol::kFtps) {
        // CURLUSESSL_ALL makes the request fail when the server refuses TLS. A weaker level could
        // let the login go on unencrypted.
        api->easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        if (!options.ca_file.empty()) api->easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
        // This applies to FTPS alone; the SFTP host key check above does not look at insecure.
        if (options.insecure) {
          api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
          api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        }
      }
    }
  }

  // Only the relative part is escaped, as folder_url is encoded already: a second pass would turn
  // its %20 into %2520.
  std::string FileUrl(const std::string& relative) const {
    return target.folder_url + Escaped(curl, relative);
  }

  /// Runs the prepared request; the outcome, with error set on a failure.
  RemoteResult Perform(const std::string& what, std::string& error) {
    if (curl == nullptr) {
      std::string why;
      // Without a handle, Curl is asked again to tell the two causes apart: libcurl did not load,
      // or it loaded and gave no handle.
      if (Curl(why) == nullptr) error = why;
      else error = what + ": brak pamięci na połączenie";
      return RemoteResult::kFailed;
    }
    const CURLcode code = api->easy_perform(curl);
    // Kept because kFailed covers many codes, and Put has to recognize a refused rename among
    // them.
    last_code = code;
    if (code == CURLE_OK) return RemoteResult::kOk;
    if (code == CURLE_REMOTE_ACCESS_DENIED && target.protocol != Protocol::kSftp) {
      // FTP: a folder that is not there (CWD refused) holds no file either.
      long reply = 0;
      api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
      // Only reply 550 is read as missing. Any other refusal goes on to the switch and ends in its
      // default as kFailed.
      if (reply == 550) {
        error = what + ": nie ma takiego pliku ani katalogu na serwerze";
        return RemoteResult::kMissing;
      }
    }
    const std::string detail = errors[0] != '\0' ? errors : api->easy_strerror(code);
    const std::string where = target.host + ":" + std::to_string(target.port);
    switch (code) {
      case CURLE_ABORTED_BY_CALLBACK:
        error = what + ": przerwane";
        return RemoteResult::kInterrupted;
      case CURLE_LOGIN_DENIED:
        error = "serwer " + where + " nie przyjął użytkownika lub hasła (" + detail + ")";
        return RemoteResult::kLoginDenied;
      case CURLE_REMOTE_FILE_NOT_FOUND:
        error = what + ": nie ma takiego pliku na serwerze";
        return RemoteResult::kMissing;
      // libcurl uses this code both for a TLS certificate and for an SSH host key. key_match stays
      // at -1 under TLS, so the last branch, with its hint about --cacert, is the one for
      // certificates.
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
        if (key_match == CURLKHMATCH_MISMATCH) {
          error = "KLUCZ SERWERA " + where + " SIĘ ZMIENIŁ: nie jest taki jak w " +
                  options.known_hosts +
                  ". Ktoś może podszywać się pod serwer, więc niczego nie wysyłam. Gdy zmiana "
                  "jest zamierzona, usuń stary klucz (ssh-keygen -R '[" + target.host + "]:" +
                  std::to_string(target.port) + "') i dopisz nowy, sprawdziwszy jego odcisk.";
        } else if (key_match == CURLKHMATCH_MISSING) {
          error = "nie znam klucza serwera " + where + " (nie ma go w " + options.known_hosts +
                  "). Sprawdź odcisk klucza u administratora i dopisz klucz, np. ssh-keyscan -p " +
                  std::to_string(target.port) + " " + target.host + " >> " + options.known_hosts;
        } else {
          error = "nie mogę potwierdzić tożsamości serwera " + where + " (" + detail +
                  "); gdy serwer ma własny certyfikat, wskaż go przez --cacert";
        }
        return RemoteResult::kFailed;
      case CURLE_USE_SSL_FAILED:
        error = "serwer " + where + " nie obsługuje szyfrowania TLS (AUTH TLS); " + detail;
        return RemoteResult::kFailed;
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_CONNECT:
      case CURLE_OPERATION_TIMEDOUT:
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
      case CURLE_PARTIAL_FILE:
      case CURLE_FTP_ACCEPT_FAILED:
      case CURLE_FTP_ACCEPT_TIMEOUT:
      case CURLE_FTP_CANT_GET_HOST:
      case CURLE_FTP_WEIRD_PASV_REPLY:
      case CURLE_FTP_WEIRD_227_FORMAT:
      case CURLE_FTP_WEIRD_SERVER_REPLY:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSH:
        error = what + ": połączenie z " + where + " zostało przerwane lub nie powstało (" +
                detail + ")";
        return RemoteResult::kDropped;
      default:
        error = what + ": " + detail;
        return RemoteResult::kFailed;
    }
  }

  /// Whether relative exists on the server, by a request without data.
  RemoteResult Exists(const std::string& relative, std::string& error) {
    // Begin also clears the quote list of the command that came before, so the probe does not send
    // it a second time.
    Begin(FileUrl(relative));
    api->easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return Perform(relative, error);
  }

  // Uploads to the temporary name, then renames. source sets where the bytes come from and how
  // many there are; it is called after Begin, whose reset would wipe those options.
  RemoteResult Put(const std::string& relative, const std::function<void(CURL*)>& source,
                   std::string& error) {
    const std::string folder = FolderOf(relative);
    const std::string name = NameOf(relative);
    const std::string temp = TemporaryRemoteName(name);
    Begin(FileUrl(folder + temp));
    api->easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // Creates missing folders on the way and, when creating one fails, tries once more to enter
    // it, in case another client has just made it.
    api->easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
    source(curl);
    SList rename;
    if (target.protocol == Protocol::kSftp) {
      // SFTP commands get full decoded paths. With folder "/www/" and relative "img/a.png", this
      // renames "/www/img/.a.png.kartownik-part" to "/www/img/a.png".
      rename.Add("rename " + Quoted(target.folder + folder + temp) + " " +
                 Quoted(target.folder + relative));
    } else {
      // After the upload the connection is in the file's folder.
      rename.Add("RNFR " + temp);
      rename.Add("RNTO " + name);
    }
    // Commands in POSTQUOTE are sent only after a transfer that succeeded, so an interrupted or
    // broken upload does not reach the rename.
    api->easy_setopt(curl, CURLOPT_POSTQUOTE, rename.list);
    RemoteResult result = Perform(relative, error);
    // Both tests are needed: kFailed alone also stands for errors where the upload itself did not
    // finish.
    if (result == RemoteResult::kFailed && last_code == CURLE_QUOTE_ERROR) {
      // The upload arrived but the rename was refused: SFTP version 3, and
      // some FTP servers, rename only onto a free name. The old file is
      // removed first, and the new one takes its place at once.
      SList replace;
      if (target.protocol == Protocol::kSftp) {
        Begin(target.folder_url);
        // libcurl stops at the first quote command that fails, so the rename is sent only when the
        // removal went through.
        replace.Add("rm " + Quoted(target.folder + relative));
        replace.Add("rename " + Quoted(target.folder + folder + temp) + " " +
                    Quoted(target.folder + relative));
      } else {
        Begin(FileUrl(folder));
        replace.Add("DELE " + name);
        replace.Add("RNFR " + temp);
        replace.Add("RNTO " + name);
      }
      // Without this the request on a folder URL would go on to list the folder.
      api->easy_setopt(curl, CURLOPT_NOBODY, 1L);
      api->easy_setopt(curl, CURLOPT_QUOTE, replace.list);
      result = Perform(relative, error);
    }
    return result;
  }
};

// No connection is opened here; the first request does that. interrupt is kept as a pointer, so
// the flag has to outlive this object; null means there is no flag.
Remote::Remote(const Target& target, const RemoteOptions& options, const std::atomic<bool>* interrupt)
    : impl_(new Impl) {
  std::string error;
  if (api == nullptr) api = Curl(error);
  impl_->target = target;
  impl_->options = options;
  impl_->interrupt = interrupt;
  impl_->curl = api != nullptr ? api->easy_init() : nullptr;
}

Remote::~Remote() {
  // Also closes the connection that was kept open between requests.
  if (impl_->curl != nullptr) api->easy_cleanup(impl_->curl);
  delete impl_;
}

// Takes effect with the next request, when Begin hands the password to libcurl again.
void Remote::SetPassword(const std::string& password) { impl_->options.password = password; }

RemoteResult Remote::Fetch(const std::string& relative, std::string& out) {
  out.clear();
  impl_->Begin(impl_->FileUrl(relative));
  impl_->interruptible = false;
  impl_->progress = nullptr;
  api->easy_setopt(impl_->curl, CURLOPT_WRITEFUNCTION, &WriteString);
  api->easy_setopt(impl_->curl, CURLOPT_WRITEDATA, &out);
  const RemoteResult result = impl_->Perform(relative, error_);
  // A transfer may break after some bytes were appended, so a caller gets the whole content or
  // nothing.
  if (result != RemoteResult::kOk) out.clear();
  return result;
}

RemoteResult Remote::PutFile(const std::string& local_path, const std::string& relative,
                             bool interruptible, const std::function<void(std::uint64_t)>& progress) {
  // The file stays open until Put has returned, and is closed on each way out of the method.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(local_path.c_str(), "rb"), std::fclose);
  if (!file) {
    error_ = "nie mogę otworzyć pliku " + local_path;
    return RemoteResult::kFailed;
  }
  std::fseek(file.get(), 0, SEEK_END);
  const long size = std::ftell(file.get());
  // The measuring left the position at the end; the upload reads from the current position.
  std::fseek(file.get(), 0, SEEK_SET);
  impl_->interruptible = interruptible;
  impl_->progress = progress;
  const RemoteResult result = impl_->Put(
      relative,
      [&](CURL* curl) {
        // No read function is set: libcurl's default one calls fread on READDATA, which therefore
        // has to be a FILE*.
        api->easy_setopt(curl, CURLOPT_READDATA, file.get());
        api->easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
      },
      error_);
  // Later requests should not react to the flag, nor call a progress function whose captured
  // variables may be gone.
  impl_->interruptible = false;
  impl_->progress = nullptr;
  return result;
}

RemoteResult Remote::PutBytes(const std::string& bytes, const std::string& relative) {
  // Holds a pointer to the caller's bytes, not a copy. This is enough because Put does not return
  // before the request has ended.
  Memory memory{&bytes};
  impl_->interruptible = false;
  impl_->progress = nullptr;
  return impl_->Put(
      relative,
      [&](CURL* curl) {
        api->easy_setopt(curl, CURLOPT_READFUNCTION, &ReadMemory);
        api->easy_setopt(curl, CURLOPT_READDATA, &memory);
        api->easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
      },
      error_);
}

RemoteResult Remote::Remove(const std::string& relative) {
  impl_->interruptible = false;
  impl_->progress = nullptr;
  SList command;
  if (impl_->target.protocol == Protocol::kSftp) {
    impl_->Begin(impl_->target.folder_url);
    command.Add("rm " + Quoted(impl_->target.folder + relative));
  } else {
    impl_->Begin(impl_->FileUrl(FolderOf(relative)));
    command.Add("DELE " + NameOf(relative));
  }
  api->easy_setopt(impl_->curl, CURLOPT_NOBODY, 1L);
  api->easy_setopt(impl_->curl, CURLOPT_QUOTE, command.list);
  const RemoteResult result = impl_->Perform(relative, error_);
  if (result == RemoteResult::kMissing) return RemoteResult::kOk;
  // A dropped connection or a refused login says nothing about the file, so it is passed on
  // without a further request.
  if (result != RemoteResult::kFailed) return result;
  // Refused: it counts as removed when it is not there.
  std::string ignored;
  // The probe writes its message to ignored, so error_ still describes the refused removal if that
  // is what gets returned.
  const RemoteResult exists = impl_->Exists(relative, ignored);
  return exists == RemoteResult::kMissing ? RemoteResult::kOk : result;
}

}  // namespace kartownik
