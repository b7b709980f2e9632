/*
 * Decides the encoding in which a run's sources are merged and its pages written, and loads the
 * macro commands to match. LoadPageSetup goes first: it reads the macro file once, loads the
 * sections in order and passes each through Adopt, which fills the PageSetup they share. With utf8
 * set, sources then go through SourceForPage and the finished text through EncodePage, or through
 * EncodeBytePage when BuiltAsBytes chose the Windows-1250 route. Without it bytes pass unchanged,
 * and DamagedByWatch picks out the sources that MixedTextWarning words a message for.
 */
#include "core/page_encoding.h"

#include <algorithm>

#include "core/control_ids.h"
#include "core/options.h"
#include "core/texts.h"
#include "core/window_ops.h"
#include "platform/cp1250.h"
#include "platform/text_stream.h"

namespace kartownik {

std::string_view SourceForPage(std::string_view source, const PageEncoding& encoding,
                               std::string& scratch) {
  // ASCII and UTF-8 sources come back as the view passed in, without a copy. Otherwise the result
  // points into scratch, so it holds only until scratch is next changed.
  if (!encoding.utf8 || ClassifyText(source) != TextKind::kCp1250) return source;
  scratch.clear();
  AppendCp1250AsUtf8(source, scratch);
  return scratch;
}

void ToPageText(std::string& text, const PageEncoding& encoding) {
  std::string scratch;
  const std::string_view page_text = SourceForPage(text, encoding, scratch);
  // The view's address tells whether a conversion took place; if not, it still points into text,
  // which stays as it is.
  if (page_text.data() == scratch.data()) text.swap(scratch);
}

void EncodePage(std::string& page, const PageEncoding& encoding, std::string& scratch) {
  if (!encoding.utf8 || !encoding.iso2) return;
  scratch.clear();
  AppendUtf8AsIso8859_2(page, scratch);
  page.swap(scratch);
}

bool DamagedByWatch(std::string_view source, const PageEncoding& encoding) {
  return encoding.watch && ClassifyText(source) == encoding.watched;
}

bool BuiltAsBytes(std::string_view data, const PageEncoding& encoding) {
  // Plain ASCII data takes the byte route too, since its bytes are the same in both encodings.
  return encoding.utf8 && encoding.byte_program != nullptr && ClassifyText(data) != TextKind::kUtf8;
}

// Takes a page still in Windows-1250, so it stands in place of EncodePage, which reads its input
// as UTF-8.
void EncodeBytePage(std::string& page, const PageEncoding& encoding, std::string& scratch) {
  scratch.clear();
  if (encoding.iso2) {
    AppendCp1250AsIso8859_2(page, scratch);
  } else {
    AppendCp1250AsUtf8(page, scratch);
  }
  page.swap(scratch);
}

std::string MixedTextWarning(const std::string& path, const PageEncoding& encoding,
                             const std::vector<std::string>& sections, const std::string& advice) {
  std::string names;
  for (const std::string& name : sections) names += (names.empty() ? "" : ", ") + name;
  const bool utf8_source = encoding.watched == TextKind::kUtf8;
  return texts::kMixedTextOpening + path +
         (utf8_source ? texts::kUtf8SourceMiddle : texts::kCp1250SourceMiddle) + names +
         (utf8_source ? texts::kCp1250SectionsEnding : texts::kUtf8SectionsEnding) + advice;
}

namespace {

bool IsAscii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The commands from first on, loaded from a macro file of kind, made fit for
// the page text; adds the section to damaging when its texts, not plain
// ASCII, would meet sources of the other encoding byte for byte.
void Adopt(PageSetup& setup, std::size_t first, TextKind kind, bool iso2_section,
           const std::string& section) {
  if (!setup.encoding.utf8) {
    if (kind == TextKind::kAscii) return;
    // The watched kind is the opposite of the macro file's: Windows-1250 commands endanger UTF-8
    // sources, and the other way round. ASCII is never watched.
    setup.encoding.watched = kind == TextKind::kCp1250 ? TextKind::kUtf8 : TextKind::kCp1250;
    for (std::size_t i = first; i < setup.macros.size(); ++i) {
      const MacroCommand& command = setup.macros[i];
      if (!IsAscii(command.m_strSearch) || !IsAscii(command.m_strReplacement)) {
        // One text beyond ASCII is enough, so the section is named once and the search ends.
        setup.damaging.push_back(ShownSectionName(section));
        return;
      }
    }
    return;
  }
  if (kind == TextKind::kUtf8) {
    setup.byte_macros_ok = false;
    return;
  }
  // The two lists can differ in length, as a UTF-8 file adds nothing to byte_macros and pairs are
  // dropped from each separately; each therefore needs its own starting index.
  const std::size_t first_byte = setup.byte_macros.size();
  for (std::size_t i = first; i < setup.macros.size(); ++i) {
    MacroCommand& command = setup.macros[i];
    // Copied before the conversion below, so that bytes keeps the command's Windows-1250 form.
    MacroCommand bytes = command;
    if (kind == TextKind::kCp1250) {
      command.m_strSearch = Cp1250ToUtf8(command.m_strSearch);
      if (iso2_section) {
        // For example, the pair B9 to B1 is "ą" in Windows-1250 and in ISO-8859-2. Read this way
        // both sides become the same UTF-8 "ą", the byte form becomes B9 to B9, and both pairs are
        // dropped below.
        command.m_strReplacement = Iso8859_2ToUtf8(command.m_strReplacement);
        bytes.m_strReplacement = Utf8ToCp1250(command.m_strReplacement);
        // A character without a Windows-1250 form does not survive the way there and back, which
        // rules out the byte commands for the whole setup.
        if (Cp1250ToUtf8(bytes.m_strReplacement) != command.m_strReplacement) setup.byte_macros_ok = false;
      } else {
        command.m_strReplacement = Cp1250ToUtf8(command.m_strReplacement);
      }
    }
    setup.byte_macros.push_back(std::move(bytes));
  }
  // A pair that puts in the text it finds changes nothing (the ISO2 section's
  // letter pairs, read so); the page need not be searched for it.
  auto drop_unchanging = [](MacroList& list, std::size_t from) {
    list.erase(std::remove_if(list.begin() + static_cast<std::ptrdiff_t>(from), list.end(),
                              [](const MacroCommand& command) {
                                return command.m_strSearch == command.m_strReplacement;
                              }),
               list.end());
  };
  drop_unchanging(setup.macros, first);
  drop_unchanging(setup.byte_macros, first_byte);
}

}  // namespace

PageSetup LoadPageSetup(WindowOps& window, const std::string& macro_path,
                        const std::function<bool(int)>& ticked, const std::string& user_section) {
  PageSetup setup;
  setup.encoding.utf8 = ticked(IDC_OPT_UTF8);
  setup.encoding.iso2 = setup.encoding.utf8 && ticked(IDC_OPT_ISO2);

  bool any = !user_section.empty();
  for (const OptionInfo& option : kOptions) any = any || ticked(option.box);
  if (!any) return setup;

  TextStream file;
  const bool readable = file.Open(macro_path);
  // The kind given to an unreadable file is never used, because load returns before Adopt.
  const TextKind kind = readable ? ClassifyText(file.Text()) : TextKind::kAscii;
  auto load = [&](const std::string& section, bool iso2_section) {
    if (!readable) {
      window.ShowMessage(texts::kMacroFileFailed, texts::kCaptionWarning);
      ++setup.failed;
      return;
    }
    // Marks where this section's commands begin. Adopt converts from here on only; converting
    // earlier ones again would garble them.
    const std::size_t first = setup.macros.size();
    LoadMacroSectionFrom(file, setup.macros, section);
    Adopt(setup, first, kind, iso2_section, section);
  };

  for (const OptionInfo& option : kOptions) {
    if (!ticked(option.box)) continue;
    // An ISO-8859-2 page is relabelled by a section of its own.
    const std::string section(option.box == IDC_OPT_UTF8 && setup.encoding.iso2 ? kUtf8Iso2Section
                                                                                 : option.section);
    // ISO2 ticked without UTF8 loads as an ordinary section, its bytes untouched.
    load(section, setup.encoding.iso2 && option.box == IDC_OPT_ISO2);
  }
  if (!user_section.empty()) {
    const std::string name = readable ? SectionNameIn(file.Text(), user_section) : user_section;
    // An unreadable file goes to load instead, which shows the message itself, so the user's
    // section brings one message, not two.
    if (readable && !HasMacroSection(file.Text(), name)) {
      window.ShowMessage(texts::kMacroFileFailed, texts::kCaptionWarning);
      ++setup.failed;
    } else {
      load(name, false);
    }
  }
  // Set after the last section, since any of them, the user's included, may have added to
  // damaging.
  setup.encoding.watch = !setup.encoding.utf8 && !setup.damaging.empty();
  return setup;
}

bool HasMacroSection(std::string_view macro_text, std::string_view section) {
  std::size_t line = 0;
  while (line < macro_text.size()) {
    const std::size_t lf = macro_text.find('\n', line);
    if (lf == std::string_view::npos) return false;  // a last line without a line feed
    // The whole line must match byte for byte; a trailing space or carriage return makes it a
    // different header.
    if (macro_text.substr(line, lf - line) == section) return true;
    line = lf + 1;
  }
  return false;
}

std::vector<std::string> UserSectionNames(std::string_view macro_text) {
  std::vector<std::string> names;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  // Carried from line to line, so that a line inside a string spanning several lines is not taken
  // for a header.
  bool quoted = false;
  std::size_t line = 0;
  while (line < macro_text.size()) {
    const std::size_t lf = macro_text.find('\n', line);
    if (lf == std::string_view::npos) break;
    const std::string_view text = macro_text.substr(line, lf - line);
    const bool starts_outside = !quoted;
    // The quote state at the end of the line; an escaped line feed inside
    // quotes belongs to the string.
    for (std::size_t i = line; i < lf; ++i) {
      const char c = macro_text[i];
      if (quoted && c == '\\') {
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      }
    }
    if (starts_outside && text.find('"') == std::string_view::npos) {
      bool all_blank = true;
      for (char c : text) all_blank = all_blank && blank(c);
      // Blanks are skipped but line feeds are not, so an empty line between a header and its first
      // pair keeps the header from being recognised.
      std::size_t next = lf + 1;
      while (next < macro_text.size() && blank(macro_text[next])) ++next;
      const bool pairs_follow = next < macro_text.size() && macro_text[next] == '"';
      if (!all_blank && pairs_follow && !IsOptionSection(text)) {
        std::string name(text);
        bool seen = false;
        for (const std::string& n : names) seen = seen || n == name;
        if (!seen) names.push_back(std::move(name));
      }
    }
    line = lf + 1;
  }
  return names;
}

std::string SectionNameIn(std::string_view macro_text, const std::string& name) {
  if (HasMacroSection(macro_text, name)) return name;
  if (ClassifyText(name) == TextKind::kUtf8) {
    std::string cp1250 = Utf8ToCp1250(name);
    if (HasMacroSection(macro_text, cp1250)) return cp1250;
  }
  // Found in neither form, the name comes back as given, and the caller's own HasMacroSection
  // check then fails and reports it.
  return name;
}

std::string ShownSectionName(const std::string& name) {
  return ClassifyText(name) == TextKind::kCp1250 ? Cp1250ToUtf8(name) : name;
}

}  // namespace kartownik
