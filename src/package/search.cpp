#include "package/search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skelvor {

std::size_t find_text(std::string_view text, std::string_view what, std::size_t from) {
    if (from > text.size()) return std::string_view::npos;
    const void* at = memmem(text.data() + from, text.size() - from, what.data(), what.size());
    return at == nullptr ? std::string_view::npos
                         : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

std::size_t find_by_pair(std::string_view text, std::string_view what, std::size_t from, std::size_t p, std::size_t q) {
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(what[p]), second = _mm_set1_epi8(what[q]);
    while (at + what.size() + 16 <= text.size()) {
        const char* base = text.data() + at;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + q));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
        while (mask != 0) {
            const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (text.compare(candidate, what.size(), what) == 0) return candidate;
            mask &= mask - 1;
        }
        at += 16;
    }
#else
    (void)p;
    (void)q;
#endif
    return find_text(text, what, at);
}

namespace {

// The code point of the UTF-8 sequence led by s[i], a byte from 0xC2 up;
// 0 when the sequence is broken.
char32_t decode_lead(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (b < 0xC2 || b >= 0xF8 || i + len > s.size()) return 0;
    char32_t cp = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return cp;
}

// Whether places of a text stand between tags, asked in increasing order:
// the text is read once, from one angle bracket to the next.
class TagWalk {
public:
    explicit TagWalk(std::string_view s) : s_(s) {}

    bool between_tags(std::size_t i) {
        for (;;) {
            const void* next = std::memchr(s_.data() + pos_, in_tag_ ? '>' : '<', s_.size() - pos_);
            const std::size_t at = next == nullptr
                                       ? s_.size()
                                       : static_cast<std::size_t>(static_cast<const char*>(next) - s_.data());
            if (at > i) {
                pos_ = i;
                return !in_tag_;
            }
            in_tag_ = !in_tag_;
            pos_ = at + 1;
        }
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    bool in_tag_ = false;
};

// Whether the lead byte at s[i] starts a wanted character in text.
bool wanted_at(std::string_view s, std::size_t i, bool (*wanted)(char32_t), TagWalk& tags) {
    const char32_t cp = decode_lead(s, i);
    return cp != 0 && wanted(cp) && tags.between_tags(i);
}

}  // namespace

bool text_holds(std::string_view xml, bool (*wanted)(char32_t), unsigned char first_lead, unsigned char last_lead) {
    TagWalk tags(xml);
    std::size_t at = 0;
    const auto is_lead = [&](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= first_lead && b <= last_lead;
    };
#if defined(__SSE2__)
    // The lead bytes asked for, 16 bytes at a time.
    const __m128i low = _mm_set1_epi8(static_cast<char>(first_lead));
    const __m128i span = _mm_set1_epi8(static_cast<char>(last_lead - first_lead));
    while (at + 16 <= xml.size()) {
        const __m128i x = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(xml.data() + at)), low);
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, span), x)));
        while (mask != 0) {
            if (wanted_at(xml, at + static_cast<std::size_t>(__builtin_ctz(mask)), wanted, tags)) return true;
            mask &= mask - 1;
        }
        at += 16;
    }
#endif
    for (; at < xml.size(); ++at) {
        if (is_lead(xml[at]) && wanted_at(xml, at, wanted, tags)) return true;
    }
    return false;
}

}  // namespace skelvor
