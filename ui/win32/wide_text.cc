/*
 * Converts text in both directions by chaining platform helpers, keeping no state.
 */
#include "ui/win32/wide_text.h"

#include "platform/cp1250.h"
#include "platform/win32/utf16.h"

namespace kartownik {

// TextToUtf8 settles the encoding first, so Utf8ToUtf16 receives UTF-8.
std::wstring Wide(std::string_view bytes) { return Utf8ToUtf16(TextToUtf8(bytes)); }

std::string Utf8(std::wstring_view wide) { return Utf16ToUtf8(wide); }

}  // namespace kartownik
