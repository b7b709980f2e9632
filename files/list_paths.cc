#include "files/list_paths.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace kartownik {
namespace {

#ifdef _WIN32
constexpr bool kNativeDrives = true;
constexpr char kSeparator = '\\';
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
#else
constexpr bool kNativeDrives = false;
constexpr char kSeparator = '/';
bool IsSeparator(char c) { return c == '/'; }
#endif

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The root a path begins with ("/", or on Windows "C:\", "C:", "\\" or "\"),
// empty for a relative path.
std::string_view RootOf(std::string_view path) {
  if (kNativeDrives && path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
    return path.substr(0, path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2);
  }
  if (kNativeDrives && path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    return path.substr(0, 2);
  }
  if (!path.empty() && IsSeparator(path[0])) return path.substr(0, 1);
  return {};
}

}  // namespace

bool DriveLettersAreNative() { return kNativeDrives; }

char DriveLetterOf(std::string_view path) {
  if (path.size() < 2 || !IsLetter(path[0]) || path[1] != ':') return 0;
  return static_cast<char>(path[0] & ~0x20);
}

// True when the part of path after its root has no empty, "." or ".."
// component and no trailing separator, so that it is normal as it stands
// (with the system's separators).
static bool IsNormal(std::string_view path, std::size_t from) {
  std::string_view rest = path.substr(from);
  if (rest.empty()) return true;
  if (kSeparator != '/' && rest.find('/') != std::string_view::npos) return false;
  // The usual path, in one pass: no component begins with a dot, none is
  // empty.
  char before = kSeparator;
  bool plain = true;
  for (const char c : rest) {
    if (before == kSeparator && (c == kSeparator || c == '.')) {
      plain = false;
      break;
    }
    before = c;
  }
  if (plain && before != kSeparator) return true;
  for (;;) {
    const std::size_t cut = rest.find(kSeparator);
    const std::string_view part = rest.substr(0, cut);
    if (part.empty() || part == "." || part == "..") return false;
    if (cut == std::string_view::npos) return true;
    rest.remove_prefix(cut + 1);  // a separator at the end leaves an empty part
  }
}

std::string NormalPath(std::string_view path) {
  const std::string_view root = RootOf(path);
  if (root.find('/') == std::string_view::npos || kSeparator == '/') {
    if (IsNormal(path, root.size())) return std::string(path);
  }
  std::vector<std::string_view> parts;
  std::size_t pos = root.size();
  while (pos <= path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (root.empty()) {
        parts.push_back(part);
      }  // at the root ".." stays at the root
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string out;
  for (const char c : root) out += IsSeparator(c) ? kSeparator : c;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += kSeparator;
    out += parts[i];
  }
  if (out.empty() && !path.empty()) out = ".";
  return out;
}

bool IsFullPath(std::string_view path) {
  const std::string_view root = RootOf(path);
  if (root.empty()) return false;
  // On Windows "C:name" and "\name" depend on the current drive or folder.
  return !kNativeDrives || (root.size() == 3 || (root.size() == 2 && IsSeparator(root[0])));
}

// NormalPath(path) == path, without making the normal path where the path
// is normal as it stands (the usual folder of a list).
static bool NormalAsItStands(std::string_view path) {
  const std::string_view root = RootOf(path);
  if ((root.find('/') == std::string_view::npos || kSeparator == '/') && IsNormal(path, root.size())) {
    return true;
  }
  return NormalPath(path) == path;
}

void JoinPathInto(const std::string& folder, std::string_view path, std::string& out) {
  if (path.empty()) {
    out.clear();
    return;
  }
  if (IsFullPath(path)) {
    out = NormalPath(path);
    return;
  }
  out.assign(folder);
  if (out.empty() || !IsSeparator(out.back())) out += kSeparator;
  out += path;
  // A normal folder and a normal relative path join to a normal path. A
  // list's entries are joined to one folder one after another: the folder
  // found normal last is known as such.
  thread_local std::string normal_folder;
  if (IsNormal(path, 0)) {
    if (folder == normal_folder) return;
    if (NormalAsItStands(folder)) {
      normal_folder = folder;
      return;
    }
  }
  out = NormalPath(out);
}

std::string JoinPath(const std::string& folder, std::string_view path) {
  std::string joined;
  if (!path.empty()) joined.reserve(folder.size() + 1 + path.size());
  JoinPathInto(folder, path, joined);
  return joined;
}

std::string FullPath(std::string_view path) {
  if (path.empty() || IsFullPath(path)) return path.empty() ? std::string() : NormalPath(path);
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  return JoinPath(ec ? std::string(1, '.') : current.string(), path);
}

std::string FolderOf(std::string_view path) {
  const std::string_view root = RootOf(path);
  std::size_t cut = path.size();
  while (cut > root.size() && !IsSeparator(path[cut - 1])) --cut;
  while (cut > root.size() && IsSeparator(path[cut - 1])) --cut;
  if (cut <= root.size()) return std::string(root.empty() ? std::string_view(".") : root);
  return std::string(path.substr(0, cut));
}

void ResolveListPathInto(std::string_view written, const std::string& folder, const DriveMap& drives,
                         ListPath& out) {
  out.unmapped_drive = 0;
  if (written.empty()) {
    out.path.clear();
    return;
  }
  // The usual entry, relative with forward slashes, is joined as it stands.
  if (kNativeDrives || (written.find('\\') == std::string_view::npos && DriveLetterOf(written) == 0 &&
                        !IsFullPath(written))) {
    JoinPathInto(folder, written, out.path);
    return;
  }
  std::string path(written);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (const char drive = DriveLetterOf(path); drive != 0) {
    const auto mapped = drives.find(drive);
    if (mapped == drives.end()) {
      out.path.assign(written);
      out.unmapped_drive = drive;
      return;
    }
    // "C:\x" and "C:x" alike: the rest is taken from the drive's folder.
    path = mapped->second + "/" + path.substr(2);
  }
  if (IsFullPath(path) && IsNormal(path, RootOf(path).size())) {
    out.path = std::move(path);
    return;
  }
  JoinPathInto(folder, path, out.path);
}

ListPath ResolveListPath(std::string_view written, const std::string& folder,
                         const DriveMap& drives) {
  ListPath resolved;
  ResolveListPathInto(written, folder, drives, resolved);
  return resolved;
}

std::string ListPathForFile(const std::string& path, const DriveMap& drives) {
  if (kNativeDrives) return path;
  const DriveMap::value_type* best = nullptr;
  std::size_t best_size = 0;
  for (const auto& drive : drives) {
    const std::string folder = NormalPath(drive.second);
    const bool inside = path == folder ||
                        (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                         (folder == "/" || path[folder.size()] == '/'));
    if (inside && (best == nullptr || folder.size() > best_size)) {
      best = &drive;
      best_size = folder.size();
    }
  }
  if (best == nullptr) return path;
  std::string rest = best_size >= path.size() ? std::string() : path.substr(best_size);
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return std::string(1, best->first) + ":\\" + rest;
}

}  // namespace kartownik
