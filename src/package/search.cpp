#include "package/search.h"

#include <algorithm>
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

}  // namespace

unsigned text_holds(std::string_view xml, std::span<const CharacterQuery> queries) {
    if (queries.size() > kMostQueries) queries = queries.first(kMostQueries);
    const unsigned all = (1u << queries.size()) - 1;
    unsigned found = 0;
    TagWalk tags(xml);
    // Takes the lead byte at xml[i]: which queries it answers.
    const auto look = [&](std::size_t i) {
        const auto b = static_cast<unsigned char>(xml[i]);
        const char32_t cp = decode_lead(xml, i);
        for (std::size_t q = 0; q < queries.size(); ++q) {
            const CharacterQuery& query = queries[q];
            if ((found & (1u << q)) == 0 && b >= query.first_lead && b <= query.last_lead && cp != 0 &&
                query.wanted(cp) && tags.between_tags(i)) {
                found |= 1u << q;
            }
        }
    };
    unsigned char lowest = 0xFF;  // no lead byte below it is asked for
    for (const CharacterQuery& query : queries) lowest = std::min(lowest, query.first_lead);
    std::size_t at = 0;
#if defined(__SSE2__)
    // Bytes from `lowest` up, 64 bytes at a time: text in most scripts
    // has none, and a block without one is passed at once.
    const __m128i floor = _mm_set1_epi8(static_cast<char>(lowest));
    const auto high = [&floor](std::size_t i, const char* s) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        return _mm_cmpeq_epi8(_mm_max_epu8(x, floor), x);
    };
    while (at + 64 <= xml.size() && found != all) {
        const char* s = xml.data() + at;
        const __m128i any = _mm_or_si128(_mm_or_si128(high(0, s), high(16, s)), _mm_or_si128(high(32, s), high(48, s)));
        if (_mm_movemask_epi8(any) != 0) {
            for (std::size_t part = 0; part < 64; part += 16) {
                for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(high(part, s))); mask != 0; mask &= mask - 1) {
                    look(at + part + static_cast<std::size_t>(__builtin_ctz(mask)));
                }
            }
        }
        at += 64;
    }
#endif
    for (; at < xml.size() && found != all; ++at) {
        if (static_cast<unsigned char>(xml[at]) >= lowest) look(at);
    }
    return found;
}

bool holds_links(std::string_view xml) {
    return find_text(xml, "<text:a ") != std::string_view::npos ||
           find_text(xml, "<w:hyperlink ") != std::string_view::npos ||
           find_text(xml, "HYPERLINK") != std::string_view::npos;
}

std::unordered_set<std::string> values_after(std::string_view xml, std::string_view opening, std::string_view closing) {
    std::unordered_set<std::string> values;
    for (std::size_t at = find_text(xml, opening); at != std::string_view::npos; at = find_text(xml, opening, at)) {
        at += opening.size();
        const std::size_t end = xml.find(closing, at);
        if (end == std::string_view::npos) break;
        values.emplace(xml.substr(at, end - at));
        at = end;
    }
    return values;
}

}  // namespace skelvor
