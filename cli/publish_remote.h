// The web server's folder, over FTP, FTP with explicit TLS, or SFTP, through
// libcurl. One connection is kept and reused from request to request (and
// made again after it drops). Every file is uploaded under a temporary name
// beside its place and renamed into place, so a visitor sees the old file or
// the new one, never part of one.
#ifndef KARTOWNIK_CLI_PUBLISH_REMOTE_H_
#define KARTOWNIK_CLI_PUBLISH_REMOTE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kartownik {

enum class Protocol { kFtp, kFtps, kSftp };

/// Where a site goes: parsed from ftp://, ftps:// (explicit TLS) or sftp://
/// URLs with a folder.
struct Target {
  Protocol protocol = Protocol::kFtp;
  std::string host;       ///< as in the URL (an IPv6 address in brackets)
  long port = 0;
  std::string user;       ///< decoded; empty when the URL names none
  std::string folder_url; ///< the folder's URL for libcurl, ending in '/', without the user
  std::string folder;     ///< the folder's decoded path, ending in '/' (SFTP: from the root, "/~/" for the home)
};

/// Parses a target URL; false with a Polish error for another scheme, a
/// password in the URL (it would show in the process list), a query or a
/// fragment, or a URL libcurl cannot read.
bool ParseTarget(const std::string& url, Target& target, std::string& error);

/// The name a file is uploaded under before it is renamed into place: a
/// hidden name beside it that the site's selection never sends.
std::string TemporaryRemoteName(const std::string& name);

struct RemoteOptions {
  bool insecure = false;       ///< TLS: no check of the certificate and host name
  std::string ca_file;         ///< TLS: certificates to verify against, else the system's
  std::string known_hosts;     ///< SFTP: the known_hosts file
  std::string private_key;     ///< SFTP: a key file to log in with, else none
  std::string user;            ///< the login, when known
  std::string password;        ///< empty: none (SFTP then logs in with keys or the agent)
};

/// How a request ended.
enum class RemoteResult {
  kOk,
  kMissing,      ///< Fetch: the file is not there
  kDropped,      ///< the connection failed or dropped: worth trying again
  kLoginDenied,  ///< the server refused the login or password
  kFailed,       ///< any other failure (a refused certificate or host key, no permission)
  kInterrupted,  ///< stopped by the interrupt flag
};

class Remote {
 public:
  /// interrupt, when set during an upload that may be interrupted, stops it.
  Remote(const Target& target, const RemoteOptions& options, const std::atomic<bool>* interrupt);
  ~Remote();
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;

  /// The content of a file of the folder (relative path).
  RemoteResult Fetch(const std::string& relative, std::string& out);
  /// Uploads the local file under its temporary name, creating missing
  /// folders, and renames it into place. progress gets the bytes sent so
  /// far. With interruptible, the interrupt flag stops the upload (the file
  /// in place stays as it was).
  RemoteResult PutFile(const std::string& local_path, const std::string& relative, bool interruptible,
                       const std::function<void(std::uint64_t)>& progress);
  /// As PutFile, for bytes held in memory; never interrupted.
  RemoteResult PutBytes(const std::string& bytes, const std::string& relative);
  /// Removes a file of the folder; one already gone counts as removed.
  RemoteResult Remove(const std::string& relative);

  /// The Polish text of the last failure.
  const std::string& Error() const { return error_; }
  void SetPassword(const std::string& password);

 private:
  struct Impl;
  Impl* impl_;
  std::string error_;
};

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_PUBLISH_REMOTE_H_
