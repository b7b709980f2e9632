/*
 * Carries out the main window's operations on the file list, the template and the options,
 * reaching the controls through WindowOps and keeping the results in member fields. Given paths
 * are made full and then become list entries, a list file to load or the template, and OnConvert
 * picks the kind of run from m_bListOfLists. LoadTickedMacros has to run before PrepareTemplate,
 * which works with the encoding and byte macros stored by it. Wherever a template is opened here,
 * m_bTemplateLoaded and the convert button change together.
 */
#include "core/window_state.h"

#include <unordered_set>

#include "core/control_ids.h"
#include "core/options.h"
#include "core/texts.h"
#include "files/settings_file.h"
#include "platform/cp1250.h"
#include "platform/etc_dir.h"
#include "platform/file_id.h"
#include "platform/text_stream.h"

namespace kartownik {

WindowState::WindowState(WindowOps& window)
    : m_strMacroFile(MacroFilePath()),
      m_strSettingsFile(SettingsFilePath()),
      m_strTimesFolder(EtcFile("czasy")),
      window_(window) {}

std::string MakeOutputName(const std::string& entry) {
  std::string name;
  OutputNameInto(entry, name);
  return name;
}

// Both separators count on every platform, since lists may hold Windows paths: "C:\dane\a.tda"
// gives "a.tda". A path without a separator comes back whole, and one ending in a separator gives
// an empty name.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WindowState::OnConvert() {
  if (m_bListOfLists != 0) {
    ConvertListOfLists();
  } else {
    ConvertList();
  }
}

// Takes the macros and the encoding from one PageSetup, so that they always belong to the same
// state of the boxes and the same user section. Call it again after either changes, or the stored
// values stay as they were.
void WindowState::LoadTickedMacros() {
  PageSetup setup = LoadPageSetup(
      window_, m_strMacroFile, [this](int box) { return window_.CheckState(box); }, UserSection());
  m_macros = std::move(setup.macros);
  encoding_ = setup.encoding;
  damaging_ = std::move(setup.damaging);
  byte_macros_ = std::move(setup.byte_macros);
  byte_macros_ok_ = setup.byte_macros_ok;
  // Built from the fields assigned just above, so it has to follow them. Without UTF-8, or when
  // the byte macros are not usable, an empty program replaces the one from an earlier call.
  byte_macro_program_ = encoding_.utf8 && byte_macros_ok_ ? MacroProgram(byte_macros_) : MacroProgram();
  // Added to the count, not assigned, so warnings already in the report are kept.
  report_.warnings += static_cast<std::size_t>(setup.failed);
}

bool WindowState::AnyOptionTicked() const {
  for (const OptionInfo& option : kOptions) {
    if (window_.CheckState(option.box)) return true;
  }
  // A user section counts only with its box ticked and a name that is not empty.
  return !UserSection().empty();
}

// Sets both controls because UserSection reads the name only while the box is ticked.
void WindowState::ChooseUserSection(const std::string& name) {
  window_.SetCheckState(IDC_OPT_REPLACE_FILE, true);
  window_.SetControlText(IDC_REPLACE_FILE, name);
}

std::string WindowState::UserSection() const {
  return window_.CheckState(IDC_OPT_REPLACE_FILE) ? window_.ControlText(IDC_REPLACE_FILE)
                                                  : std::string();
}

void WindowState::FillUserSections() {
  TextStream file;
  // A macro file that cannot be opened empties the choices, so no names from an earlier file
  // remain.
  window_.SetControlItems(IDC_REPLACE_FILE,
                          file.Open(m_strMacroFile) ? UserSectionNames(file.Text())
                                                    : std::vector<std::string>());
}

BuildOptions WindowState::PrepareTemplate(const std::string& path, std::string text,
                                          TemplateProgram& program, TemplateProgram& byte_program) {
  // The hook and the encoding check need the text as it was read, so both come before the
  // std::move below hands it over.
  if (m_build.on_template) m_build.on_template(path, text);
  if (DamagedByWatch(text, encoding_)) WarnUtf8Source(path);
  // Changes go into a copy, which leaves m_build as it was for the next template.
  BuildOptions options = m_build;
  options.date_mode = RunDateMode();
  options.times = nullptr;
  options.encoding = encoding_;
  PrepareTemplateText(std::move(text), byte_macros_ok_ ? &byte_macro_program_ : nullptr,
                      options.encoding, program, byte_program);
  return options;
}

