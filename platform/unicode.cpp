#include "platform/unicode.h"

#include "platform/text.h"

namespace platform {

namespace {

// Bytes of a malformed sequence that the lossless forms carry: unpaired low surrogates, which well-formed
// UTF-16 never holds and which no well-formed UTF-8 decodes to.
constexpr char16_t kByteEscape = 0xDC00;

// UTF-8 to UTF-16; malformed(out, bytes) writes what stands for each malformed sequence.
template <typename Malformed>
std::u16string decode(std::string_view s, Malformed malformed)
{
    std::u16string out;
    out.reserve(s.size());
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        const int n = decodeUtf8(s, i, cp);
        if (n < 0) {
            malformed(out, s.substr(i, static_cast<size_t>(-n)));
            i += static_cast<size_t>(-n);
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(n);
    }
    return out;
}

// UTF-16 to UTF-8; unpaired(c) gives the byte an unpaired surrogate becomes.
template <typename Unpaired>
std::string encode(std::u16string_view s, Unpaired unpaired)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            out.push_back(unpaired(s[i]));
            continue;
        }
        appendUtf8(out, cp);
    }
    return out;
}

} // namespace

std::u16string utf8ToUtf16(std::string_view s)
{
    return decode(s, [](std::u16string& out, std::string_view) { out.push_back(u'?'); });
}

std::string utf16ToUtf8(std::u16string_view s)
{
    return encode(s, [](char16_t) { return '?'; });
}

std::u16string utf8ToUtf16Lossless(std::string_view s)
{
    // A malformed sequence is bytes 0x80..0xFF only: ASCII always decodes.
    return decode(s, [](std::u16string& out, std::string_view bytes) {
        for (const char c : bytes)
            out.push_back(static_cast<char16_t>(kByteEscape + static_cast<unsigned char>(c)));
    });
}

std::string utf16ToUtf8Lossless(std::u16string_view s)
{
    return encode(s, [](char16_t c) {
        return c >= kByteEscape + 0x80 && c <= kByteEscape + 0xFF ? static_cast<char>(c - kByteEscape) : '?';
    });
}

// The process code page is UTF-8 (65001); other code pages reach the suite only through its
// code-page converter, which converts to UTF-8 first.
std::u16string ansiToWide(std::string_view text) { return utf8ToUtf16(text); }

} // namespace platform
