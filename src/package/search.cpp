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

}  // namespace skelvor
