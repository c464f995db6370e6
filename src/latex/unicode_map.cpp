/*
 * Answers two questions about a code point by binary search over sorted constant tables: whether
 * it can stand as it is, and which LaTeX forms are listed for it. Both searches depend on the
 * order of the tables, so that order is checked at compile time and a misordered table stops the
 * build.
 */
#include "latex/unicode_map.h"

#include <algorithm>
#include <iterator>

namespace skelvor {

namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

struct CodeForm {
    char32_t code;
    UnicodeForm form;
};

#include "latex/unicode_table.inc"

constexpr bool ranges_sorted() {
    for (std::size_t i = 0; i < std::size(kNativeRanges); ++i) {
        if (kNativeRanges[i].first > kNativeRanges[i].last) return false;
        // Neighbours may touch but not share a code point: after 0x41 to 0x45 the next range may
        // start at 0x46, not at 0x45.
        if (i > 0 && kNativeRanges[i - 1].last >= kNativeRanges[i].first) return false;
    }
    return true;
}

constexpr bool forms_sorted() {
    for (std::size_t i = 1; i < std::size(kCodeForms); ++i) {
        if (kCodeForms[i - 1].code >= kCodeForms[i].code) return false;
    }
    return true;
}

static_assert(ranges_sorted(), "unicode_table.inc: native ranges must be sorted and disjoint");
static_assert(forms_sorted(), "unicode_table.inc: forms must be sorted by code point, without repeats");

}  // namespace

bool unicode_native(char32_t cp) {
    // First range ending at or after cp; cp is native when that range starts at or before it.
    const auto* it = std::lower_bound(std::begin(kNativeRanges), std::end(kNativeRanges), cp,
                                      [](const CodeRange& r, char32_t c) { return r.last < c; });
    return it != std::end(kNativeRanges) && it->first <= cp;
}

const UnicodeForm* unicode_form(char32_t cp) {
    const auto* it = std::lower_bound(std::begin(kCodeForms), std::end(kCodeForms), cp,
                                      [](const CodeForm& e, char32_t c) { return e.code < c; });
    // For a code that is not listed, lower_bound stops at the next larger one, so equality has to
    // be tested too.
    if (it == std::end(kCodeForms) || it->code != cp) return nullptr;
    return &it->form;
}

}  // namespace skelvor
