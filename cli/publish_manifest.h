// The manifest of a published site: the files sent to one server folder,
// each with its size and the SHA-256 of its content. It is kept on the
// server itself, as the hidden file .kartownik-manifest in the target
// folder, so that a publish from another machine, or after the local files
// were lost, still sends only what differs. Its text (UTF-8, LF):
//
//   # kartownik-manifest 1
//   <64 hex digits of SHA-256> <size in bytes> <relative path>
//
// one line a file, sorted by path; in the path '%' and the control bytes
// are written as %XX. Lines starting with '#' are comments. A later version
// of the format names a higher number: this version leaves such a manifest
// alone. A version 1 manifest that does not read is taken as empty: the
// publish then sends every file again and removes nothing.
#ifndef KARTOWNIK_CLI_PUBLISH_MANIFEST_H_
#define KARTOWNIK_CLI_PUBLISH_MANIFEST_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kartownik {

/// One file of a manifest.
struct ManifestEntry {
  std::string sha256;       ///< 64 lower-case hex digits
  std::uint64_t size = 0;
};

/// The files of a manifest by relative path.
using Manifest = std::map<std::string, ManifestEntry>;

/// The manifest's text.
std::string FormatManifest(const Manifest& manifest);

/// Reads a manifest's text into manifest; false (manifest empty) when the
/// text is not a version 1 manifest or a line is malformed.
bool ParseManifest(std::string_view text, Manifest& manifest);

/// The version a manifest's first line names ("# kartownik-manifest N"); 0
/// when it names none.
int ManifestVersion(std::string_view text);

/// The size and SHA-256 of a file; false when it cannot be read (or
/// libcrypto cannot be loaded).
bool HashFile(const std::string& path, ManifestEntry& entry);

/// What a publish does: the files to send (new or changed, by path) and the
/// files to remove from the server.
struct PublishPlan {
  std::vector<std::string> send;
  std::vector<std::string> remove;
  std::size_t unchanged = 0;
  std::uint64_t send_bytes = 0;
};

/// Compares the site's files (local) with the server's manifest (remote):
/// a file is sent when the server lacks it or its size or hash differ; a
/// file of remote that the site no longer has is removed only when
/// remove_missing (and only such files: nothing the manifest does not name
/// is ever removed).
PublishPlan PlanPublish(const Manifest& local, const Manifest& remote, bool remove_missing);

}  // namespace kartownik

#endif  // KARTOWNIK_CLI_PUBLISH_MANIFEST_H_
