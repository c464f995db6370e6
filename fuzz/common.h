// Checks shared by the fuzz targets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "latex/output.h"

namespace skelvor::fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// True when every "{" of `latex` has its "}", counting neither escaped
// braces ("\{", "\}") nor the second backslash of "\\".
inline bool braces_balance(std::string_view latex) {
    long depth = 0;
    for (std::size_t i = 0; i < latex.size(); ++i) {
        char c = latex[i];
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth < 0) return false;
        }
    }
    return depth == 0;
}

// What a reader's target gets from translating a document into memory.
struct Translation {
    bool ok = false;  // the document parsed
    std::string latex;
};

// The LaTeX `out` holds once a reader is done with it: whatever the
// document left open has been closed and written.
inline std::string finished(const Output& out) {
    check(out.depth() == 1, "an output layer is still open");
    return out.text();
}

// The checks of every reader's target: the braces of the LaTeX balance,
// and a well-formed document read in 7-byte pieces gives the same LaTeX as
// one read whole (chunk 0).
// `translate(xml, chunk)` gives a Translation.
template <typename Translate>
void check_reader(std::string_view xml, Translate translate) {
    const Translation whole = translate(xml, 0);
    check(braces_balance(whole.latex), "the braces of the LaTeX do not balance");
    if (!whole.ok) return;
    const Translation pieces = translate(xml, 7);
    check(pieces.ok, "the document fails only in pieces");
    check(pieces.latex == whole.latex, "the LaTeX depends on how the document is cut");
}

}  // namespace skelvor::fuzz
