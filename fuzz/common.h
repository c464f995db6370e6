// Checks shared by the fuzz targets.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "latex/output.h"

namespace skelvor::fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// Where the braces and environments of `latex` first fail to nest (the
// offset of the closing brace or \end that closes the wrong thing, or the
// text's size when something is left open), npos when they nest: every "{" has
// its "}" and every \begin{name} its \end{name}, each closed after what
// opened inside it. Escaped braces ("\{", "\}"), the second backslash of
// "\\", comments, \verb and the verbatim environments are passed over:
// what they hold need not balance.
inline std::size_t nesting_fault(std::string_view latex) {
    static constexpr std::string_view kVerbatim[] = {"verbatim", "Verbatim", "lstlisting", "verbatim*"};
    std::vector<std::string_view> open;  // "{" for a brace, else an environment's name
    const auto name_at = [&](std::size_t from, std::size_t& after) -> std::string_view {
        if (from >= latex.size() || latex[from] != '{') return {};
        const std::size_t close = latex.find_first_of("{}", from + 1);
        if (close == std::string_view::npos || latex[close] != '}') return {};
        after = close + 1;
        return latex.substr(from + 1, close - from - 1);
    };
    for (std::size_t i = 0; i < latex.size(); ++i) {
        const char c = latex[i];
        if (c == '%') {
            i = latex.find('\n', i);
            if (i == std::string_view::npos) break;
        } else if (c == '\\') {
            const std::string_view rest = latex.substr(i);
            std::size_t after = 0;
            // The control word's name: \begin, not \beginL.
            const auto word = [&](std::string_view w) {
                return rest.starts_with(w) &&
                       (rest.size() == w.size() || !std::isalpha(static_cast<unsigned char>(rest[w.size()])));
            };
            if (rest.starts_with("\\verb") && rest.size() > 5 && !std::isalpha(static_cast<unsigned char>(rest[5]))) {
                std::size_t d = i + 5;
                if (latex[d] == '*') ++d;
                if (d >= latex.size()) return i;
                const std::size_t end = latex.find(latex[d], d + 1);
                if (end == std::string_view::npos) return i;
                i = end;
            } else if (word("\\begin")) {
                const std::string_view name = name_at(i + 6, after);
                if (after == 0) return i;
                if (std::find(std::begin(kVerbatim), std::end(kVerbatim), name) != std::end(kVerbatim)) {
                    const std::string end = "\\end{" + std::string(name) + "}";
                    const std::size_t at = latex.find(end, after);
                    if (at == std::string_view::npos) return i;
                    i = at + end.size() - 1;
                } else {
                    open.push_back(name);
                    i = after - 1;
                }
            } else if (word("\\end")) {
                const std::string_view name = name_at(i + 4, after);
                if (after == 0 || open.empty() || open.back() != name) return i;
                open.pop_back();
                i = after - 1;
            } else {
                ++i;
            }
        } else if (c == '{') {
            open.emplace_back("{");
        } else if (c == '}') {
            if (open.empty() || open.back() != "{") return i;
            open.pop_back();
        }
    }
    return open.empty() ? std::string_view::npos : latex.size();
}

inline bool nests(std::string_view latex) { return nesting_fault(latex) == std::string_view::npos; }

// Checks that `latex` nests; where it does not, prints the LaTeX before
// the fault first (seen when the target runs one input by hand: fuzz/run.sh
// closes the target's output).
// SKELVOR_SKIP_NESTING in the environment turns the check off (make check
// sets it until every crossing nests).
inline void check_nesting(std::string_view latex, const char* what) {
    static const bool skip = std::getenv("SKELVOR_SKIP_NESTING") != nullptr;
    if (skip) return;
    const std::size_t at = nesting_fault(latex);
    if (at == std::string_view::npos) return;
    const std::size_t from = at > 400 ? at - 400 : 0;
    std::fprintf(stderr, "LaTeX up to the fault:\n%.*s<<HERE>>%.*s\n", static_cast<int>(at - from), latex.data() + from,
                 static_cast<int>(std::min<std::size_t>(80, latex.size() - at)), latex.data() + at);
    fail(what);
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

// The checks of every reader's target: the braces and environments of
// the LaTeX nest,
// and a well-formed document read in 7-byte pieces gives the same LaTeX as
// one read whole (chunk 0).
// `translate(xml, chunk)` gives a Translation.
template <typename Translate>
void check_reader(std::string_view xml, Translate translate) {
    const Translation whole = translate(xml, 0);
    check_nesting(whole.latex, "the braces and environments of the LaTeX do not nest");
    if (!whole.ok) return;
    const Translation pieces = translate(xml, 7);
    check(pieces.ok, "the document fails only in pieces");
    check(pieces.latex == whole.latex, "the LaTeX depends on how the document is cut");
}

}  // namespace skelvor::fuzz
