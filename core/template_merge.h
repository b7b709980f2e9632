// The template merge: a template (*.twz) and a data file (*.tda) make the
// text of one page.
//
// Template: line 1 is the description and is dropped. In the body a tag opens
// with "<<<" (the first "<<<" in a longer run) and closes with the first ">>>"
// after the "d" or the number. "<<<d..." is a date tag (lower-case d right
// after the "<<<"); any other tag is a block tag whose number follows the
// number rule. A block tag without a number inserts nothing.
//
// Data file: a block is "<<<" number, anything up to the first ">>>", then the
// content up to the next "<<<" or the end of the file. A "<<<" without a number
// begins no block. The block served for a number is the one that scanning the
// file from its start for markers finds first; the scan resumes after each
// marker's number (or at the character that stopped it), so markers inside a
// block's title count too.
//
// The merge is linear: a template is parsed once into segments (TemplateProgram)
// and serves every page of a run; a data file is indexed in one pass
// (DataIndex), in the scan order above, instead of being rescanned for each tag.
#ifndef KARTOWNIK_CORE_TEMPLATE_MERGE_H_
#define KARTOWNIK_CORE_TEMPLATE_MERGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_stream.h"

namespace kartownik {

/// The ten-character date text of date tags: DD.MM.20YY of Today().
std::string FormatDateStamp();

/// A template body, parsed once.
class TemplateProgram {
 public:
  enum class Kind : std::uint8_t { kText, kDate, kBlock };
  struct Segment {
    Kind kind;
    std::int32_t number;    ///< kBlock: the block number
    std::size_t offset;     ///< kText: range in the template text
    std::size_t length;
  };

  TemplateProgram() = default;
  /// Parses a folded template text (CR LF already read as LF).
  explicit TemplateProgram(std::string text);

  const std::vector<Segment>& Segments() const { return segments_; }
  const std::string& Text() const { return text_; }
  /// Bytes of literal text in the page, a hint for reserving.

 private:
  std::string text_;
  std::vector<Segment> segments_;
};

/// The blocks of one data file, in the order the merge's scan finds them.
class DataIndex {
 public:
  DataIndex() = default;
  /// Indexes a folded data text; the text must outlive the index.
  explicit DataIndex(std::string_view text) { Build(text); }
  void Build(std::string_view text);

  /// The content of the block served for number; false when there is none
  /// (no marker, or its header never reaches ">>>").
  bool Find(std::int32_t number, std::string_view& content) const;

 private:
  struct Block {
    std::int32_t number;
    std::uint32_t order;
    std::size_t start;  ///< first byte of the content, or npos without one
    std::size_t end;
  };
  std::string_view text_;
  std::vector<Block> blocks_;  ///< sorted by number, first occurrence only
  std::vector<std::size_t> marks_;  ///< every place of a "<<<", in order
};

/// Appends the page of program and data to page. Reserve page beforehand.
void MergeParsed(const TemplateProgram& program, const DataIndex& data, std::string& page);

/// The merge as the conversion runs call it on streams: rewinds the template,
/// reads the data from its start and appends the page to page. Both streams
/// stay open at positions of no further meaning.
void MergeTemplate(TextStream& template_stream, TextStream& data_stream, std::string& page);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_TEMPLATE_MERGE_H_
