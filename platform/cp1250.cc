#include "platform/cp1250.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/byte_map_kernels.h"

namespace kartownik {
namespace {

// Code points of 0x80..0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// Code points of ISO-8859-2 0xA0..0xFF; 0x80..0x9F are the C1 controls.
constexpr std::array<char16_t, 96> kIso2High = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7,  // A0
    0x00A8, 0x0160, 0x015E, 0x0164, 0x0179, 0x00AD, 0x017D, 0x017B,  // A8
    0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,  // B0
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// The length of the run of ASCII bytes at the start of s, eight at a time.
std::size_t AsciiPrefix(std::string_view s) {
  std::size_t i = 0;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if ((word & kHighBits) != 0) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at pos; returns false (and advances by one byte)
// on a malformed one.
bool DecodeUtf8(std::string_view s, std::size_t& pos, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  int len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    ++pos;
    return false;
  }
  if (pos + static_cast<std::size_t>(len) > s.size()) {
    ++pos;
    return false;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return false;
  }
  pos += static_cast<std::size_t>(len);
  return true;
}

}  // namespace

char32_t Cp1250ToUnicode(unsigned char byte) {
  return byte < 0x80 ? char32_t{byte} : char32_t{kHigh[byte - 0x80]};
}

std::string Cp1250ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // A run of ASCII is the same in both: copied whole.
    std::size_t end = pos;
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
    out.append(bytes.data() + pos, end - pos);
    if (end == bytes.size()) break;
    AppendUtf8(Cp1250ToUnicode(static_cast<unsigned char>(bytes[end])), out);
    pos = end + 1;
  }
  return out;
}

std::string Utf8ToCp1250(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp;
    if (!DecodeUtf8(utf8, pos, cp)) {
      out += '?';
      continue;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    char byte = '?';
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
      if (kHigh[i] == cp) {
        byte = static_cast<char>(0x80 + i);
        break;
      }
    }
    out += byte;
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t pos = 0;
  char32_t cp;
  while (pos < bytes.size()) {
    if (!DecodeUtf8(bytes, pos, cp)) return false;
  }
  return true;
}

TextKind ClassifyText(std::string_view bytes) {
  std::size_t pos = AsciiPrefix(bytes);
  if (pos == bytes.size()) return TextKind::kAscii;
  char32_t cp;
  while (pos < bytes.size()) {
    if (!DecodeUtf8(bytes, pos, cp)) return TextKind::kCp1250;
    pos += AsciiPrefix(bytes.substr(pos));
  }
  return TextKind::kUtf8;
}

// Converts byte by byte through a table of forms (each a few bytes and a
// length): eight ASCII bytes are copied at once, other bytes take one copy
// and one step each, without a branch. Polish text has a letter with a
// diacritic every few bytes, so there are few long ASCII runs to skip.
namespace {

// Grows out for need more bytes at w, a place in out; gives back where w
// now is, out's text having perhaps moved.
char* Reserve(std::string& out, char* w, std::size_t need) {
  const std::size_t used = static_cast<std::size_t>(w - out.data());
  if (out.size() - used < need) {
    out.resize(used + need + out.size() / 2);
    w = out.data() + used;
  }
  return w;
}

template <typename Form>
void AppendByTable(std::string_view bytes, const std::array<Form, 256>& forms, std::string& out) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  constexpr std::size_t kWidest = sizeof(Form::bytes);
  const std::size_t start = out.size();
  out.resize(start + bytes.size() + bytes.size() / 4 + 8 * kWidest);
  char* w = out.data() + start;
  auto reserve = [&](std::size_t need) { w = Reserve(out, w, need); };
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  for (; end - p >= 8; p += 8) {
    reserve(8 * kWidest);
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & kHighBits) == 0) {
      std::memcpy(w, p, 8);
      w += 8;
      continue;
    }
    for (int i = 0; i < 8; ++i) {
      const Form& form = forms[static_cast<unsigned char>(p[i])];
      std::memcpy(w, form.bytes, kWidest);
      w += form.length;
    }
  }
  reserve(8 * kWidest);
  for (; p < end; ++p) {
    const Form& form = forms[static_cast<unsigned char>(*p)];
    std::memcpy(w, form.bytes, kWidest);
    w += form.length;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

// The ISO-8859-2 byte of each code point below U+0800 it holds, else 0;
// every character of ISO-8859-2 lies there.
const std::array<unsigned char, 0x800>& Iso2ByCodePoint() {
  static const std::array<unsigned char, 0x800> table = [] {
    std::array<unsigned char, 0x800> t{};
    for (std::size_t cp = 0x80; cp < 0xA0; ++cp) t[cp] = static_cast<unsigned char>(cp);
    for (std::size_t i = 0; i < kIso2High.size(); ++i) t[kIso2High[i]] = static_cast<unsigned char>(0xA0 + i);
    return t;
  }();
  return table;
}

std::string NumericReference(char32_t cp) {
  return "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
}

}  // namespace