void WindowState::WarnUtf8Source(const std::string& path) {
  // One message per report: the flag is set before the box is shown, and later sources in the same
  // report pass silently.
  if (report_.utf8_sources) return;
  report_.utf8_sources = true;
  window_.ShowMessage(MixedTextWarning(path, encoding_, damaging_, m_strUtf8Advice),
                      texts::kCaptionWarning);
}

void WindowState::TickOption(std::string_view word) {
  // Box 0 means the word names no option, and it is ignored. A word can only tick a box, never
  // clear one.
  if (const int box = OptionBoxForWord(word); box != 0) window_.SetCheckState(box, true);
}

void WindowState::SetTemplatePath(const std::string& path) {
  m_strTemplatePath = path;
  window_.SetControlText(IDC_TEMPLATE_NAME, FileNameOf(path));
  LoadTemplateDescription();
}

void WindowState::ReadSettings() {
  // Starts from the current values, which are copied back only when the read succeeds. The drives
  // and folders are handed over as the members themselves, outside this copy.
  Settings s{m_nMaxPageSize, m_bDataFilesFirst, m_nDateMode, m_bRememberDirs, m_bClearAfter};
  if (!ReadSettingsFile(m_strSettingsFile, s, &m_drives, &m_dirs)) return;
  m_nMaxPageSize = s.max_page_size;
  m_bDataFilesFirst = s.data_files_first;
  m_nDateMode = s.date_mode;
  m_bRememberDirs = s.remember_dirs;
  m_bClearAfter = s.clear_after;
}

namespace {

// The template's first line as the description reads it: at most 1023
// bytes, cut at the first CR, LF or NUL.
std::string FirstTemplateLine(const TextStream& stream) {
  const std::string& text = stream.Text();
  std::size_t n = std::min<std::size_t>(text.size(), 1023);
  const std::size_t lf = text.find('\n');
  // Keeps the line feed for the cut below: "Sklep\r\nabc" has it at 6, so n is 7 and the cut at
  // the CR leaves "Sklep".
  if (lf != std::string::npos && lf < n) n = lf + 1;
  std::string line = text.substr(0, n);
  // The length 3 is needed: without it the string would end at its NUL, and NUL would not be
  // searched for.
  const std::size_t cut = line.find_first_of(std::string("\r\n\0", 3));
  if (cut != std::string::npos) line.resize(cut);
  return line;
}

// Skips the first six bytes of the line, so "123456Sklep" shows "Sklep"; a line of six bytes or
// fewer shows nothing.
std::string DescriptionOf(const std::string& line) {
  return line.size() < 7 ? std::string() : line.substr(6);
}

}  // namespace

void WindowState::LoadTemplateDescription() {
  TextStream stream;
  if (m_strTemplatePath.empty() || !stream.Open(m_strTemplatePath)) {
    m_bTemplateLoaded = 0;
    window_.EnableControl(IDC_CONVERT, false);
    return;
  }
  m_bTemplateLoaded = 1;
  window_.EnableControl(IDC_CONVERT, true);
  m_szTemplateLine = FirstTemplateLine(stream);
  window_.SetControlText(IDC_TEMPLATE_DESCRIPTION, DescriptionOf(m_szTemplateLine));
}

void WindowState::OnKillFocusTemplateName() {
  // SetTemplatePath puts only the file name in the box. Resolving that unmodified name against the
  // list's folder could lose the template's real folder, so only text the user changed goes on.
  if (!window_.TextModified(IDC_TEMPLATE_NAME)) return;
  m_strTemplatePath =
      ResolveListPath(window_.ControlText(IDC_TEMPLATE_NAME), ListFolder(), m_drives).path;
  TextStream stream;
  if (!stream.Open(m_strTemplatePath)) {
    m_bTemplateLoaded = 0;
    window_.EnableControl(IDC_CONVERT, false);
    // A name that does not open is wiped from the box together with the old description, so
    // neither seems to belong to a loaded template.
    window_.SetControlText(IDC_TEMPLATE_NAME, std::string());
    m_szTemplateLine.clear();
    window_.SetControlText(IDC_TEMPLATE_DESCRIPTION, std::string());
    return;
  }
  m_bTemplateLoaded = 1;
  window_.EnableControl(IDC_CONVERT, true);
  m_szTemplateLine = FirstTemplateLine(stream);
  window_.SetControlText(IDC_TEMPLATE_DESCRIPTION, DescriptionOf(m_szTemplateLine));
}

