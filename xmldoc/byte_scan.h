// Finding one byte in the short runs a parse meets (names, values, the text between tags): sixteen
// bytes at a time where the processor allows it, with no library call for runs of a few bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CXMLDOCLIB_Ostrel {

/// Where byte c first occurs in the length bytes at text, or null.
inline const char* findByte(const char* text, std::size_t length, char c)
{
    constexpr std::size_t kShort = 64; // beyond that the library's scan is the faster
    // What is left to look at is counted down rather than worked out as length less an index,
    // so the count can be seen never to wrap (and the library call to be dead for short runs).
    const char* at = text;
    std::size_t left = length;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (std::size_t blocks = 0; left >= 16 && blocks < kShort / 16; ++blocks, at += 16, left -= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    if (left > kShort)
        return static_cast<const char*>(std::memchr(at, c, left));
    for (; left > 0; ++at, --left)
        if (*at == c)
            return at;
    return nullptr;
}

/// Where byte a or byte b first occurs in the length bytes at text, or null.
inline const char* findEither(const char* text, std::size_t length, char a, char b)
{
    const char* at = text;
    std::size_t left = length;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    for (; left >= 16; at += 16, left -= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, first), _mm_cmpeq_epi8(bytes, second));
        if (const int mask = _mm_movemask_epi8(hits))
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; left > 0; ++at, --left)
        if (*at == a || *at == b)
            return at;
    return nullptr;
}

#if defined(__SSE2__)
/// One bit for each of the sixteen bytes that is an ASCII letter or digit.
inline unsigned alphanumericBits(__m128i bytes)
{
    // A byte is in a range when its distance from the range's start, unsigned, is no more
    // than the range's length less one: the smaller of the two is then the distance itself.
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i digit = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i kept = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8('z' - 'a')), letter),
                                      _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8('9' - '0')), digit));
    return static_cast<unsigned>(_mm_movemask_epi8(kept));
}
#endif

/// Past the ASCII letters and digits that open the length bytes at text: where the first other byte
/// is, or text + length. Names are mostly such bytes, so a name scan takes them sixteen at a time.
inline const char* skipAlphanumeric(const char* text, std::size_t length)
{
    const char* at = text;
    std::size_t left = length;
#if defined(__SSE2__)
    for (; left >= 16; at += 16, left -= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (const unsigned mask = alphanumericBits(bytes) ^ 0xFFFF)
            return at + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; left > 0; ++at, --left) {
        const auto c = static_cast<unsigned char>(*at);
        if (static_cast<unsigned char>((c | 0x20) - 'a') > 'z' - 'a' && static_cast<unsigned char>(c - '0') > 9)
            return at;
    }
    return at;
}

/// The end of a name of ASCII letters and digits at text that ends within its first sixteen bytes at
/// '>', a blank, '/' or '=' (the usual tag name or attribute name), found from one load without
/// looking at the ending byte again; null for any other name or when fewer bytes are left.
inline const char* plainNameEnd(const char* text, std::size_t length)
{
#if defined(__SSE2__)
    if (length < 16)
        return nullptr;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const unsigned other = alphanumericBits(bytes) ^ 0xFFFF;
    const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('='))));
    const unsigned first = other & (0u - other); // the first byte that is no letter or digit
    return first & static_cast<unsigned>(_mm_movemask_epi8(ends)) ? text + __builtin_ctz(first) : nullptr;
#else
    (void)text;
    (void)length;
    return nullptr;
#endif
}

/// True when the length bytes at a and b are the same (short runs compared without a call).
inline bool sameBytes(const char* a, const char* b, std::size_t length)
{
    if (length >= 8 && length <= 16) {
        uint64_t x[2], y[2];
        std::memcpy(&x[0], a, 8);
        std::memcpy(&y[0], b, 8);
        std::memcpy(&x[1], a + length - 8, 8);
        std::memcpy(&y[1], b + length - 8, 8);
        return x[0] == y[0] && x[1] == y[1];
    }
    if (length > 16 && length <= 32) { // the same with four words
        uint64_t x[4], y[4];
        std::memcpy(x, a, 16);
        std::memcpy(y, b, 16);
        std::memcpy(&x[2], a + length - 16, 16);
        std::memcpy(&y[2], b + length - 16, 16);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
    }
    if (length >= 4 && length < 8) { // two words that may overlap, as above
        uint32_t x[2], y[2];
        std::memcpy(&x[0], a, 4);
        std::memcpy(&y[0], b, 4);
        std::memcpy(&x[1], a + length - 4, 4);
        std::memcpy(&y[1], b + length - 4, 4);
        return x[0] == y[0] && x[1] == y[1];
    }
    if (length > 32 && length <= 64) // two halves of four words each, which may overlap
        return sameBytes(a, b, 32) && sameBytes(a + length - 32, b + length - 32, 32);
    if (length < 4) {
        for (std::size_t i = 0; i < length; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    return std::memcmp(a, b, length) == 0;
}

} // namespace CXMLDOCLIB_Ostrel
