/*
 * Allocates, measures and frees UTF-16 strings whose pointer sits just past a 4-byte count of text
 * bytes, and converts them to and from 8-bit text through the lossless UTF-8 helpers.
 */
#include "platform/bstr.h"

#include "platform/unicode.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform::com {

BSTR allocStringOfLength(uint32_t length)
{
    // Refuses lengths whose byte count could not fit the 32-bit prefix; calloc zeroes every
    // character and the closing NUL.
    if (length > (std::numeric_limits<uint32_t>::max() - 8) / 2)
        return nullptr;
    const size_t bytes = size_t(length) * 2;
    // For 3 characters: 6 text bytes, a 12-byte block, prefix 6, and the caller gets the block
    // address plus 4.
    auto* block = static_cast<unsigned char*>(std::calloc(1, sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t prefix = static_cast<uint32_t>(bytes);
    std::memcpy(block, &prefix, sizeof prefix);
    return reinterpret_cast<BSTR>(block + sizeof(uint32_t));
}

BSTR allocString(std::u16string_view text)
{
    if (text.size() > std::numeric_limits<uint32_t>::max() / 4)
        return nullptr;
    BSTR b = allocStringOfLength(static_cast<uint32_t>(text.size()));
    if (b && !text.empty())
        std::memcpy(b, text.data(), text.size() * sizeof(OLECHAR));
    return b;
}

void freeString(BSTR text)
{
    // Steps back over the prefix so free gets the address calloc returned.
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}

uint32_t stringLength(BSTR text)
{
    if (!text)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t), sizeof bytes);
    // The prefix counts bytes, so 6 gives 3 characters.
    return bytes / 2;
}

std::u16string_view view(BSTR text) { return text ? std::u16string_view(text, stringLength(text)) : std::u16string_view(); }

BSTR bstrFromAnsi(std::string_view text) { return allocString(utf8ToUtf16Lossless(text)); }

std::string ansiFromBstr(BSTR text) { return utf16ToUtf8Lossless(view(text)); }

} // namespace platform::com
