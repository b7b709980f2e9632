/*
 * Keeps the list of published files as text and works out from two such lists what a new publish
 * has to do. HashFile makes an entry from a file on disk, FormatManifest writes the entries one to
 * a line, ParseManifest reads them back, and PlanPublish compares the local list with the remote
 * one. Writer and reader must change together: the first line, the field order and the escaping
 * are shared between them.
 */
#include "cli/publish_manifest.h"

#include <cstdio>
#include <memory>

#include "cli/publish_libs.h"
#include "cli/publish_text.h"

namespace kartownik {
namespace {

constexpr std::string_view kFirstLine = "# kartownik-manifest 1";

// Keeps a path on one line: "50%" becomes "50%25" and a line feed "%0A". Spaces stay, since the
// path is the last field and runs to the line's end.
void AppendEscaped(std::string& out, std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : path) {
    // As a signed char, a UTF-8 byte such as 0xC5 would be negative and pass for a control
    // character.
    const auto u = static_cast<unsigned char>(c);
    if (c == '%' || u < 0x20 || u == 0x7f) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
}

bool Unescape(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must be there: "%41" gives 4 * 16 + 1 = 65, "A", while "%4" at the end fails the
    // whole path.
    if (i + 2 >= in.size() || HexDigitValue(in[i + 1]) < 0 || HexDigitValue(in[i + 2]) < 0) return false;
    out += static_cast<char>(HexDigitValue(in[i + 1]) * 16 + HexDigitValue(in[i + 2]));
    i += 2;
  }
  return true;
}

}  // namespace

std::string FormatManifest(const Manifest& manifest) {
  std::string out(kFirstLine);
  out += "\n# Pliki wysłane przez kartownik-cli publish: SHA-256, rozmiar, ścieżka.\n";
  for (const auto& [path, entry] : manifest) {
    out += entry.sha256;
    out += ' ';
    out += std::to_string(entry.size);
    out += ' ';
    AppendEscaped(out, path);
    out += '\n';
  }
  return out;
}

// All or nothing: one bad line empties manifest and returns false. When a path occurs twice, the
// later line wins.
bool ParseManifest(std::string_view text, Manifest& manifest) {
  manifest.clear();
  std::size_t pos = 0;
  bool first = true;
  std::string_view line;
  while (NextLine(text, pos, line)) {
    if (first) {
      first = false;
      if (line != kFirstLine) return false;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    // hash, size, path
    const std::size_t s1 = line.find(' ');
    // With no first space the search is skipped, because npos + 1 would wrap to 0.
    const std::size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
    // A hash of exactly 64 characters, then a size and a path that are not empty.
    bool ok = s1 == 64 && s2 != std::string_view::npos && s2 > s1 + 1 && s2 + 1 < line.size();
    ManifestEntry entry;
    if (ok) {
      // Only lower-case digits, as HashFile writes them: PlanPublish compares hashes as plain
      // text.
      for (char c : line.substr(0, 64)) ok = ok && HexDigitValue(c) >= 0 && !(c >= 'A' && c <= 'F');
      entry.sha256 = std::string(line.substr(0, 64));
      for (char c : line.substr(s1 + 1, s2 - s1 - 1)) {
        // The bound is checked before multiplying: at most 1844674407370955160 so far, so that
        // times 10 plus 9 still fits in 64 bits.
        ok = ok && c >= '0' && c <= '9' && entry.size <= (UINT64_MAX - 9) / 10;
        if (ok) entry.size = entry.size * 10 + static_cast<std::uint64_t>(c - '0');
      }
    }
    std::string path;
    if (!ok || !Unescape(line.substr(s2 + 1), path)) {
      manifest.clear();
      return false;
    }
    manifest[std::move(path)] = std::move(entry);
  }
  if (first) return false;  // an empty file
  return true;
}

// Reads the number alone, also for versions whose first line ParseManifest refuses; 0 when the
// text does not start as a manifest.
int ManifestVersion(std::string_view text) {
  constexpr std::string_view kStart = "# kartownik-manifest ";
  if (text.substr(0, kStart.size()) != kStart) return 0;
  int version = 0;
  for (std::size_t i = kStart.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Stops before int can overflow; a longer number comes back cut short, but still above 100000.
    if (version > 100000) return version;
    version = version * 10 + (text[i] - '0');
  }
  return version;
}

bool HashFile(const std::string& path, ManifestEntry& entry) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  const CryptoFunctions* crypto = Crypto();
  if (crypto == nullptr) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(crypto->md_ctx_new(), crypto->md_ctx_free);
  if (!ctx || crypto->digest_init(ctx.get(), crypto->sha256(), nullptr) != 1) return false;
  unsigned char buffer[65536];
  std::uint64_t size = 0;
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    if (crypto->digest_update(ctx.get(), buffer, n) != 1) return false;
    size += n;
  }
  // fread returns 0 at the end of the file and on an error alike; without this, a partly read file
  // would get a valid-looking hash.
  if (std::ferror(file.get()) != 0) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (crypto->digest_final(ctx.get(), digest, &length) != 1) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  // entry is changed only from here on, when nothing can fail any more. The 32 bytes of SHA-256
  // become the 64 characters ParseManifest expects.
  entry.sha256.clear();
  for (unsigned int i = 0; i < length; ++i) {
    entry.sha256 += kHex[digest[i] >> 4];
    entry.sha256 += kHex[digest[i] & 15];
  }
  entry.size = size;
  return true;
}

// With a and b local, a and c remote, and a the same in both: a counts as unchanged, b is sent,
// and c is removed only if remove_missing is set.
PublishPlan PlanPublish(const Manifest& local, const Manifest& remote, bool remove_missing) {
  PublishPlan plan;
  for (const auto& [path, entry] : local) {
    const auto it = remote.find(path);
    if (it != remote.end() && it->second.size == entry.size && it->second.sha256 == entry.sha256) {
      ++plan.unchanged;
    } else {
      plan.send.push_back(path);
      plan.send_bytes += entry.size;
    }
  }
  if (remove_missing) {
    for (const auto& [path, entry] : remote) {
      if (local.count(path) == 0) plan.remove.push_back(path);
    }
  }
  return plan;
}

}  // namespace kartownik
