// UTF-8 and UTF-16 conversion for the suite's narrow strings and the component layer's wide ones.
#pragma once

#include <string>
#include <string_view>

namespace platform {

/// Appends the UTF-8 bytes of code point cp (at most U+10FFFF) to out, which takes push_back(char).
template <typename Out>
void appendUtf8(Out& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

/// UTF-8 to UTF-16. Each malformed sequence becomes one '?'.
std::u16string utf8ToUtf16(std::string_view text);

/// UTF-16 to UTF-8. An unpaired surrogate becomes '?'.
std::string utf16ToUtf8(std::u16string_view text);

/// UTF-8 to UTF-16 keeping every byte: each byte of a malformed sequence becomes the unpaired
/// surrogate U+DC00 + byte, so utf16ToUtf8Lossless gives the same bytes back.
std::u16string utf8ToUtf16Lossless(std::string_view text);

/// UTF-16 to UTF-8 giving those bytes back: an unpaired U+DC80..U+DCFF becomes its byte, any other
/// unpaired surrogate '?'.
std::string utf16ToUtf8Lossless(std::u16string_view text);

/// Text in the process code page to UTF-16 for display ('?' for what cannot be mapped).
std::u16string ansiToWide(std::string_view text);

} // namespace platform
