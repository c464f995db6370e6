#include "package/search.h"

#include <algorithm>
#include <cstring>
#include <functional>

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
// the text is read once, from one angle bracket to the next. `in_tag` is
// the state at the text's first byte.
class TagWalk {
public:
    TagWalk(std::string_view s, bool in_tag) : s_(s), in_tag_(in_tag) {}

    bool between_tags(std::size_t i) {
        for (;;) {
            const std::size_t at = next_bracket();
            if (at > i) {
                pos_ = i;
                return !in_tag_;
            }
            in_tag_ = !in_tag_;
            pos_ = at + 1;
        }
    }

    // Whether the text ends inside a tag. Walked from one bracket to the
    // next, the text would end as its last bracket leaves it (a bracket the
    // walk does not look for stands before one it does), so only that one
    // is read.
    bool ends_in_tag() {
        const std::size_t last = s_.find_last_of("<>");
        if (last != std::string_view::npos && last >= pos_) in_tag_ = s_[last] == '<';
        pos_ = s_.size();
        return in_tag_;
    }

private:
    std::size_t next_bracket() const {
        if (pos_ >= s_.size()) return s_.size();
        const void* next = std::memchr(s_.data() + pos_, in_tag_ ? '>' : '<', s_.size() - pos_);
        return next == nullptr ? s_.size() : static_cast<std::size_t>(static_cast<const char*>(next) - s_.data());
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    bool in_tag_ = false;
};

std::size_t sequence_length(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2; }
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

TextLook::TextLook(std::span<const CharacterQuery> queries)
    : queries_(queries.size() > kMostQueries ? queries.first(kMostQueries) : queries),
      all_((1u << queries_.size()) - 1) {
    answer(0);
}

void TextLook::answer(unsigned found) {
    found_ |= found;
    // Bytes below the lead bytes the open queries ask for are passed at once.
    lowest_ = 0xFF;
    for (std::size_t q = 0; q < queries_.size(); ++q) {
        if ((found_ & (1u << q)) == 0) lowest_ = std::min(lowest_, queries_[q].first_lead);
    }
}

unsigned TextLook::wanted_by(std::string_view s, std::size_t i) const {
    const auto b = static_cast<unsigned char>(s[i]);
    const char32_t cp = decode_lead(s, i);
    if (cp == 0) return 0;
    // Which queries a character answers, whether answered already or not.
    const auto answers = [&] {
        unsigned wanted = 0;
        for (std::size_t q = 0; q < queries_.size(); ++q) {
            const CharacterQuery& query = queries_[q];
            if (b >= query.first_lead && b <= query.last_lead && query.wanted(cp)) wanted |= 1u << q;
        }
        return wanted;
    };
    if (cp >= two_byte_.size()) return answers() & ~found_;
    // Text repeats its few accented letters: each is asked about once.
    std::uint16_t& known = two_byte_[cp];
    if (known == 0) known = static_cast<std::uint16_t>(kAsked | answers());
    return known & ~kAsked & ~found_;
}

void TextLook::look(std::string_view piece) {
    if (answered()) return;
    if (carry_size_ > 0) {
        // A character cut where the last piece ended: its lead byte stands
        // between tags when that piece ended there.
        const std::size_t need = sequence_length(static_cast<unsigned char>(carry_[0]));
        const std::size_t take = std::min(need - carry_size_, piece.size());
        const bool broken = !std::all_of(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take),
                                         continuation);
        if (!broken) {
            std::memcpy(carry_ + carry_size_, piece.data(), take);
            carry_size_ += take;
            if (carry_size_ < need) return;  // the piece was part of the character, and nothing else
            if (!in_tag_) answer(wanted_by(std::string_view(carry_, carry_size_), 0));
        }
        carry_size_ = 0;
    }
    // A character the piece cuts off at its end waits for the next piece.
    std::size_t end = piece.size();
    for (std::size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
        const auto b = static_cast<unsigned char>(piece[piece.size() - back]);
        if (continuation(static_cast<char>(b))) continue;
        if (b >= 0xC2 && b < 0xF8 && sequence_length(b) > back) {
            end = piece.size() - back;
            std::memcpy(carry_, piece.data() + end, back);
            carry_size_ = back;
        }
        break;
    }
    scan(piece.substr(0, end));
}

