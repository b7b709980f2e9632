#include "files/list_file.h"

#include <utility>

#include "files/list_paths.h"
#include "files/read_line.h"
#include "platform/cp1250.h"
#include "platform/file_io.h"

namespace kartownik {

namespace {

// A line of a stored list as UTF-8. Windows-1250 keeps ASCII as it is and
// never makes a line feed: taken line by line the text becomes what it
// becomes whole.
bool ReadStoredLine(TextStream& stream, std::string& line, bool cp1250, std::string& utf8) {
  const bool ended = ReadLine(stream, line);
  // A line of ASCII alone (the usual entry) is the same in both.
  if (cp1250 && ClassifyText(line) != TextKind::kAscii) {
    utf8.clear();
    AppendCp1250AsUtf8(line, utf8);
    line.swap(utf8);
  }
  return ended;
}

}  // namespace

void ParseListFileLines(TextStream& stream, const std::function<void(ListHeaderLine&&)>& header_line,
                        const std::function<void(std::string&)>& entry, bool cp1250) {
  bool header = true;
  std::string line;
  std::string utf8;
  auto next_line = [&] { return ReadStoredLine(stream, line, cp1250, utf8); };
  for (;;) {
    if (!next_line()) break;
    if (!header) {
      entry(line);
      continue;
    }
    const char first = line.empty() ? '\0' : line[0];
    if (first == '-') {
      ListHeaderLine pair{ListHeaderLine::Kind::kTemplate, line.substr(1), {}, false};
      const bool named = next_line();
      if (named) {
        pair.name = line;
        pair.has_name = true;
      }
      header_line(std::move(pair));
      if (!named) break;  // the unterminated line is an entry
    } else if (first == '$') {
      header_line({ListHeaderLine::Kind::kOption, line.substr(1), {}, false});
    } else if (first == '+') {
      header_line({ListHeaderLine::Kind::kListOfLists, {}, {}, false});
      header = false;
    } else {
      header = false;
      entry(line);
    }
  }
  if (!line.empty()) entry(line);
}

ListFile ParseListFile(TextStream& stream, bool cp1250) {
  ListFile list;
  ParseListFileLines(
      stream, [&](ListHeaderLine&& line) { list.header.push_back(std::move(line)); },
      [&](std::string& line) { list.entries.push_back(std::move(line)); }, cp1250);
  return list;
}

bool OpenListFile(const std::string& path, ListText& text) {
  text = ListText{};
  if (!text.stream.Open(path)) return false;
  const StoredTextForm form = StoredTextFormOf(text.stream.Text());
  text.cp1250 = form.cp1250;
  if (form.mark != 0) {
    std::string bytes = text.stream.TakeText();
    bytes.erase(0, form.mark);
    text.stream = TextStream(std::move(bytes));
  }
  return true;
}

bool ReadListFile(const std::string& path, ListFile& list) {
  list = ListFile{};
  ListText text;
  if (!OpenListFile(path, text)) return false;
  list = ParseListFile(text.stream, text.cp1250);
  return true;
}

std::string ListFileText(const ListFile& list) {
  std::string text;
  for (const ListHeaderLine& line : list.header) {
    switch (line.kind) {
      case ListHeaderLine::Kind::kTemplate:
        text += '-' + line.text + '\n';
        if (line.has_name) text += line.name + '\n';
        break;
      case ListHeaderLine::Kind::kOption:
        text += '$' + line.text + '\n';
        break;
      case ListHeaderLine::Kind::kListOfLists:
        text += "+\n";
        break;
    }
  }
  for (const std::string& entry : list.entries) {
    text += entry;
    text += '\n';
  }
  return text;
}

bool WriteListFile(const std::string& path, const ListFile& list) {
  return WriteTextFileAtomic(path, StoredTextFromUtf8(ListFileText(list)));
}

MemberList ParseMemberList(TextStream& stream, bool cp1250) {
  MemberList list;
  std::string utf8;
  stream.Rewind();
  // The first character is dropped, whatever it is: of the text in UTF-8,
  // so of the first line once taken to UTF-8; a line feed ends that line.
  std::string line;
  const bool ended = ReadStoredLine(stream, line, cp1250, utf8);
  if (line.empty() && ended) {
    ReadStoredLine(stream, list.template_path, cp1250, utf8);
  } else if (!line.empty()) {
    list.template_path = line.substr(1);
  }
  ReadStoredLine(stream, list.template_name, cp1250, utf8);

  // Count the data lines and collect the options.
  for (;;) {
    const bool ended_by_lf = ReadLine(stream, line);
    if (!ended_by_lf) {
      // An unterminated last line is a data line whatever it begins with,
      // as the list-file reader takes it as an entry.
      if (!line.empty()) ++list.data_lines;
      break;
    }
    // An empty line names no data file and is passed over.
    if (!line.empty() && line[0] == '$') {
      if (cp1250) {
        utf8.clear();
        AppendCp1250AsUtf8(std::string_view(line).substr(1), utf8);
        list.option_words.push_back(utf8);
      } else {
        list.option_words.push_back(line.substr(1));
      }
    } else if (!line.empty()) {
      ++list.data_lines;
    }
  }
  return list;
}

void ReadMemberDataLines(TextStream& stream, const MemberList& list,
                         const std::function<void(std::string&)>& data, bool cp1250) {
  // Back to the data lines: after the first two lines of the file.
  stream.Rewind();
  std::string line, utf8;
  ReadLine(stream, line);
  ReadLine(stream, line);
  for (std::size_t k = 0; k < list.data_lines; ++k) {
    bool ended_by_lf = ReadLine(stream, line);
    while (ended_by_lf && (line.empty() || line[0] == '$')) ended_by_lf = ReadLine(stream, line);
    if (cp1250) {
      utf8.clear();
      AppendCp1250AsUtf8(line, utf8);
      line.swap(utf8);
    }
    data(line);
  }
}

}  // namespace kartownik