std::string TextToUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1250ToUtf8(bytes);
}

StoredTextForm StoredTextFormOf(std::string_view bytes) {
  StoredTextForm form;
  if (AsciiPrefix(bytes) == bytes.size()) return form;
  if (!IsValidUtf8(bytes)) {
    form.cp1250 = true;
    return form;
  }
  // A UTF-8 editor may begin the file with a byte-order mark.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") form.mark = 3;
  return form;
}

std::string StoredTextToUtf8(std::string_view bytes) {
  const StoredTextForm form = StoredTextFormOf(bytes);
  if (form.cp1250) return Cp1250ToUtf8(bytes);
  return std::string(bytes.substr(form.mark));
}

std::string StoredTextFromUtf8(std::string_view utf8) {
  if (AsciiPrefix(utf8) == utf8.size()) return std::string(utf8);
  std::string cp1250 = Utf8ToCp1250(utf8);
  if (StoredTextToUtf8(cp1250) == utf8) return cp1250;
  return std::string(utf8);
}

void AppendCp1250AsUtf8(std::string_view bytes, std::string& out) {
  struct Form {
    char bytes[4];
    std::uint32_t length;
  };
  static const std::array<Form, 256> kForms = [] {
    std::array<Form, 256> forms{};
    for (std::size_t i = 0; i < forms.size(); ++i) {
      std::string form;
      AppendUtf8(Cp1250ToUnicode(static_cast<unsigned char>(i)), form);
      std::copy(form.begin(), form.end(), forms[i].bytes);
      forms[i].length = static_cast<std::uint32_t>(form.size());
    }
    return forms;
  }();
  AppendByTable(bytes, kForms, out);
}

namespace {

struct Iso2Form {
  char bytes[8];
  std::uint32_t length;
};

const std::array<Iso2Form, 256>& Iso2Forms() {
  static const std::array<Iso2Form, 256> forms = [] {
    std::array<Iso2Form, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      const char32_t cp = Cp1250ToUnicode(static_cast<unsigned char>(i));
      std::string form;
      if (cp < 0x80) {
        form = std::string(1, static_cast<char>(cp));
      } else if (cp < 0x800 && Iso2ByCodePoint()[cp] != 0) {
        form = std::string(1, static_cast<char>(Iso2ByCodePoint()[cp]));
      } else {
        form = NumericReference(cp);
      }
      std::copy(form.begin(), form.end(), t[i].bytes);
      t[i].length = static_cast<std::uint32_t>(form.size());
    }
    return t;
  }();
  return forms;
}

#if defined(KARTOWNIK_HAVE_HWY)
// The vector loop's tables of the same forms; nothing when they cannot hold
// them (then the byte table does all).
const std::optional<byte_map::NibbleTables>& Iso2NibbleTables() {
  static const std::optional<byte_map::NibbleTables> tables = [] {
    std::array<std::uint8_t, 256> one_byte{};
    std::array<bool, 256> wide{};
    for (std::size_t i = 0; i < 256; ++i) {
      one_byte[i] = static_cast<std::uint8_t>(Iso2Forms()[i].bytes[0]);
      wide[i] = Iso2Forms()[i].length != 1;
    }
    return byte_map::MakeNibbleTables(one_byte, wide);
  }();
  return tables;
}
#endif

}  // namespace

void PortableAppendCp1250AsIso8859_2(std::string_view bytes, std::string& out) {
  AppendByTable(bytes, Iso2Forms(), out);
}