void TextLook::scan(std::string_view xml) {
    TagWalk tags(xml, in_tag_);
    std::size_t at = 0;
#if defined(__SSE2__)
    __m128i floor = _mm_set1_epi8(static_cast<char>(lowest_));
#endif
    // Takes the lead byte at xml[i]: which queries it answers.
    const auto look = [&](std::size_t i) {
        if (const unsigned wanted = wanted_by(xml, i); wanted != 0 && tags.between_tags(i)) {
            answer(wanted);
#if defined(__SSE2__)
            floor = _mm_set1_epi8(static_cast<char>(lowest_));
#endif
        }
    };
#if defined(__SSE2__)
    // Bytes from `lowest_` up, 64 bytes at a time: text in most scripts
    // has none, and a block without one is passed at once.
    const auto high = [&floor](std::size_t i, const char* s) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        return _mm_cmpeq_epi8(_mm_max_epu8(x, floor), x);
    };
    while (at + 64 <= xml.size() && !answered()) {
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
    for (; at < xml.size() && !answered(); ++at) {
        if (static_cast<unsigned char>(xml[at]) >= lowest_) look(at);
    }
    if (!answered()) in_tag_ = tags.ends_in_tag();
}

unsigned text_holds(std::string_view xml, std::span<const CharacterQuery> queries) {
    TextLook look(queries);
    look.look(xml);
    return look.found();
}

bool Seams::look(std::string_view piece, const std::function<bool(std::string_view)>& find) {
    const std::size_t keep = longest_ - 1;
    const std::size_t tail = seam_.size();
    seam_.append(piece.substr(0, keep));
    // A match that begins in the last piece's end and ends in this piece.
    if (tail > 0 && find(seam_)) return true;
    if (find(piece)) return true;
    if (piece.size() >= keep) {
        seam_.assign(piece.substr(piece.size() - keep));
    } else {
        seam_.erase(0, seam_.size() > keep ? seam_.size() - keep : 0);
    }
    return false;
}

bool text_holds_any_of(std::string_view xml, std::string_view bytes) {
    const bool quote = bytes.find('"') != std::string_view::npos;
    std::size_t at = 0;
    while (at < xml.size()) {
        // Character data runs from a tag's end to the next tag.
        const std::size_t open = xml.find('<', at);
        const std::string_view data = xml.substr(at, open == std::string_view::npos ? xml.size() - at : open - at);
        if (data.find_first_of(bytes) != std::string_view::npos) return true;
        if (quote && data.find("&quot;") != std::string_view::npos) return true;
        if (open == std::string_view::npos) break;
        const std::size_t close = xml.find('>', open);
        if (close == std::string_view::npos) break;
        at = close + 1;
    }
    return false;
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

std::size_t ValuesAfter::find(std::string_view text, std::size_t from) const {
    if (!by_pair_) return find_text(text, opening_, from);
    if (pair_[0] != pair_[1]) return find_by_pair(text, opening_, from, pair_[0], pair_[1]);
    const char rare = opening_[pair_[0]];
    for (std::size_t at = from + pair_[0]; at < text.size(); ++at) {
        const void* hit = std::memchr(text.data() + at, rare, text.size() - at);
        if (hit == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        const std::size_t start = at - pair_[0];
        if (text.compare(start, opening_.size(), opening_) == 0) return start;
    }
    return std::string_view::npos;
}

// Whether an opening may begin in `held`, the end of the text before a
// piece that holds no value begun: one of its ends is where an opening
// begins.
bool ValuesAfter::may_begin_in(std::string_view held) const {
    for (std::size_t k = 0; k < held.size(); ++k) {
        if (std::string_view(opening_).starts_with(held.substr(k))) return true;
    }
    return false;
}

void ValuesAfter::look(std::string_view piece) {
    // The end of the last piece matters only when an opening may begin in
    // it: else the piece is looked at alone, as joined it would be, without
    // a copy.
    if (!held_.empty() && held_.size() < opening_.size() && piece.size() >= opening_.size() && !may_begin_in(held_)) {
        held_.clear();
    }
    std::string joined;
    std::string_view text = piece;
    if (!held_.empty()) {
        joined.reserve(held_.size() + piece.size());
        joined.append(held_).append(piece);
        text = joined;
    }
    std::size_t keep_from = text.size() > opening_.size() ? text.size() - opening_.size() + 1 : 0;
    for (std::size_t at = find(text, 0); at != std::string_view::npos; at = find(text, at)) {
        const std::size_t start = at + opening_.size();
        const std::size_t end = text.find(closing_, start);
        if (end == std::string_view::npos) {
            keep_from = at;  // the value goes on in the next piece
            break;
        }
        values_.emplace(text.substr(start, end - start));
        at = end;
        if (keep_from < end) keep_from = std::min(end, text.size());
    }
    if (text.size() - keep_from > longest_ + opening_.size()) keep_from = text.size() - opening_.size() + 1;
    held_ = std::string(text.substr(std::min(keep_from, text.size())));
}

}  // namespace skelvor