bool WindowState::AddFiles(const std::vector<std::string>& given) {
  // Held full, so that "a.tda" and "./a.tda" are one entry and no entry's
  // meaning changes with the current folder.
  std::vector<std::string> paths;
  paths.reserve(given.size());
  for (const std::string& path : given) paths.push_back(FullPath(path));
  if (paths.size() == 1) {
    const std::string name = FileNameOf(paths.front());
    const std::size_t dot = name.rfind('.');
    // Only a single path is tried as a list file, and the ending is compared with its case:
    // "a.TLS", or a .tls among several paths, is added as a plain entry.
    if (dot != std::string::npos && name.compare(dot + 1, std::string::npos, "tls") == 0) {
      const bool ok = LoadListFile(paths.front());
      RemoveDuplicateEntries();
      return ok;
    }
  }
  AddDataFiles(paths);
  return true;
}

bool WindowState::OpenFiles(const std::vector<std::string>& given) {
  std::vector<std::string> paths;
  std::string template_path;
  for (const std::string& path : given) {
    const std::string name = FileNameOf(path);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.compare(dot + 1, std::string::npos, "twz") == 0) {
      // With several templates given, the last one wins.
      template_path = path;
    } else {
      paths.push_back(path);
    }
  }
  bool ok = true;
  if (!paths.empty()) ok = AddFiles(paths);
  // Set after the entries, so the template given here stands whatever loading a list file did. Its
  // failure to open does not change the result, which speaks only for the list.
  if (!template_path.empty()) SetTemplatePath(FullPath(template_path));
  return ok;
}

void WindowState::AddDataFiles(const std::vector<std::string>& paths) {
  // Adding data files turns a list of lists back into a plain list, so OnConvert goes to
  // ConvertList.
  m_bListOfLists = 0;
  window_.SetTitle(texts::kTitle);
  for (const std::string& path : paths) window_.AddEntry(path);
  RemoveDuplicateEntries();
}

// Repeated entries stand next to each other in the sorted list; of each run
// of byte-for-byte equal neighbours the first stays. The removals are done
// in one call so that a long list is not shifted once per duplicate.
//
// Where names are one file whatever the case of their letters (Windows),
// entries that differ only so are repeated too. The list sorts ignoring the
// case of ASCII letters only, so such entries need not be neighbours ("Ż" and
// "ż" are not): each entry is looked up among the keys of those before it.
void WindowState::RemoveDuplicateEntries() {
  const int n = window_.EntryCount();
  if (n == 0) return;
  std::vector<int> repeated;
  std::string text;
  if constexpr (kNamesIgnoreCase) {
    std::unordered_set<std::string> keys;
    keys.reserve(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
      window_.EntryTextInto(j, text);
      // A key already in the set marks a repeat: keys x, x, y give index 1. Since j only grows,
      // the indices are ascending without repeats, as RemoveEntries requires.
      if (!keys.insert(NameKey(text)).second) repeated.push_back(j);
    }
    if (!repeated.empty()) window_.RemoveEntries(repeated);
    return;
  }
  repeated = window_.RepeatedEntries();
  if (!repeated.empty()) window_.RemoveEntries(repeated);
}

void WindowState::OnRemoveSelected() {
  // Indices are gathered before anything is removed, because each removal moves the later entries
  // up and would make the loop skip some.
  std::vector<int> selected;
  const int n = window_.EntryCount();
  for (int i = 0; i < n; ++i) {
    if (window_.EntrySelected(i)) selected.push_back(i);
  }
  if (!selected.empty()) window_.RemoveEntries(selected);
}

void WindowState::OnClearList() {
  std::vector<int> all(static_cast<std::size_t>(window_.EntryCount()));
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  if (!all.empty()) window_.RemoveEntries(all);
  // The template controls are enabled even when the list was already empty.
  window_.EnableControl(IDC_LOAD_TEMPLATE, true);
  window_.EnableControl(IDC_TEMPLATE_NAME, true);
}

void WindowState::OnSelectAll() {
  for (int i = window_.EntryCount() - 1; i >= 0; --i) window_.SetEntrySelected(i, true);
}

void WindowState::OnInvertSelection() {
  for (int i = window_.EntryCount() - 1; i >= 0; --i) {
    window_.SetEntrySelected(i, !window_.EntrySelected(i));
  }
}

}  // namespace kartownik