// Runs of bytes that keep one byte each go through the vector loop; a byte
// it stops at that becomes "&#N;" takes its form from the byte table, and so
// do the last bytes, fewer than a vector.
void AppendCp1250AsIso8859_2(std::string_view bytes, std::string& out) {
#if defined(KARTOWNIK_HAVE_HWY)
  const std::optional<byte_map::NibbleTables>& tables = Iso2NibbleTables();
  if (!tables) {
    AppendByTable(bytes, Iso2Forms(), out);
    return;
  }
  const std::array<Iso2Form, 256>& forms = Iso2Forms();
  constexpr std::size_t kWidest = sizeof(Iso2Form::bytes);
  // Where the vector loop maps fewer than kDense bytes before it stops, the
  // byte table takes the next kTableRun bytes: a text thick with such bytes
  // then costs what the table costs.
  constexpr std::size_t kDense = 16;
  constexpr std::size_t kTableRun = 64;
  const std::size_t start = out.size();
  out.resize(start + bytes.size() + bytes.size() / 4 + kTableRun * kWidest);
  char* w = out.data() + start;
  auto reserve = [&](std::size_t need) { w = Reserve(out, w, need); };
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    reserve(static_cast<std::size_t>(end - p));  // the vector loop writes no more than it reads
    const std::size_t mapped = byte_map::MapNarrowBlocks(reinterpret_cast<const std::uint8_t*>(p),
                                                         static_cast<std::size_t>(end - p),
                                                         reinterpret_cast<std::uint8_t*>(w), *tables);
    p += mapped;
    w += mapped;
    if (p == end) break;
    // The loop stopped at a byte that becomes a reference, or less than a
    // vector is left (then this run reaches the end, or the loop is tried
    // again after it).
    const bool wide = forms[static_cast<unsigned char>(*p)].length != 1;
    const char* const stop =
        p + (wide && mapped >= kDense ? 1 : std::min<std::size_t>(kTableRun, static_cast<std::size_t>(end - p)));
    reserve(kTableRun * kWidest);
    for (; p < stop; ++p) {
      const Iso2Form& form = forms[static_cast<unsigned char>(*p)];
      std::memcpy(w, form.bytes, kWidest);
      w += form.length;
    }
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
#else
  AppendByTable(bytes, Iso2Forms(), out);
#endif
}

std::string Iso8859_2ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    AppendUtf8(b < 0xA0 ? char32_t{b} : char32_t{kIso2High[b - 0xA0]}, out);
  }
  return out;
}

void AppendUtf8AsIso8859_2(std::string_view utf8, std::string& out) {
  const std::array<unsigned char, 0x800>& kByCodePoint = Iso2ByCodePoint();
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const std::size_t start = out.size();
  out.resize(start + utf8.size());  // enough unless references are written
  char* w = out.data() + start;
  const char* p = utf8.data();
  const char* const end = p + utf8.size();
  // Eight bytes at a time while they are ASCII; after eight that are not,
  // character by character to their end.
  const char* bytewise_until = p;
  while (p < end) {
    if (p >= bytewise_until && end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & kHighBits) == 0) {
        std::memcpy(w, p, 8);
        w += 8;
        p += 8;
        continue;
      }
      bytewise_until = p + 8;
    }
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      *w++ = static_cast<char>(c);
      ++p;
      continue;
    }
    if (c >= 0xC2 && c < 0xE0 && end - p >= 2 && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) {
      const unsigned cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(p[1]) & 0x3Fu);
      if (kByCodePoint[cp] != 0) {
        *w++ = static_cast<char>(kByCodePoint[cp]);
        p += 2;
        continue;
      }
    }
    std::size_t pos = static_cast<std::size_t>(p - utf8.data());
    char32_t cp;
    if (!DecodeUtf8(utf8, pos, cp)) cp = 0xFFFD;
    p = utf8.data() + pos;
    if (cp < kByCodePoint.size() && kByCodePoint[cp] != 0) {
      *w++ = static_cast<char>(kByCodePoint[cp]);
      continue;
    }
    const std::string reference = NumericReference(cp);
    std::size_t written = static_cast<std::size_t>(w - out.data());
    const std::size_t need = written + reference.size() + static_cast<std::size_t>(end - p);
    if (need > out.size()) out.resize(need + need / 8);
    w = out.data() + written;
    std::memcpy(w, reference.data(), reference.size());
    w += reference.size();
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

}  // namespace kartownik
