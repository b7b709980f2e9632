/*
 * Turns the records of a folder's pages into tab-separated lines and back, and keeps them in one
 * file per folder. A read finds the file by the folder's hash and hands its text to the parser,
 * which takes it only if the folder named inside matches. An update holds a lock while it reads
 * the file, lays the new records over the old and writes the result. Reading reports no errors:
 * what cannot be read is absent from the map.
 */
#include "files/page_times.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/etc_dir.h"
#include "platform/file_io.h"
#include "platform/text_stream.h"

namespace kartownik {
namespace {

constexpr char kHeader[] = "# Kartownik stron WWW: czasy plikow przy ostatnim zapisie stron\n";
constexpr std::size_t kFields = 6;  // name and five times

// FNV-1a, 64 bits: a stable name for a folder's file on every system.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : text) {
    // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed, which
    // would change the hash of non-ASCII folders.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The whole field must be a number that fits: "-1" reads, while "12x" leaves ptr short of the end
// and an overflow sets ec.
bool ReadTime(std::string_view field, long long& value) {
  if (field.empty()) return false;
  const char* end = field.data() + field.size();
  const auto [ptr, ec] = std::from_chars(field.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool Storable(std::string_view name) {
  return !name.empty() && name.find_first_of("\t\r\n") == std::string_view::npos;
}

}  // namespace

std::string PageTimesFile(const std::string& record_dir, std::string_view folder) {
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(Fnv1a(folder)));
  return record_dir + "/" + name;
}

FolderTimes ParsePageTimes(std::string_view text, std::string_view folder) {
  FolderTimes pages;
  bool ours = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '@') {
      ours = line.substr(1) == folder;
      if (!ours) return {};
      continue;
    }
    if (!ours) return {};  // records before the folder is named: not ours
    // Fields past the sixth are counted though not stored, so a longer line is refused like a
    // shorter one. Five tabs end the loop with count 5, and count + 1 is the 6 wanted.
    std::string_view fields[kFields];
    std::size_t count = 0;
    for (std::string_view rest = line;; ++count) {
      const std::size_t tab = rest.find('\t');
      if (count < kFields) fields[count] = rest.substr(0, tab);
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
    if (count + 1 != kFields || !Storable(fields[0])) continue;
    RecordedPage page;
    if (!ReadTime(fields[1], page.page) || !ReadTime(fields[2], page.inputs.data) ||
        !ReadTime(fields[3], page.inputs.template_time) || !ReadTime(fields[4], page.inputs.macro) ||
        !ReadTime(fields[5], page.inputs.list)) {
      continue;
    }
    pages[std::string(fields[0])] = page;
  }
  return pages;
}

std::string PageTimesText(std::string_view folder, const FolderTimes& pages) {
  std::vector<const FolderTimes::value_type*> sorted;
  sorted.reserve(pages.size());
  for (const auto& entry : pages) {
    if (Storable(entry.first)) sorted.push_back(&entry);
  }
  // The map has no order of its own; sorted, equal records give equal text.
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
  std::string text = kHeader;
  text += '@';
  text += folder;
  text += '\n';
  for (const auto* entry : sorted) {
    const RecordedPage& p = entry->second;
    text += entry->first;
    // This order has to match the one in which ParsePageTimes reads fields 1 to 5.
    for (const long long t : {p.page, p.inputs.data, p.inputs.template_time, p.inputs.macro,
                              p.inputs.list}) {
      text += '\t';
      text += std::to_string(t);
    }
    text += '\n';
  }
  return text;
}

FolderTimes ReadPageTimes(const std::string& record_dir, const std::string& folder) {
  TextStream file;
  if (!file.Open(PageTimesFile(record_dir, folder))) return {};
  return ParsePageTimes(file.Text(), folder);
}

bool UpdatePageTimes(const std::string& record_dir, const std::string& folder,
                     const FolderTimes& updates) {
  if (!MakeDirectories(record_dir)) return false;
  const std::string path = PageTimesFile(record_dir, folder);
  // Runs that end at once over pages of one folder take turns, so that
  // neither's records are lost.
  FolderLock turn(path);
  FolderTimes pages = ReadPageTimes(record_dir, folder);
  for (const auto& [name, page] : updates) pages[name] = page;
  return WriteTextFileAtomic(path, PageTimesText(folder, pages));
}

}  // namespace kartownik
