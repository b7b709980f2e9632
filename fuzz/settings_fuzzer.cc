// The settings reader on any bytes. The five values stay in their members'
// ranges, reading the text from a file gives what parsing it gives, and what
// WriteSettings would write for the values reads back to them, with the
// drive lines and dialog folders after them read back too and passed over
// by the five keys. The record of page times (another text of ours beside
// the settings) reads back what it writes of any bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/page_times.h"
#include "files/settings_file.h"
#include "fuzz/scratch_file.h"
#include "platform/text_stream.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "settings: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kartownik;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text = bytes;
  FoldLineEnds(text);
  Settings parsed;
  ParseSettings(text, parsed);
  Check(parsed.data_files_first == 0 || parsed.data_files_first == 1, "PLIKI out of range");
  Check(parsed.date_mode >= 0 && parsed.date_mode <= 2, "DATA out of range");
  Check(parsed.remember_dirs == 0 || parsed.remember_dirs == 1, "KATALOGI out of range");
  Check(parsed.clear_after == 0 || parsed.clear_after == 1, "LISTA out of range");
  Check(parsed.max_page_size % 1024 == 0 || parsed.max_page_size == 100000 ||
            parsed.max_page_size == INT32_MAX || parsed.max_page_size == INT32_MIN,
        "SIZE neither kilobytes nor clamped");

  static const kartownik::fuzz::ScratchFile scratch("settings");
  scratch.Put(bytes);
  Settings from_file;
  Check(ReadSettingsFile(scratch.Path(), from_file), "the file does not read");
  Check(from_file == parsed, "the file reads otherwise than its text parses");

  Settings back;
  ParseSettings(SettingsText(parsed.max_page_size, parsed.data_files_first, parsed.date_mode,
                             parsed.remember_dirs, parsed.clear_after),
                back);
  Settings expected = parsed;
  expected.max_page_size = static_cast<int>(parsed.max_page_size / 1024 * 1024);
  Check(back == expected, "the written values do not read back");

  const DriveMap drives = ParseDriveLines(text);
  const DialogDirs dirs = ParseDialogDirs(text);
  std::string whole = SettingsText(parsed) + DriveLinesText(drives) + DialogDirsText(dirs);
  FoldLineEnds(whole);
  Settings whole_back;
  ParseSettings(whole, whole_back);
  Check(whole_back == expected, "the lines after the settings change a setting");
  Check(ParseDriveLines(whole) == drives, "the drives do not read back");
  Check(ParseDialogDirs(whole) == dirs, "the dialog folders do not read back");

  const FolderTimes times = ParsePageTimes(bytes, "/f");
  Check(ParsePageTimes(PageTimesText("/f", times), "/f") == times, "the page times do not read back");
  return 0;
}
