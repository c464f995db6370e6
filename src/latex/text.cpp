// Paragraphs, headings, lists, spans, notes and breaks.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "latex/escape.h"
#include "latex/state.h"

namespace skelvor {

// ---- position ----------------------------------------------------------------

namespace {

// Where a kind keeps its records; a note keeps none.
std::size_t records_of(const State& s, Open kind) {
    switch (kind) {
    case Open::paragraph: return s.paragraphs.size();
    case Open::heading: return s.headings.size();
    case Open::list: return s.lists.size();
    case Open::frame: return s.frames.size();
    case Open::table: return s.tables.size();
    case Open::cell: return s.cells.size();
    case Open::note: break;
    }
    return 0;
}

// Blocks that hold paragraphs; a table holds its text in its cells.
bool holds_paragraphs(Open kind) { return kind != Open::paragraph && kind != Open::table; }

// Fills in what the stack holds up to the entry at `at` from the one below.
void carry(State& s, std::size_t at) {
    OpenBlock& b = s.open[at];
    const OpenBlock below = at > 0 ? s.open[at - 1] : OpenBlock{};
    const auto here = static_cast<std::uint32_t>(at);
    b.holder = holds_paragraphs(b.kind) ? here : below.holder;
    b.frame = b.kind == Open::frame ? here : below.frame;
    b.text = below.text + (b.kind == Open::paragraph || b.kind == Open::heading ? 1 : 0);
}

// Counts a paragraph's kinds in or out.
void count_paragraph(OpenCounts& c, const ParagraphState& p, int step) {
    const auto add = [step](std::uint32_t& n) { n = static_cast<std::uint32_t>(static_cast<int>(n) + step); };
    if (p.kind != ParagraphKind::plain) add(c.captions);
    if (p.code) add(c.code);
    if (p.code && p.literal) add(c.literal_code);
    if (p.literal) add(c.literal);
}

}  // namespace

void enter(State& s, Open kind) {
    const std::size_t records = records_of(s, kind);
    s.open.push_back({kind, static_cast<std::uint32_t>(records > 0 ? records - 1 : 0)});
    carry(s, s.open.size() - 1);
    ++s.open_counts.kinds[static_cast<std::size_t>(kind)];
    if (kind == Open::paragraph && !s.paragraphs.empty()) count_paragraph(s.open_counts, s.paragraphs.back(), 1);
}

void leave(State& s, Open kind) {
    for (std::size_t at = s.open.size(); at-- > 0;) {
        if (s.open[at].kind != kind) continue;
        s.open.erase(s.open.begin() + static_cast<std::ptrdiff_t>(at));
        // Blocks left open inside it (events out of order) now stand one lower.
        for (std::size_t above = at; above < s.open.size(); ++above) carry(s, above);
        --s.open_counts.kinds[static_cast<std::size_t>(kind)];
        if (kind == Open::paragraph && !s.paragraphs.empty()) count_paragraph(s.open_counts, s.paragraphs.back(), -1);
        return;
    }
}

void mark_paragraph(State& s, bool code, bool literal) {
    if (s.paragraphs.empty()) return;
    ParagraphState& p = s.paragraphs.back();
    count_paragraph(s.open_counts, p, -1);
    p.code = code;
    p.literal = literal;
    count_paragraph(s.open_counts, p, 1);
}

bool innermost_is(const State& s, Open kind) {
    return !s.open.empty() && s.open.back().holder != kNowhere && s.open[s.open.back().holder].kind == kind;
}

bool in_running_text(const State& s) { return s.open.empty() || s.open.back().holder == kNowhere; }

bool text_open_in_frame(const State& s) {
    if (s.open.empty() || s.open.back().frame == kNowhere) return false;
    return s.open.back().text > s.open[s.open.back().frame].text;
}

bool may_stand(const State& s, Block block) {
    const bool in_text_argument = in_heading(s) || in_caption_paragraph(s) || in_cell(s);
    const bool in_note = inside(s, Open::note);
    switch (block) {
    case Block::floating: return !in_text_argument && !in_note;
    case Block::footnote: return !in_text_argument && !in_note && s.frames.empty();
    case Block::display_formula: return !in_text_argument && s.open_braces == 0;
    case Block::sectioning: return !in_text_argument && !in_note && s.frames.empty() && s.open_braces == 0;
    }
    return false;
}

bool note_marked_in_cell(const State& s) {
    return in_cell(s) && !in_heading(s) && !in_caption_paragraph(s) && !inside(s, Open::note) && s.frames.empty() &&
           !s.tables.empty();
}

bool note_marked(const State& s) {
    if (note_marked_in_cell(s)) return true;
    return s.word_by_word_spans > 0 && skelvor::may_stand(s, Block::footnote) && !in_heading(s) &&
           !in_caption_paragraph(s);
}

void paragraph_break(State& s) {
    if (in_heading(s)) {
        emit(s, " ");
    } else {
        blank_line(s);
    }
    s.line_started = false;
}

void emit_lines(State& s, std::string_view latex) {
    for (std::size_t end = latex.find('\n'); end != std::string_view::npos; end = latex.find('\n')) {
        emit(s, latex.substr(0, end));
        line_end(s);
        latex.remove_prefix(end + 1);
    }
    emit(s, latex);
}

bool is_blank(std::string_view text) {
    for (char c : text) {
        if (!is_blank_byte(c)) return false;
    }
    return true;
}

bool holds_only_blanks(std::string_view latex, std::size_t* ties) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < latex.size();) {
        if (is_blank_byte(latex[i])) {
            ++i;
        } else if (latex[i] == '~') {
            ++count;
            ++i;
        } else if (latex.substr(i).starts_with("\xC2\xA0")) {
            ++count;
            i += 2;
        } else {
            return false;
        }
    }
    if (ties != nullptr) *ties = count;
    return true;
}

bool holds_command(std::string_view latex, std::string_view command) {
    for (std::size_t at = latex.find(command); at != std::string_view::npos; at = latex.find(command, at + 1)) {
        const std::size_t end = at + command.size();
        const bool letter_follows = end < latex.size() && std::isalpha(static_cast<unsigned char>(latex[end])) != 0;
        if (!letter_follows) return true;
    }
    return false;
}

void trim_trailing_space(std::string& latex) {
    while (!latex.empty() && (latex.back() == ' ' || latex.back() == '\n')) {
        // A control space (\ after an odd number of backslashes) is text.
        std::size_t backslashes = 0;
        while (backslashes + 1 < latex.size() && latex[latex.size() - 2 - backslashes] == '\\') ++backslashes;
        if (latex.back() == ' ' && backslashes % 2 == 1) return;
        latex.pop_back();
    }
}

// ---- text ------------------------------------------------------------------------

namespace {

// Office suites indent and break lines inside paragraphs; for the reader all
// of that is one blank.
void normalise_blanks(std::string& text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
}

// A blank-free stretch this long (a web address, a path) may break after
// each slash; one twice as long also every so many bytes, since TeX would
// otherwise set it past the edge of the page.
constexpr std::size_t kLongToken = 32;

// The start of the first blank-free stretch of kLongToken bytes or more
// that begins at or after `from` (itself the start of a stretch); npos when
// there is none. Most text has none: it is looked at 16 bytes at a time.
std::size_t long_stretch(std::string_view text, std::size_t from) {
    if (text.size() - from < kLongToken) return std::string_view::npos;
    std::size_t start = from;  // of the stretch the scan stands in
    std::size_t i = from;
#if defined(__SSE2__)
    const auto blanks_at = [&text](std::size_t at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const auto is = [&x](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('\n'), is('\r')))));
    };
    // Bytes from `i` on, as many as `blanks` has bits for: gives the start
    // of a long stretch that reaches into them, else moves `start` past
    // their last blank (the stretches between their blanks are short).
    const auto look = [&](unsigned blanks, std::size_t end) {
        if (blanks == 0) return end - start >= kLongToken;
        if (i + static_cast<std::size_t>(__builtin_ctz(blanks)) - start >= kLongToken) return true;
        start = i + 32 - static_cast<std::size_t>(__builtin_clz(blanks));
        return false;
    };
    for (; i + 16 <= text.size(); i += 16) {
        if (look(blanks_at(i), i + 16)) return start;
    }
    // The last bytes: in the block that ends with the text (the text holds
    // two blocks), less the bytes behind us.
    if (i < text.size() && look(blanks_at(text.size() - 16) >> (i + 16 - text.size()), text.size())) return start;
    i = text.size();
#endif
    for (; i < text.size(); ++i) {
        if (!is_blank_byte(text[i])) continue;
        if (i - start >= kLongToken) return start;
        start = i + 1;
    }
    return text.size() - start >= kLongToken ? start : std::string_view::npos;
}

// Where a web address in the blank-free stretch [from, end) of `text`
// begins and ends ("http://...", "www...." and the like, less the signs
// that close the sentence or a bracket around it); an empty range when
// the stretch holds none, or holds characters \url would not show as
// typed.
std::pair<std::size_t, std::size_t> address_in(std::string_view text, std::size_t from, std::size_t end) {
    const std::string_view stretch = text.substr(from, end - from);
    std::size_t at = stretch.find("://");
    if (at != std::string_view::npos) {
        while (at > 0 && std::isalpha(static_cast<unsigned char>(stretch[at - 1])) != 0) --at;
        if (at == stretch.find("://")) return {0, 0};
    } else if (at = stretch.find("www."); at == std::string_view::npos ||
                                          (at > 0 && std::isalnum(static_cast<unsigned char>(stretch[at - 1])) != 0)) {
        return {0, 0};
    }
    std::size_t last = stretch.size();
    long parens = 0;
    for (std::size_t i = at; i < last; ++i) {
        const auto c = static_cast<unsigned char>(stretch[i]);
        if (c < 0x21 || c >= 0x7F || c == '\'' || c == '`' || c == '"' || c == '{' || c == '}' || c == '\\')
            return {0, 0};
        if (c == '(') ++parens;
        if (c == ')') --parens;
    }
    // Signs after the address belong to the sentence: a closing bracket
    // only when the address opened none.
    while (last > at) {
        const char c = stretch[last - 1];
        if (c == ')' && parens < 0) {
            ++parens;
        } else if (std::string_view(".,;:!?]>").find(c) == std::string_view::npos) {
            break;
        }
        --last;
    }
    if (last - at < 8) return {0, 0};
    return {from + at, from + last};
}

// A stretch of this many characters, longer than a word TeX hyphenates,
// may also break every few characters: near the margin, as an office suite
// breaks a word it cannot hyphenate.
constexpr std::size_t kLongWord = 40;
constexpr std::size_t kBreakEvery = 8;

bool starts_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Escapes body text; long blank-free stretches get places to break: a web
// address is a \url (`urls` says one was written), or, with `urls_shown`
// (the text of a link), \nolinkurl; others may break after their
// slashes. `stretch`: the characters of the blank-free stretch the text
// goes on with (runs split words anywhere), updated for the text after it.
void escape_body(std::string& out, std::string_view text, const EscapeContext& e, std::size_t& stretch, bool* urls,
                 bool urls_shown = false) {
    std::size_t piece = 0;  // start of the text not yet written
    // Places to break in text[from, end), of a stretch `before` bytes of
    // which came before `from`.
    const auto break_stretch = [&](std::size_t from, std::size_t end, std::size_t before) {
        std::size_t characters = before;
        std::size_t since_break = 0;
        for (std::size_t i = from; i + 1 < end; ++i) {
            if (starts_character(text[i])) {
                ++characters;
                ++since_break;
            }
            const bool boundary = starts_character(text[i + 1]);
            const bool slash = (text[i] == '/' || text[i] == '\\') && text[i + 1] != text[i];
            const bool long_word = characters >= kLongWord && since_break >= kBreakEvery;
            if (boundary && text[i] == '/' && slash) {
                // LaTeX's slash that a line may break after.
                escape_into(out, text.substr(piece, i - piece), EscapeMode::body, e);
                out += "\\slash{}";
                piece = i + 1;
                since_break = 0;
                characters = 0;  // a word of its own begins
            } else if (boundary && (slash || long_word)) {
                escape_into(out, text.substr(piece, i + 1 - piece), EscapeMode::body, e);
                out += "\\allowbreak{}";
                piece = i + 1;
                since_break = 0;
                if (slash) characters = 0;
            }
            if (text[i] == '-') characters = 0;  // TeX breaks after a hyphen itself
        }
    };
    // A web address in text[from, end) written as one; false for none.
    const auto address = [&](std::size_t from, std::size_t end) {
        if (urls == nullptr) return false;
        const auto [begin, stop] = address_in(text, from, end);
        if (stop <= begin) return false;
        escape_into(out, text.substr(piece, begin - piece), EscapeMode::body, e);
        const std::string_view typed = text.substr(begin, stop - begin);
        const std::string shown = link_target(typed, e.cjk);
        const bool scheme = typed.find("://") != std::string_view::npos;
        if (urls_shown) {
            out += "\\nolinkurl{";
        } else if (!scheme) {
            // "www.": the link needs the scheme the text leaves out.
            out += "\\href{http://";
            out += shown;
            out += "}{\\nolinkurl{";
        } else {
            out += "\\url{";
        }
        out += shown;
        out += urls_shown || scheme ? "}" : "}}";
        *urls = true;
        piece = stop;
        return true;
    };
    std::size_t start = 0;
    if (stretch > 0) {
        // The stretch of the text before goes on up to the first blank.
        std::size_t end = 0;
        while (end < text.size() && !is_blank_byte(text[end])) ++end;
        if (stretch + end >= kLongWord) break_stretch(0, end, stretch);
        if (end == text.size()) {
            stretch += static_cast<std::size_t>(std::count_if(text.begin(), text.end(), starts_character));
            escape_into(out, text.substr(piece), EscapeMode::body, e);
            return;
        }
        start = end + 1;
    }
    for (std::size_t from = long_stretch(text, start); from != std::string_view::npos;) {
        std::size_t end = from;
        while (end < text.size() && !is_blank_byte(text[end])) ++end;
        if (!address(from, end)) break_stretch(from, end, 0);
        if (end == text.size()) break;
        from = long_stretch(text, end + 1);
    }
    escape_into(out, text.substr(piece), EscapeMode::body, e);
    // After the last blank, or the last place TeX or a slash breaks at.
    std::size_t last = text.size();
    while (last > 0 && !is_blank_byte(text[last - 1]) && text[last - 1] != '-' && text[last - 1] != '/') --last;
    stretch = static_cast<std::size_t>(
        std::count_if(text.begin() + static_cast<std::ptrdiff_t>(last), text.end(), starts_character));
}

// Escapes text of a Greek stretch: the signs LGR would set otherwise are
// set in the Latin encoding, as typed.
void escape_greek(std::string& out, std::string_view text, const EscapeContext& e) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || c < 0x20 || greek_keeps(static_cast<char>(c))) continue;
        escape_into(out, text.substr(start, i - start), EscapeMode::body, e);
        out += "\\textlatin{";
        escape_into(out, text.substr(i, 1), EscapeMode::body, e);
        out += '}';
        start = i + 1;
    }
    escape_into(out, text.substr(start), EscapeMode::body, e);
}

}  // namespace

namespace {

// In code, blanks after a blank and at the start of a line are kept as
// ties: TeX would fold them into one.
void keep_blanks(std::string& latex, std::size_t from, bool line_started) {
    for (std::size_t i = from; i < latex.size(); ++i) {
        if (latex[i] != ' ') continue;
        const bool after_blank = i == 0 ? !line_started : (latex[i - 1] == ' ' || latex[i - 1] == '~');
        const bool at_line_start = i == from && !line_started;
        if (after_blank || at_line_start) latex[i] = '~';
    }
}

}  // namespace

namespace {

// Words a short title is cut to, and the most a title may hold.
constexpr int kShortTitleWords = 10;
constexpr int kLongestTitle = 30;
constexpr std::size_t kShortTitleBytes = 1024;

// Keeps the words of the outermost heading's own text (not of its notes):
// a short title may give them.
void add_heading_text(State& s, std::string_view run) {
    if (!in_heading(s) || inside(s, Open::note) || in_caption_paragraph(s)) return;
    State::HeadingText& h = s.heading_text;
    const int step = s.spans.empty() ? 0 : s.spans.back().size;
    std::size_t piece = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (is_blank_byte(run[i])) {
            h.after_blank = true;
            continue;
        }
        if ((static_cast<unsigned char>(run[i]) & 0xC0) != 0x80)
            ++h.letters_at[step > 0 && static_cast<std::size_t>(step) < h.letters_at.size()
                               ? static_cast<std::size_t>(step)
                               : 0];
        if (!h.after_blank) continue;
        h.after_blank = false;
        if (++h.words == kShortTitleWords + 1 && h.plain.size() < kShortTitleBytes) {
            escape_into(h.plain, run.substr(piece, i - piece), EscapeMode::body, s.escape);
            piece = i;
            trim_trailing_space(h.plain);
            h.first_words_end = h.plain.size();
        }
    }
    if (h.plain.size() < kShortTitleBytes) escape_into(h.plain, run.substr(piece), EscapeMode::body, s.escape);
    if (h.words <= kShortTitleWords) h.first_words_end = h.plain.size();
}

}  // namespace

std::string color_model(std::uint32_t color) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(color & 0xFFFFFF));
    return std::string("[HTML]{") + hex + "}";
}

void settle_formula(State& s, bool in_line) {
    if (!s.formula_waiting) return;
    s.formula_waiting = false;
    if (!in_line) language_break(s);
    const std::string& latex = in_line ? s.waiting_inline : s.waiting_display;
    emit_lines(s, latex);
    if (latex.find("\\begin{") != std::string::npos) s.out->mark(HOLDS_ENVIRONMENT);
    if (holds_command(latex, "\\par")) s.out->mark(HOLDS_PARAGRAPH_END);
    if (in_line) s.line_started = true;
    s.waiting_display.clear();
    s.waiting_inline.clear();
}

void Writer::text(std::string_view run) {
    State& s = state();
    if (run.empty()) return;
    if (s.held_caption_paragraph) release_held_caption(s);  // words came before any picture
    if (s.code.line != CodeLine::none) {
        code_line_text(s, run);
    } else if (text_depth(s) == 0 && !is_blank(run)) {
        close_code_block(s);
    }
    // Text outside paragraphs is usually the indentation between elements.
    const bool blank = (text_depth(s) == 0 || !s.line_started) && is_blank(run);
    if (text_depth(s) == 0 && blank) return;
    // So is blank text between the paragraphs of a text box.
    if (!s.frames.empty() && !text_open_in_frame(s) && is_blank(run)) return;
    if (!is_blank(run)) settle_formula(s, true);
    State::HeadingText& h = s.heading_text;
    if (h.waiting_break != std::string::npos && in_heading(s) && !inside(s, Open::note) && !is_blank(run)) {
        emit(s, "\\newline ");
        s.out->mark(HOLDS_LINE_BREAK);
        if (h.first_line_end == std::string::npos) h.first_line_end = h.waiting_break;
        h.waiting_break = std::string::npos;
    }
    if (!s.waiting_bookmarks.empty()) {
        code_event(s);
        write_waiting_bookmarks(s);
    }
    // Blanks of typewriter text the document typed are kept: in code, and
    // in inline code.
    const bool keep = in_code_paragraph(s, true) ||
                      (in_literal_paragraph(s) && (effective_style(s) & STYLE_MONOSPACE) != 0 && !in_heading(s) &&
                       !in_caption_paragraph(s));
    if (blank && !keep) {
        // Blanks at the start of a line are nothing to TeX.
    } else if (s.out->blanks_wait() && !keep && is_blank(run)) {
        // Blanks after line ends wait with them (see Output).
        s.out->write(std::string(run.size(), ' '));
    } else {
        // A web address typed in running text is a \url (in a link's text,
        // where one link would stand in another, \nolinkurl), but in a
        // title (an argument that also gives the PDF's bookmarks) or under
        // ulem's underline.
        const bool urls_here = !in_heading(s) && !in_caption_paragraph(s) && s.word_by_word_spans == 0;
        bool urls = false;
        const auto write_piece = [&](std::string_view piece, Script script, const EscapeContext& e) {
            // Blanks before words go before the stretch they may open.
            if (const std::size_t words = piece.find_first_not_of(' ');
                words != 0 && words != std::string_view::npos && !blank) {
                dest(s).append(words, ' ');
                piece.remove_prefix(words);
            }
            const std::string own = blank || is_blank(piece) ? std::string() : language_words(s, piece, script);
            std::string& out = dest(s);
            const auto write_words = [&](std::string_view words) {
                if (script == Script::greek || (script == Script::neutral && in_greek_stretch(s))) {
                    escape_greek(dest(s), words, e);
                    s.stretch = 0;
                } else {
                    escape_body(dest(s), words, e, s.stretch, urls_here ? &urls : nullptr, s.active_links > 0);
                }
            };
            // In a group that sets its text word by word (ulem's), a switch
            // of its own stands in a box, word by word, so that the group
            // still breaks at the blanks between.
            if (!own.empty() && s.escape.word_boxes) {
                for (std::size_t at = 0; at < piece.size();) {
                    const std::size_t end = std::min(piece.find(' ', at), piece.size());
                    if (end > at) {
                        out += "\\mbox{\\foreignlanguage{" + own + "}{";
                        write_words(piece.substr(at, end - at));
                        dest(s) += "}}";
                    }
                    if (end < piece.size()) dest(s) += ' ';
                    at = end + 1;
                }
                return;
            }
            if (!own.empty()) out += "\\foreignlanguage{" + own + "}{";
            write_words(piece);
            if (!own.empty()) dest(s) += '}';
        };
        const std::size_t from = dest(s).size();
        // Lines of code are written as their block, where no stretch of the
        // paragraph opens around them: they keep the escaper's own, as
        // typewriter text does that may turn out a line of code.
        const bool code = s.code.line == CodeLine::code ||
                          (s.code.line == CodeLine::maybe && (effective_style(s) & STYLE_MONOSPACE) != 0);
        // So do headings, captions and frames, whose text is written
        // again apart from the paragraph's stretch.
        const bool apart = code || in_heading(s) || in_caption_paragraph(s) || !s.frames.empty();
        if (language_managed(s) && (s.escape.greek || s.escape.cyrillic) && !apart) {
            // Greek and Cyrillic take the stretches of their languages
            // with the text around them, across signs and spans.
            EscapeContext outside = s.escape;
            outside.scripts_outside = true;
            script_pieces(run, s.escape,
                          [&](std::string_view piece, Script script) { write_piece(piece, script, outside); });
        } else {
            write_piece(run, Script::latin, s.escape);
        }
        if (urls) s.needs.hyperref = s.needs.urls = true;
        if (keep) keep_blanks(dest(s), from, s.line_started);
    }
    if (Caption* c = active_caption(s)) {
        std::string normal(run);
        normalise_blanks(normal);
        caption_add_text(*c, normal);
    }
    add_heading_text(s, run);
    if (s.active_links > 0) link_text(s, run);
    if (!blank) s.line_started = true;
    s.out->write({});
}

void Writer::blank(int count) {
    State& s = state();
    s.stretch = 0;
    release_held_caption(s);
    count = std::clamp(count, 1, 1000);
    if (s.code.line != CodeLine::none) {
        if (s.code.line_plain) s.code.line_raw.append(static_cast<std::size_t>(count), ' ');
    } else {
        code_boundary(s);
    }
    if (in_code_paragraph(s, false) && !in_heading(s) && !in_caption_paragraph(s)) {
        std::string& out = dest(s);
        const bool tie = !s.line_started || out.empty() || out.back() == ' ' || out.back() == '~';
        out += tie ? '~' : ' ';
        out.append(static_cast<std::size_t>(count - 1), '~');
        s.out->write({});
    } else {
        emit(s, " ");
    }
    if (Caption* c = active_caption(s)) caption_add_text(*c, " ");
    add_heading_text(s, " ");
    if (s.active_links > 0) link_text(s, " ");
}

void Writer::page_break() {
    State& s = state();
    release_held_caption(s);
    code_event(s);
    settle_formula(s, false);
    // Only in running text: a cell, note, frame, caption or group ends no page.
    if (in_running_text(s) && !in_caption_paragraph(s) && s.open_braces == 0) {
        if (s.line_started) line_end(s);
        emit(s, "\\clearpage");
        s.out->mark(HOLDS_PARAGRAPH_END);
        line_end(s);
        s.line_started = false;
        return;
    }
    emit(s, " ");
}

void Writer::line_break() {
    State& s = state();
    s.stretch = 0;
    release_held_caption(s);
    settle_formula(s, true);
    State::HeadingText& h = s.heading_text;
    if (in_heading(s) && !inside(s, Open::note) && !in_caption_paragraph(s) && h.sectioning && !is_blank(h.plain)) {
        // A sectioning command's title breaks its line where the document
        // does, once words follow; the contents and bookmarks take its
        // first line.
        if (h.waiting_break == std::string::npos) {
            trim_trailing_space(h.plain);
            h.waiting_break = h.plain.size();
        }
        add_heading_text(s, " ");
        return;
    }
    if (in_heading(s) || in_caption_paragraph(s)) {
        add_heading_text(s, " ");
        emit(s, " ");
        return;
    }
    if (!s.frames.empty()) caption_add_text(s.figure_caption, " ");
    // \newline where no line has started yet stops LaTeX.
    if (!s.line_started) emit(s, "\\mbox{}");
    if (s.code.line != CodeLine::none) {
        code_line_break(s);
        if (s.code.line == CodeLine::code && s.paragraphs.size() == 1) {
            // A line of the block's own.
            emit(s, "\\\\");
            s.out->mark(HOLDS_LINE_BREAK);
            line_end(s);
            s.line_started = false;
            s.code.line_broken = true;
            return;
        }
    } else {
        code_boundary(s);
    }
    emit(s, "\\newline ");
    s.out->mark(HOLDS_LINE_BREAK);
    s.line_started = true;
}

// ---- sizes -------------------------------------------------------------------

namespace {

// LaTeX's sizes by step from body text: \tiny (-4) ... \small (-1),
// \large (1) ... \Huge (5).
constexpr const char* kSizes[] = {"\\tiny",  "\\scriptsize", "\\footnotesize", "\\small", "",
                                  "\\large", "\\Large",      "\\LARGE",        "\\huge",  "\\Huge"};
constexpr int kSmallestStep = -4;
constexpr int kNoteStep = -2;  // \footnotesize, the size of a note

const char* size_command(int step) { return kSizes[step - kSmallestStep]; }

// The nearest of LaTeX's sizes by ratio to body text, from "well above"
// or "well below" it; 0 for none. The ratios are the standard class's at
// its size option (`class_size` 10, 11 or 12 pt): at 10pt \tiny 5pt ...
// \small 9pt, \large 12pt ... \Huge 25pt.
int size_step(double ratio, int class_size) {
    static constexpr double kRatios[] = {0.5, 0.7, 0.8, 0.9, 1.0, 1.2, 1.44, 1.728, 2.074, 2.488};
    static constexpr double kRatios11[] = {0.548, 0.731, 0.822, 0.913, 1.0, 1.096, 1.315, 1.578, 1.894, 2.272};
    static constexpr double kRatios12[] = {0.5, 0.667, 0.833, 0.913, 1.0, 1.2, 1.44, 1.728, 2.074, 2.074};
    const double* ratios = class_size == 11 ? kRatios11 : class_size == 12 ? kRatios12 : kRatios;
    if (!size_apart(ratio)) return 0;
    const bool larger = ratio >= kLargerText;
    int step = 0;
    double best = 1e9;
    for (int i = kSmallestStep; i <= 5; ++i) {
        if (i == 0 || (i > 0) != larger) continue;
        const double d = std::fabs(std::log(ratio / ratios[i - kSmallestStep]));
        if (d < best) {
            best = d;
            step = i;
        }
    }
    return step;
}

}  // namespace

// ---- headings ----------------------------------------------------------------

namespace {

// What a heading's style may add to the bold of sectioning.
constexpr int kHeadingLook = STYLE_ITALIC | STYLE_SMALL_CAPS | STYLE_MONOSPACE;

}  // namespace

namespace {

constexpr const char* kSectionCounters[] = {"chapter", "section", "subsection", "subsubsection"};

std::string number_of(NumberStyle style, std::string_view counter);

// Sets up LaTeX's numbering for a sectioning command of `level` (1 to 4)
// as the document numbers the heading: no number (a lower secnumdepth,
// which also drops the "Chapter N" line), or its format, the word before a
// chapter's number and the number itself where LaTeX's count differs.
std::string heading_number_lines(State& s, int level, const HeadingNumber& number) {
    const int depth = level - 1;  // LaTeX's level: chapter 0 ... subsubsection 3
    std::string out;
    const auto& pieces = number.label.pieces;
    const bool numbered = std::any_of(pieces.begin(), pieces.end(), [](const LabelPiece& p) {
        return (p.up >= 0 && p.style != NumberStyle::none) || (p.up < 0 && !is_blank(p.text));
    });
    // The first heading the document numbers or not decides how deep
    // LaTeX numbers, in the preamble; after it an unnumbered heading of a
    // level LaTeX numbers is starred, with its line in the contents, and a
    // numbered one deeper than LaTeX numbers numbers deeper from there on.
    const bool first = !std::exchange(s.numbering_decided, true);
    if (!numbered) {
        if (s.secnumdepth >= depth && first) {
            s.secnumdepth = depth - 1;
            s.needs.secnumdepth = s.secnumdepth;
        } else if (s.secnumdepth >= depth) {
            s.heading_starred = true;
        }
        return out;
    }
    if (s.secnumdepth < depth) {
        s.secnumdepth = depth;
        out += "\\setcounter{secnumdepth}{" + std::to_string(depth) + "}\n";
    }
    // The number as text: a chapter's leading words go before it, as
    // report's chapter head writes its name.
    std::string format;
    std::string name;
    bool number_seen = false;
    for (const LabelPiece& piece : pieces) {
        if (piece.up < 0) {
            escape_into(number_seen || depth > 0 ? format : name, piece.text, EscapeMode::text, s.escape);
            continue;
        }
        number_seen = true;
        const int at = depth - piece.up;
        if (at >= 0) format += number_of(piece.style, kSectionCounters[at]);
    }
    trim_trailing_space(format);
    trim_trailing_space(name);
    if (depth == 0 && !name.empty()) s.page.chapter_named = true;
    if (depth == 0 && name != s.chapter_name) {
        out += "\\renewcommand{\\chaptername}{" + name + "}\n";
        s.chapter_name = name;
    }
    if (format != s.heading_formats[static_cast<std::size_t>(depth)] || format.empty()) {
        out += "\\renewcommand{\\the";
        out += kSectionCounters[depth];
        out += "}{";
        out += format;
        out += "}\n";
        s.heading_formats[static_cast<std::size_t>(depth)] = std::move(format);
        // LaTeX's numbers of the levels below build on this one's: they
        // are written again when next needed.
        for (int below = depth + 1; below < 4; ++below) s.heading_formats[static_cast<std::size_t>(below)].clear();
    }
    int& counter = s.heading_counters[static_cast<std::size_t>(depth)];
    if (number.number > 0 && number.number != counter + 1) {
        counter = number.number - 1;
        out += "\\setcounter{";
        out += kSectionCounters[depth];
        out += "}{";
        out += std::to_string(counter);
        out += "}\n";
    }
    return out;
}

// LaTeX's counters after a sectioning command of `level`: a numbered one
// steps its counter and starts those below it over.
void count_heading(State& s, int level) {
    const int depth = level - 1;
    if (s.secnumdepth < depth) return;
    ++s.heading_counters[static_cast<std::size_t>(depth)];
    for (int below = depth + 1; below < 4; ++below) s.heading_counters[static_cast<std::size_t>(below)] = 0;
}

// How a sectioning command writes its title.
struct HeadingTitle {
    std::string short_title;  // for the contents and bookmarks; empty: the title
    int size = 0;             // a size step set inside the title; 0: the command's own
    bool text_after = false;  // the words follow as a paragraph, the title is empty
};

// A heading's title as its command gives it. Its size where the
// document's differs from the command's; a short title where the
// contents and bookmarks cannot take the title as written (a line break,
// a note, a size) or where it is too long to stand as one.
HeadingTitle heading_title(State& s, int level, double ratio) {
    // The size step each command sets its title at: \Huge ... \normalsize.
    static constexpr int kCommandSizes[] = {0, 5, 2, 1, 0};
    const State::HeadingText& h = s.heading_text;
    HeadingTitle form;
    if (in_heading(s) || !h.sectioning) return form;
    // The style's size, or the one spans set most of its letters at.
    int step = size_step(ratio, s.page.class_size);
    std::size_t letters = 0;
    for (const std::size_t n : h.letters_at) letters += n;
    for (std::size_t i = 1; i < h.letters_at.size(); ++i) {
        if (2 * h.letters_at[i] > letters) step = static_cast<int>(i);
    }
    // Chapters are set at the size of the document's top-level headings
    // where it gives one.
    const bool chapter_sized = level == 1 && s.page.look && s.page.look->chapter.size > 0;
    if (step > 0 && step != kCommandSizes[level] && !chapter_sized) form.size = step;
    std::string text;
    if (h.words > kLongestTitle) {
        // A paragraph, at its style's size: no title.
        form.text_after = true;
        return form;
    } else if (h.first_line_end != std::string::npos) {
        text = h.plain.substr(0, h.first_line_end);
    } else if (h.note || form.size > 0) {
        text = h.plain;
    }
    trim_trailing_space(text);
    if (is_blank(text)) {
        // No words to give: the title stands as written, at its command's
        // size (a title that holds a line break or a note always has words
        // before them).
        form.size = 0;
        form.text_after = false;
        text.clear();
    }
    form.short_title = std::move(text);
    return form;
}

}  // namespace

void Writer::begin_heading(int level, const TextStyle& style, const std::optional<HeadingNumber>& number) {
    State& s = state();
    s.stretch = 0;
    release_held_caption(s);
    code_event(s);
    close_waiting_float(s);
    settle_formula(s, false);
    if (!in_heading(s)) {
        s.heading_anchors.clear();
        s.heading_text = {};
        s.heading_text.sectioning = skelvor::may_stand(s, Block::sectioning);
    }
    // Bookmarks standing right before the heading mark it.
    for (std::string& key : s.waiting_bookmarks) s.heading_anchors.push_back(std::move(key));
    s.waiting_bookmarks.clear();
    s.headings.push_back({(level == 1 || level == 3 || level == 4) ? level : 2, number, (style.on & STYLE_BOLD) != 0});
    s.heading_sizes.push_back(style.size);
    enter(s, Open::heading);
    s.out->push(LineEnds::one_line);  // a title is one line
    s.line_started = false;
    // A heading is bold, as a sectioning command or as the bold text that
    // stands for one: its text is bold already, and its style adds what
    // more it carries.
    push_look(s, STYLE_BOLD, 0);
    open_span(s, {style.on & kHeadingLook, 0, 0});
}

namespace {

// Starts a line of a list's own (its \begin, \end or an \item), indented
// by two blanks for each list environment around it; its items' one level
// more.
void list_line(State& s, const ListState& list, bool item) {
    if (!s.out->at_line_start()) line_end(s);
    const int around = list.itemize_open + list.enumerate_open + list.generic_open - 1 + (item ? 1 : 0);
    if (around > 0 && s.out->lines_kept()) emit(s, std::string(2 * static_cast<std::size_t>(around), ' '));
}

}  // namespace

void Writer::end_heading() {
    State& s = state();
    s.stretch = 0;
    before_end(s);
    static constexpr const char* kCommands[] = {"", "\\chapter", "\\section", "\\subsection", "\\subsubsection"};
    if (s.headings.empty()) return;
    close_span(s);  // the heading's look
    close_span(s);
    unsigned holds = 0;
    std::string title = s.out->pop(&holds);
    const int level = s.headings.back().level;
    const std::optional<HeadingNumber> number = std::move(s.headings.back().number);
    const double size = s.heading_sizes.back();
    s.heading_sizes.pop_back();
    const bool bold = s.headings.back().bold;
    leave(s, Open::heading);
    s.headings.pop_back();
    if (is_blank(title)) return;
    if (!skelvor::may_stand(s, Block::sectioning)) {
        // No sectioning command can stand here: keep the words, in bold
        // unless the text around is bold already.
        const bool bold = (effective_style(s) & STYLE_BOLD) != 0;
        if (!bold) emit(s, "\\textbf{");
        emit_held(s, title, holds);
        if (!bold) emit(s, "}");
        paragraph_break(s);
        return;
    }
    // Office suites number headings by putting them in lists; a sectioning
    // command cannot stand in a list, so the open lists end before it and
    // begin again at their next item.
    while (!s.begun_lists.empty()) {
        ListState& list = s.lists[s.begun_lists.back()];
        s.begun_lists.pop_back();
        list_line(s, list, false);
        emit(s, "\\end{" + std::string(environment_of(list)) + "}");
        blank_line(s);
        list.begun = false;
    }
    s.heading_starred = false;
    if (number) emit_lines(s, heading_number_lines(s, level, *number));
    const bool starred = s.heading_starred;
    const HeadingTitle form = heading_title(s, level, size);
    if (!form.text_after && !starred) count_heading(s, level);
    if (form.text_after) {
        // Too long for a title, which LaTeX cannot break across pages: a
        // paragraph in its style's look, numbered as a sectioning command
        // would number it, its end inside the group of its size.
        std::string look;
        if (bold) look += "\\bfseries";
        if (form.size > 0) look += size_command(form.size);
        if (!look.empty()) emit(s, "{" + look + " ");
        if (number && s.secnumdepth >= level - 1 && !starred) {
            count_heading(s, level);
            const std::string counter = kSectionCounters[level - 1];
            emit(s, "\\refstepcounter{" + counter + "}\\the" + counter + "\\enspace ");
        }
        if (!in_heading(s)) {
            std::string labels = anchor_lines(s, s.heading_anchors, "");
            std::erase(labels, '\n');
            emit(s, labels);
        }
        emit_held(s, title, holds);
        if (!look.empty()) emit(s, "\\par}");
        blank_line(s);
        s.line_started = false;
        return;
    }
    std::string command = kCommands[level];
    if (level == 1) s.page.chapter_written = true;
    // The contents and the PDF's bookmarks take the short title.
    if (starred) {
        command += '*';
    } else if (!form.short_title.empty()) {
        command += "[{" + form.short_title + "}]";
    }
    command += '{';
    emit(s, command);
    if (form.size > 0) {
        emit(s, size_command(form.size));
        emit(s, " ");
    }
    emit_held(s, title, holds);
    emit(s, "}");
    if (starred) {
        // Its line in the contents and its bookmark, as the numbered ones
        // have: the short title, else the title unless it holds a note or
        // a line break, else its words.
        static constexpr const char* kLevels[] = {"", "chapter", "section", "subsection", "subsubsection"};
        const std::string& entry = !form.short_title.empty()                            ? form.short_title
                                   : (holds & (HOLDS_FOOTNOTE | HOLDS_LINE_BREAK)) == 0 ? title
                                                                                        : s.heading_text.plain;
        emit(s, std::string("\\addcontentsline{toc}{") + kLevels[level] + "}{" + entry + "}");
    }
    line_end(s);
    if (!in_heading(s)) emit_lines(s, anchor_lines(s, s.heading_anchors, ""));
    s.line_started = false;
}

// ---- paragraphs ------------------------------------------------------------

namespace {

// Formatting of a plain paragraph: alignment, size and page breaks in
// running text only; character formatting anywhere but in frames, whose
// text is read for captions.
void format_paragraph(State& s, ParagraphState& p, const ParagraphStyle& style) {
    mark_paragraph(s, false, style.literal_blanks);
    if (p.code_line && s.code.line == CodeLine::code) {
        // A line of a block of code: the block is typewriter, and the
        // line sets what more its style sets.
        mark_paragraph(s, true, p.literal);
        push_look(s, STYLE_MONOSPACE, 0);
        p.sized = true;
        TextStyle text = style.text;
        text.on &= ~STYLE_MONOSPACE;
        text.off &= ~STYLE_MONOSPACE;
        if (text.on != 0 || text.off != 0) {
            open_span(s, text);
            p.span = true;
        }
        return;
    }
    const bool running_text = in_running_text(s);
    if (running_text && style.page_break_before) {
        emit(s, "\\clearpage");
        line_end(s);
    }
    p.break_after = running_text && style.page_break_after;
    if (running_text && !style.code && (style.shading != 0 || style.framed) && p.kind == ParagraphKind::plain &&
        !p.code_line) {
        // A shaded or framed paragraph is a block that breaks across
        // pages, its colour behind it, its border around it.
        s.needs.mdframed = true;
        std::string options = style.framed ? "linewidth=0.4pt" : "hidealllines=true";
        if (style.shading != 0) {
            s.needs.xcolor = true;
            char name[16];
            std::snprintf(name, sizeof name, "shade%06X", static_cast<unsigned>(style.shading & 0xFFFFFF));
            emit(s, std::string("\\definecolor{") + name + "}" + color_model(style.shading).replace(0, 6, "{HTML}"));
            line_end(s);
            options += std::string(",backgroundcolor=") + name;
        }
        emit(s, "\\begin{mdframed}[" + options + "]");
        s.out->mark(HOLDS_ENVIRONMENT);
        line_end(s);
        p.boxed = true;
    }
    const int size = size_step(style.size, s.page.class_size);
    // An item's paragraph keeps its size too, as LaTeX keeps the item's
    // label beside its first line.
    const bool in_item = innermost_is(s, Open::list) && !in_cell(s) && s.frames.empty() && !inside(s, Open::note);
    if ((running_text && style.align != Align::none) || ((running_text || in_item) && size != 0)) {
        std::string group = "{";
        if (running_text && style.align == Align::center) group += "\\centering";
        if (running_text && style.align == Align::right) group += "\\raggedleft";
        group += size_command(size);
        group += ' ';
        p.wrapped = true;
        // It waits for the paragraph's text, unless a caption waiting for
        // a picture holds the paragraph's start.
        if (!s.held_caption_paragraph) {
            p.held = true;
            p.group = std::move(group);
            s.out->push();
        } else {
            emit(s, group);
        }
        if (size != 0) {
            push_look(s, 0, size);
            p.sized = true;
        }
    }
    TextStyle text = style.text;
    if (style.code) {
        text.on |= STYLE_MONOSPACE;
        mark_paragraph(s, true, p.literal);
    }
    // A cell's paragraph keeps its size as a group, which needs no \\par.
    const bool sized_cell = innermost_is(s, Open::cell) && !in_caption_paragraph(s) && size != 0;
    if (sized_cell) text.size = style.size;
    if (s.frames.empty() && !in_heading(s) && (text.on != 0 || text.off != 0 || sized_cell)) {
        open_span(s, text);
        p.span = true;
    } else if (innermost_is(s, Open::frame) && !in_heading(s) && !in_caption_paragraph(s) && size != 0) {
        // A text box's paragraph keeps its size as a group too; its other
        // looks stay out of the caption its text may give.
        TextStyle sized;
        sized.size = style.size;
        open_span(s, sized);
        p.span = true;
    }
}

}  // namespace

void Writer::begin_paragraph(const ParagraphStyle& style) {
    State& s = state();
    s.stretch = 0;
    const CodeLine code_line = s.code.line == CodeLine::none ? code_line_kind(s, style) : CodeLine::none;
    if (code_line == CodeLine::none) code_event(s);
    const bool outermost = text_depth(s) == 0;
    // A caption that may caption a picture waits through the start of a
    // plain paragraph: the picture may open it.
    // Only through one whose style opens no group of its own: the caption
    // must be able to go before everything the paragraph wrote.
    const bool opens_group = style.text.on != 0 || style.text.off != 0 || style.code;
    const bool caption_waits = s.held_caption && s.held_caption_figure && !s.held_caption_paragraph && outermost &&
                               s.frames.empty() && !s.table_float_open && !style.table_caption && !opens_group &&
                               !innermost_is(s, Open::list);
    if (!caption_waits) release_held_caption(s);
    settle_formula(s, false);
    s.line_started = false;
    if (s.table_float_open && !in_caption_paragraph(s) && outermost) {
        // The paragraph after a table closes its float, as its caption or not.
        s.paragraphs.push_back({ParagraphKind::closing});
        enter(s, Open::paragraph);
        s.table_caption.clear();
        s.table_caption.whole = style.whole_caption;
        s.table_caption.next_look = style.text.on;
        s.table_caption_pending = style.table_caption;
        s.out->push();
        // Written as a paragraph unless it turns out a caption, whose text
        // is collected apart.
        begin_paragraph_language(s, style, true);
        return;
    }
    const bool in_list = innermost_is(s, Open::list);
    if (!in_list && outermost && s.frames.empty() && skelvor::may_stand(s, Block::floating) && style.table_caption) {
        // Perhaps the caption of the table that follows: held until we know.
        s.paragraphs.push_back({ParagraphKind::caption});
        enter(s, Open::paragraph);
        s.table_caption.clear();
        s.table_caption.whole = style.whole_caption;
        s.table_caption.next_look = style.text.on;
        s.table_caption_pending = true;
        s.caption_begun_figure = style.figure_caption;
        s.out->push();
        // Written as a paragraph unless it turns out a caption, whose text
        // is collected apart.
        begin_paragraph_language(s, style, true);
        return;
    }
    s.paragraphs.push_back({});
    enter(s, Open::paragraph);
    if (code_line != CodeLine::none) {
        s.paragraphs.back().code_line = true;
        begin_code_line(s, code_line);
    }
    if (caption_waits) {
        s.out->push(LineEnds::kept, true);
        s.held_caption_paragraph = true;
    }
    if (!s.frames.empty()) {
        caption_paragraph_started(s.figure_caption);
        if (style.whole_caption) s.figure_caption.whole = true;
        const bool frame_layer = s.out->depth() == s.figure_layer && s.figure_layer <= Output::kMaxLayers;
        // Where its text begins, but for the line ends still to come.
        s.figure_caption.next_start = frame_layer ? std::as_const(*s.out).top().size() : std::string::npos;
        s.figure_caption.next_look = style.text.on;
    }
    if (in_heading(s)) {
        begin_paragraph_language(s, style, false);
        return;
    }
    if (in_list) {
        if (!s.lists.empty() && ++s.lists.back().paragraphs_in_item > 1) paragraph_break(s);
    } else if (innermost_is(s, Open::note)) {
        if (++s.note_paragraphs > 1) paragraph_break(s);
    } else if (innermost_is(s, Open::cell)) {
        // Paragraphs of a cell stay lines of their own.
        const std::string& cell = std::as_const(*s.out).top();
        if (!is_blank(cell) && !s.out->waiting() && cell.back() != '\n') {
            emit(s, "\\endgraf ");
            s.out->mark(HOLDS_LINE_BREAK);
        }
    }
    // A paragraph of running text in main.tex may be one of a run wholly in
    // another language, which stands in an environment.
    // (A paragraph that may be a line of code is held in a layer of its own
    // until it ends.)
    if (outermost && !in_list && s.frames.empty() && !caption_waits && code_line != CodeLine::code &&
        !innermost_is(s, Open::note) && !innermost_is(s, Open::cell) &&
        s.out->depth() == (code_line == CodeLine::maybe ? 2 : 1)) {
        paragraph_may_stand_apart(s);
    }
    format_paragraph(s, s.paragraphs.back(), style);
    const ParagraphState& p = s.paragraphs.back();
    // A line that may yet join a block of code keeps its stretches: they
    // are dropped with its markup if it joins as plain text.
    begin_paragraph_language(s, style, !p.code && s.code.line != CodeLine::code);
}

namespace {

// Writes a span that has ended; `ends_paragraph`: its paragraph ends with it.
void write_span(State& s, const SpanState& span, bool ends_paragraph = false);

}  // namespace

void Writer::end_paragraph() {
    State& s = *s_;
    s.stretch = 0;
    if (s.ending_span && s.ending_span->sized && s.ending_span->at_start && !s.paragraphs.empty() &&
        s.paragraphs.back().kind == ParagraphKind::plain && !s.paragraphs.back().wrapped && in_running_text(s) &&
        s.open.back().kind == Open::paragraph && !(s.paragraphs.back().code_line && s.code.line == CodeLine::code)) {
        // A size that set the whole paragraph: the paragraph ends in its group.
        const SpanState span = *s.ending_span;
        s.ending_span.reset();
        write_span(s, span, true);
    }
    state();
    end_paragraph_language(s);
    settle_formula(s, false);
    if (!s.paragraphs.empty() && s.paragraphs.back().span) close_span(s);
    if (!s.paragraphs.empty() && s.paragraphs.back().sized) close_span(s);
    before_end(s);
    if (s.paragraphs.empty()) return;
    const ParagraphState p = s.paragraphs.back();
    leave(s, Open::paragraph);
    s.paragraphs.pop_back();
    if (p.held) {
        unsigned holds = 0;
        std::string text = s.out->pop(&holds);
        if (!is_blank(text) || (holds & ~HOLDS_LINE_END) != 0) {
            emit(s, p.group);
            emit_held(s, text, holds);
            emit(s, "\\par}");
        }
    }
    if (p.code_line && end_code_line(s, p.wrapped)) return;
    if (p.kind != ParagraphKind::plain) {
        unsigned holds = 0;
        std::string body = s.out->pop(&holds);
        bool has_text = false;
        std::string entry;
        CaptionText caption{
            caption_name_line(s.table_caption, "\\tablename", "Table", s.escape),
            caption_name_line(s.table_caption, "\\figurename", "Figure", s.escape),
            caption_latex(s.table_caption, s.settings.caption_offset, true, &has_text, s.escape, &entry), false,
            s.table_caption.anchors};
        caption.entry = std::move(entry);
        // A caption paragraph with no words still captions its table:
        // write_caption_lines writes its number alone, or no caption.
        if (!has_text) {
            caption.latex.clear();
            caption.entry.clear();
        }
        caption.numbered = s.table_caption.sequence_seen;
        caption.look = s.table_caption.next_look;
        if (p.kind == ParagraphKind::caption) {
            s.held_caption = true;
            s.held_caption_body = std::move(body);
            s.held_caption_holds = holds;
            s.held_caption_text = std::move(caption);
            s.held_caption_figure = s.caption_begun_figure;
            return;
        }
        const bool is_caption = s.table_caption_pending;
        close_table_float(s, is_caption ? &caption : nullptr);
        if (!is_caption) {
            emit_held(s, body, holds);
            if (!innermost_is(s, Open::list) && !innermost_is(s, Open::cell)) blank_line(s);
        }
        return;
    }
    if (in_heading(s)) return;
    if (p.wrapped && !p.held) emit(s, "\\par}");
    if (p.boxed) {
        // The block ends inside the environment of the paragraph's language.
        line_end(s);
        emit(s, "\\end{mdframed}");
    }
    paragraph_language_written(s);
    // A paragraph of a list whose item has no label (it began with a
    // heading) stands as running text.
    const bool unlabelled = innermost_is(s, Open::list) && !s.lists.empty() && s.lists.back().environment &&
                            !s.lists.back().begun;
    if (in_running_text(s) || innermost_is(s, Open::frame) || unlabelled) {
        blank_line(s);
        s.line_started = false;
    }
    if (p.boxed) {
        blank_line(s);
        s.line_started = false;
    }
    if (p.break_after) {
        emit(s, "\\clearpage");
        blank_line(s);
    }
}

// ---- spans -----------------------------------------------------------------

namespace {

// The groups a span opens, outermost first, and what each can hold. A
// group whose text holds what it cannot (see Holds) takes its fallback:
// the declaration of its look, which may hold paragraph ends and
// environments, or no group at all.
//  - \\textbf and the like are commands: their argument holds no paragraph
//    end nor environment.
//  - Raised and lowered text: a note's mark is LaTeX's own, and a raised
//    group around it would set the whole note small and raised.
//  - \\uline and \\sout set their text word by word, so they break at line
//    ends; a note's text or an environment inside them does not compile
//    (their notes are marks, their texts after the group, see
//    note_marked), a paragraph end neither. Innermost: ulem breaks its
//    text at blanks only where no other group stands between.
struct GroupRule {
    int bit;
    const char* command;
    unsigned declared_when;  // takes the declaration (or a bare group)
    unsigned dropped_when;   // opens no group
};
constexpr unsigned kBlocks = HOLDS_ENVIRONMENT | HOLDS_PARAGRAPH_END;
constexpr GroupRule kGroups[] = {
    {STYLE_BOLD, "\\textbf{", kBlocks, 0},
    {STYLE_ITALIC, "\\textit{", kBlocks, 0},
    {STYLE_SMALL_CAPS, "\\textsc{", kBlocks, 0},
    {STYLE_MONOSPACE, "\\texttt{", kBlocks, 0},
    {STYLE_SUPERSCRIPT, "\\textsuperscript{", kBlocks, HOLDS_FOOTNOTE},
    {STYLE_SUBSCRIPT, "\\textsubscript{", kBlocks, HOLDS_FOOTNOTE},
    {STYLE_UNDERLINE, "\\uline{", HOLDS_PARAGRAPH_END, HOLDS_FOOTNOTE | HOLDS_ENVIRONMENT},
    {STYLE_STRIKE, "\\sout{", 0, HOLDS_FOOTNOTE | kBlocks},
};

// Groups that switch a property off where the text around sets it.
// Underlining cannot be undone inside \underline's box, so it has none.
constexpr std::pair<int, const char*> kOffGroups[] = {
    {STYLE_BOLD, "\\textmd{"},
    {STYLE_ITALIC | STYLE_SMALL_CAPS, "\\textup{"},
    {STYLE_MONOSPACE, "\\textrm{"},
};
// Groups that set their text word by word (ulem).
constexpr int kWordByWord = STYLE_UNDERLINE | STYLE_STRIKE;

// Counts an open span that sets its text word by word in or out (`step`),
// and tells the escaper whether any is open.
void count_word_by_word(State& s, const SpanState& span, int step) {
    if ((span.bits & kWordByWord) != 0) s.word_by_word_spans += step;
    s.escape.word_boxes = s.word_by_word_spans > 0;
}
constexpr int kCanSwitchOff = STYLE_BOLD | STYLE_ITALIC | STYLE_SMALL_CAPS | STYLE_MONOSPACE;

// "[HTML]{RRGGBB}": a colour as xcolor reads it.

// The group that sets a style by declaration, for text holding blocks.
std::string_view declaration_group(int bit) {
    switch (bit) {
    case STYLE_BOLD: return "{\\bfseries ";
    case STYLE_ITALIC: return "{\\itshape ";
    case STYLE_SMALL_CAPS: return "{\\scshape ";
    case STYLE_MONOSPACE: return "{\\ttfamily ";
    default: return "{";
    }
}

std::string_view off_declaration_group(int bits) {
    switch (bits) {
    case STYLE_BOLD: return "{\\mdseries ";
    case STYLE_MONOSPACE: return "{\\rmfamily ";
    default: return "{\\upshape ";
    }
}

}  // namespace

namespace {

SpanState span_look(State& s, const TextStyle& style) {
    const int parent = effective_style(s);
    SpanState span;
    // A property the text around already has is not set again.
    span.bits = style.on & ~parent;
    span.off = style.off & parent & kCanSwitchOff & ~style.on;
    span.effective = (parent | style.on) & ~span.off;
    span.size = s.spans.empty() ? 0 : s.spans.back().size;
    if (!s.spans.empty()) {
        span.color = s.spans.back().color;
        span.background = s.spans.back().background;
    }
    // Colours in running text and notes: a heading's or a caption's
    // argument keeps its text plain.
    const bool colored = !in_heading(s) && active_caption(s) == nullptr;
    if (colored && style.color != 0 && style.color != span.color) {
        span.color = style.color;
        span.colors = true;
        ++span.groups;
    }
    if (colored && style.background != 0 && style.background != span.background) {
        span.background = style.background;
        span.highlights = true;
        ++span.groups;
    }
    // A size is set where a group of it may stand: not in a heading's or a
    // caption's argument (a frame's text keeps it out of its caption).
    int size = size_step(style.size, s.page.class_size);
    // LaTeX sets a note's text at \footnotesize: text no smaller than
    // that is not made smaller again.
    if (size < 0 && size >= kNoteStep && inside(s, Open::note)) size = 0;
    // Raised and lowered text is smaller already.
    if (size < 0 && ((style.on | effective_style(s)) & (STYLE_SUPERSCRIPT | STYLE_SUBSCRIPT)) != 0) size = 0;
    if (size != 0 && size != span.size && !in_caption_paragraph(s)) {
        span.size = size;
        // A heading's title takes the size of most of its letters.
        if (!in_heading(s)) {
            span.sized = true;
            ++span.groups;
        }
    }
    for (const auto& [bits, group] : kOffGroups) {
        if ((span.off & bits) != 0) ++span.groups;
    }
    for (const GroupRule& rule : kGroups) {
        if ((span.bits & rule.bit) != 0) ++span.groups;
    }
    return span;
}

}  // namespace

void open_span(State& s, const TextStyle& style) {
    TextStyle look = style;
    link_look(s, look);
    const SpanState span = span_look(s, look);
    if (Caption* caption = active_caption(s)) {
        for (const auto& [bits, group] : kOffGroups) {
            if ((span.off & bits) != 0) caption_add_markup(*caption, group);
        }
        for (const GroupRule& rule : kGroups) {
            if ((span.bits & rule.bit) == 0) continue;
            caption_add_markup(*caption, rule.command, (rule.bit & kWordByWord) != 0);
            if ((rule.bit & kWordByWord) != 0) s.needs.ulem = true;
        }
    }
    s.spans.push_back(span);
    s.spans.back().at_start = !s.line_started;
    if (span.groups == 0) return;
    count_word_by_word(s, span, 1);
    s.open_braces += span.groups;
    // The span's text is held until its end. A group's argument must not
    // hold the token \par, and a block inside a span (a note, a frame) may
    // end paragraphs: its blank lines are \endgraf.
    s.out->push(LineEnds::argument);
}

namespace {

// A span's look, as its groups write it.
bool same_look(const SpanState& a, const SpanState& b) {
    return a.bits == b.bits && a.off == b.off && a.effective == b.effective && a.groups == b.groups &&
           a.size == b.size && a.sized == b.sized && a.color == b.color && a.background == b.background &&
           a.colors == b.colors && a.highlights == b.highlights;
}

// Whether text of the look `bits` shows nothing but blanks, whose look
// nobody sees. Underlined or struck-through ties show as a line when there
// are several (a line to fill in); TeX folds blanks in a row into one.
bool nothing_to_format(std::string_view text, int bits) {
    std::size_t ties = 0;
    if (!holds_only_blanks(text, &ties)) return false;
    const bool blank = text.find_first_of(" \t\n\r") != std::string_view::npos;
    return (bits & (STYLE_UNDERLINE | STYLE_STRIKE)) == 0 || ties + (blank ? 1 : 0) <= 1;
}

// Where the blanks `text` ends in start, if they may stand after the
// span's group: not those a control word swallows.
std::size_t trailing_blanks_apart(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end == text.size() || end == 0) return text.size();
    std::size_t word = end;
    while (word > 0 && std::isalpha(static_cast<unsigned char>(text[word - 1])) != 0) --word;
    if (word < end && word > 0 && text[word - 1] == '\\') return text.size();
    return end;
}

}  // namespace

void close_span(State& s, bool may_wait) {
    if (s.spans.empty()) return;
    const SpanState span = s.spans.back();
    s.spans.pop_back();
    if (span.groups == 0) return;
    count_word_by_word(s, span, -1);
    // A span of a language of its own, or one a caption copies, is
    // written at once.
    const bool own_language = !s.languages.spans.empty() && s.languages.spans.back().first >= s.spans.size();
    if (may_wait && !own_language && active_caption(s) == nullptr) {
        s.ending_span = span;
        return;
    }
    write_span(s, span);
}

void write_ending_span(State& s) {
    if (!s.ending_span) return;
    const SpanState span = *s.ending_span;
    s.ending_span.reset();
    write_span(s, span);
}

namespace {

void write_span(State& s, const SpanState& span, bool ends_paragraph) {
    Caption* caption = active_caption(s);
    const int caption_groups = span.groups - (span.sized ? 1 : 0) - (span.colors ? 1 : 0) - (span.highlights ? 1 : 0);
    unsigned holds = 0;
    std::string text = s.out->pop(&holds);
    constexpr unsigned kParting = HOLDS_FOOTNOTE | HOLDS_ENVIRONMENT | HOLDS_PARAGRAPH_END;
    if (span.joined > 0 && span.joined < text.size() && (holds & kParting) != 0) {
        // A note or a block in the last span it went on with would take
        // the look off them all: the spans before it keep their group.
        SpanState part = span;
        part.joined = 0;
        s.out->push(LineEnds::argument);
        s.out->top().append(text, 0, span.joined);
        s.out->mark(span.joined_holds);
        s.open_braces += span.groups;
        write_span(s, part);
        s.out->push(LineEnds::argument);
        s.out->top().append(text, span.joined);
        s.out->mark(holds);
        write_span(s, part);
        s.out->recycle(std::move(text));
        return;
    }
    if (nothing_to_format(text, span.bits)) {
        // Nothing to format: a group around blanks would only stand in
        // the way.
        if (!text.empty()) emit_held(s, text, holds);
        s.out->recycle(std::move(text));
        for (int i = 0; i < caption_groups; ++i) {
            if (caption != nullptr) caption_add_markup(*caption, "}");
        }
        s.open_braces -= span.groups;
        return;
    }
    language_span_closing(s);
    // A command's argument cannot hold an environment or a paragraph end
    // (a table, a list, a float): colours and sizes take declarations, as
    // the groups of kGroups say for themselves.
    const bool blocks = (holds & kBlocks) != 0;
    // A size that sets a whole paragraph ends it inside its group, so that
    // its lines take the size's spacing: its colour is a declaration then,
    // and no box stands around it.
    const bool par_inside = ends_paragraph && span.sized;
    int closing = span.groups;
    int after_size = 0;  // groups closed after the size's own
    std::string& latex = dest(s);
    // Blanks the span's text begins with go before its group, as one would
    // type it: after a size switch TeX would skip them, and after a colour
    // the command looking for an option would.
    std::size_t lead = text.find_first_not_of(' ');
    if (lead == std::string::npos) lead = 0;
    latex.append(text, 0, lead);
    if (span.colors) {
        s.needs.xcolor = true;
        latex += blocks || par_inside ? "{\\color" : "\\textcolor";
        latex += color_model(span.color);
        latex += blocks || par_inside ? " " : "{";
        ++after_size;
    }
    // A highlight is a box: it cannot break across lines, so only a few
    // words in one line take it.
    constexpr std::size_t kLongestHighlight = 60;
    if (span.highlights) {
        if (blocks || par_inside || text.size() > kLongestHighlight ||
            (holds & (HOLDS_FOOTNOTE | HOLDS_LINE_BREAK)) != 0) {
            --closing;
        } else {
            after_size += 2;
            s.needs.xcolor = true;
            // Without the box's margin, so that it parts no word.
            latex += "{\\fboxsep0pt\\colorbox";
            latex += color_model(span.background);
            latex += "{\\strut ";
            ++closing;
        }
    }
    if (span.sized) {
        latex += '{';
        latex += size_command(span.size);
        latex += ' ';
        ++after_size;
    }
    for (const auto& [bits, group] : kOffGroups) {
        if ((span.off & bits) != 0) latex += blocks ? off_declaration_group(bits) : group;
    }
    for (const GroupRule& rule : kGroups) {
        if ((span.bits & rule.bit) == 0) continue;
        if ((holds & rule.dropped_when) != 0) {
            --closing;
            continue;
        }
        const bool declared = (holds & rule.declared_when) != 0;
        if ((rule.bit & kWordByWord) != 0 && !declared) s.needs.ulem = true;
        latex += declared ? declaration_group(rule.bit) : rule.command;
    }
    // Blanks the span's text ends in (those of a span of blanks that went
    // on in its group) go after the group, as one would type it.
    const std::size_t kept = std::max(lead, trailing_blanks_apart(text));
    latex.append(text, lead, kept - lead);
    if (par_inside) {
        latex.append(static_cast<std::size_t>(closing - after_size), '}');
        latex += "\\par";
        latex.append(static_cast<std::size_t>(after_size), '}');
        s.out->mark(HOLDS_PARAGRAPH_END);
    } else {
        latex.append(static_cast<std::size_t>(closing), '}');
    }
    latex.append(text, kept);
    s.out->mark(holds);
    s.out->recycle(std::move(text));
    s.out->write({});
    for (int i = 0; i < caption_groups; ++i) {
        if (caption != nullptr) caption_add_markup(*caption, "}");
    }
    s.open_braces -= span.groups;
    // The texts of the notes marked in it, once no word-by-word group
    // holds them (in a cell they wait for the table).
    if (s.word_by_word_spans == 0) write_marked_notes(s, s.span_notes, true);
}

}  // namespace

void Writer::begin_span(const TextStyle& style) {
    State& s = *s_;
    if (s.ending_span) {
        // A span of the look of the one that just ended goes on in its
        // group.
        const SpanState ending = *s.ending_span;
        s.ending_span.reset();
        const bool nothing_between = !s.formula_waiting && !s.held_caption && !s.held_caption_paragraph &&
                                     !s.table_float_open && (s.code.line != CodeLine::none || !s.code.open);
        // A highlight is a box that cannot break: it stays as short as the
        // document made it. A span holding a note or a block goes on in no
        // other.
        constexpr unsigned kParting = HOLDS_FOOTNOTE | HOLDS_ENVIRONMENT | HOLDS_PARAGRAPH_END;
        if (nothing_between && style.language.empty() && !ending.highlights && (s.out->holds() & kParting) == 0 &&
            same_look(span_look(s, style), ending)) {
            SpanState going_on = ending;
            going_on.joined = std::as_const(*s.out).top().size();
            going_on.joined_holds = s.out->holds();
            s.spans.push_back(going_on);
            count_word_by_word(s, going_on, 1);
            return;
        }
        write_span(s, ending);
    }
    release_held_caption(s);
    code_boundary(s);
    close_waiting_float(s);  // the span's text comes after the float, not inside its group
    settle_formula(s, true);
    begin_span_language(s, style.language);
    open_span(s, style);
}

void Writer::end_span() {
    State& s = state();
    before_end(s);
    close_span(s, true);
    end_span_language(s);
}

// ---- lists -----------------------------------------------------------------

namespace {

// Open list environments of one kind as LaTeX nests them, up to `list`.
int& depth_of(ListState& list, ListKind kind) {
    return kind == ListKind::enumerate ? list.enumerate_open : list.itemize_open;
}

constexpr const char* kDepthNames[] = {"", "i", "ii", "iii", "iv"};

// LaTeX's own numbers and labels of enumerate and itemize, by depth.
constexpr NumberStyle kDefaultStyles[] = {NumberStyle::decimal, NumberStyle::decimal, NumberStyle::lower_letter,
                                          NumberStyle::lower_roman, NumberStyle::upper_letter};
constexpr std::string_view kDefaultLabels[] = {"", "\\theenumi.", "(\\theenumii)", "\\theenumiii.", "\\theenumiv."};
constexpr std::string_view kDefaultBullets[] = {"", "\\textbullet", "\\normalfont\\bfseries\\textendash",
                                                "\\textasteriskcentered", "\\textperiodcentered"};

std::string number_of(NumberStyle style, std::string_view counter) {
    std::string_view command;
    switch (style) {
    case NumberStyle::decimal: command = "\\arabic"; break;
    case NumberStyle::lower_letter: command = "\\alph"; break;
    case NumberStyle::upper_letter: command = "\\Alph"; break;
    case NumberStyle::lower_roman: command = "\\roman"; break;
    case NumberStyle::upper_roman: command = "\\Roman"; break;
    case NumberStyle::none: return {};
    }
    std::string out(command);
    out += '{';
    out += counter;
    out += '}';
    // LaTeX has letters for 1 to 26 only, and stops at any other number.
    if (style == NumberStyle::lower_letter || style == NumberStyle::upper_letter) {
        out = "\\ifnum\\value{" + std::string(counter) + "}>26 \\arabic{" + std::string(counter) + "}\\else " + out +
              "\\fi{}";
    }
    return out;
}

// A number as a label shows it, written out: for lists whose labels LaTeX
// does not count. Letters past z and numbers below 1, which have no
// letters or Roman numerals, are written as digits.
std::string number_text(NumberStyle style, long n) {
    switch (style) {
    case NumberStyle::none: return {};
    case NumberStyle::lower_letter:
    case NumberStyle::upper_letter:
        if (n < 1 || n > 26) break;
        return std::string(1, static_cast<char>((style == NumberStyle::lower_letter ? 'a' : 'A') + n - 1));
    case NumberStyle::lower_roman:
    case NumberStyle::upper_roman: {
        if (n < 1 || n > 100000) break;
        static constexpr std::pair<int, const char*> kNumerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        std::string out;
        for (const auto& [value, numeral] : kNumerals) {
            for (; n >= value; n -= value) out += numeral;
        }
        if (style == NumberStyle::upper_roman) {
            for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return out;
    }
    case NumberStyle::decimal: break;
    }
    return std::to_string(n);
}

// The number of a list's last item.
long current_number(const ListState& list) { return static_cast<long>(list.label.start) + list.items - 1; }

// The number of the list `piece.up` levels around list `index`, as a label
// writes it: the enumerate's counter, or the number as text where LaTeX
// does not count that list; empty where no numbered list stands there
// (only lists nested right inside each other count).
std::string outer_number(const State& s, std::size_t index, const LabelPiece& piece) {
    std::size_t at = index;
    int up = piece.up;
    while (up > 0 && at > 0 && s.lists[at].nested) {
        --at;
        --up;
    }
    const ListState& outer = s.lists[at];
    if (up != 0 || outer.kind != ListKind::enumerate) return {};
    if (outer.environment && !outer.generic) {
        return number_of(piece.style, "enum" + std::string(kDepthNames[outer.depth]));
    }
    return number_text(piece.style, current_number(outer));
}

// The text of a label from its pieces; `own` writes the list's own number.
template <typename Own>
std::string label_text(const State& s, std::size_t index, Own own) {
    std::string text;
    for (const LabelPiece& piece : s.lists[index].label.pieces) {
        if (piece.up < 0) {
            // A letter would run on the name of a command before it.
            if (!text.empty() && std::isalpha(static_cast<unsigned char>(text.back())) && !piece.text.empty() &&
                std::isalpha(static_cast<unsigned char>(piece.text[0]))) {
                text += "{}";
            }
            escape_into(text, piece.text, EscapeMode::text, s.escape);
        } else if (piece.up == 0) {
            text += own(piece.style);
        } else {
            text += outer_number(s, index, piece);
        }
    }
    return text;
}

// The label of a list's last item written out, for lists LaTeX does not
// label: nested past its four levels of a kind, or past its six lists.
std::string item_label(const State& s, std::size_t index);

// The first character of a UTF-8 text.
char32_t first_character(std::string_view text) {
    if (text.empty()) return 0;
    const auto b = static_cast<unsigned char>(text[0]);
    const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || text.size() < static_cast<std::size_t>(length)) return 0;
    if (length == 1) return b;
    char32_t c = b & (0x7F >> length);
    for (int i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return c;
}

// A bullet character as the fixed preamble's fonts draw it; empty where
// they have no such mark. Symbol and Wingdings bullets are stored in the
// private-use area.
std::string_view bullet_mark(std::string_view bullet) {
    switch (first_character(bullet)) {
    case U' ':
    case U'\u00A0': return "{}";  // no mark
    case U'•':
    case U'●':
    case U'\uF0B7':
    case U'\uF06C': return "\\textbullet";
    case U'◦':
    case U'○':
    case U'o':
    case U'\uF06F':
    case U'\uF0A1': return "$\\circ$";
    case U'▪':
    case U'■':
    case U'◾':
    case U'\uF0A7':
    case U'\uF06E': return "\\rule[.3ex]{.7ex}{.7ex}";
    case U'–':
    case U'-':
    case U'−':
    case U'\uF02D': return kDefaultBullets[2];
    case U'*':
    case U'∗': return "\\textasteriskcentered";
    case U'·':
    case U'⋅': return "\\textperiodcentered";
    case U'➢':
    case U'►':
    case U'▶':
    case U'‣':
    case U'>':
    case U'\uF0D8': return "$\\triangleright$";
    case U'→':
    case U'➔':
    case U'\uF0E0': return "$\\rightarrow$";
    default: return {};
    }
}

// What a list's environment sets up after its \begin, where the document's
// label differs from LaTeX's for that depth: the look of its number, its
// label, the number its first item takes (the next one when the list
// begins again after a heading).
std::string label_settings(const State& s, std::size_t index) {
    const ListState& list = s.lists[index];
    const ListLabel& label = list.label;
    std::string out;
    const std::string_view depth_name = kDepthNames[list.depth];
    if (list.kind == ListKind::itemize) {
        const std::string_view mark = bullet_mark(label.bullet);
        if (mark.empty() || mark == kDefaultBullets[list.depth]) return out;
        out += "\\renewcommand{\\labelitem";
        out += depth_name;
        out += "}{";
        out += mark;
        out += '}';
        return out;
    }
    const std::string counter = "enum" + std::string(depth_name);
    if (!label.pieces.empty()) {
        if (label.style != kDefaultStyles[list.depth]) {
            out += "\\renewcommand{\\the" + counter + "}{" + number_of(label.style, counter) + "}";
        }
        const std::string text = label_text(s, index, [&](NumberStyle style) {
            return style == label.style ? "\\the" + counter : number_of(style, counter);
        });
        if (text != kDefaultLabels[list.depth]) out += "\\renewcommand{\\label" + counter + "}{" + text + "}";
    }
    const long first = static_cast<long>(label.start) + list.items;
    if (first != 1) out += "\\setcounter{" + counter + "}{" + std::to_string(first - 1) + "}";
    return out;
}

std::string item_label(const State& s, std::size_t index) {
    const ListState& list = s.lists[index];
    if (list.kind == ListKind::itemize) {
        const std::string_view mark = bullet_mark(list.label.bullet);
        return std::string(mark.empty() ? kDefaultBullets[1] : mark);
    }
    const long number = current_number(list);
    if (list.label.pieces.empty()) return number_text(list.label.style, number) + ".";
    return label_text(s, index, [&](NumberStyle style) { return number_text(style, number); });
}

void begin_environment(State& s, std::size_t index) {
    ListState& list = s.lists[index];
    list_line(s, list, false);
    emit(s, "\\begin{" + std::string(environment_of(list)) + "}");
    if (list.generic) emit(s, "{}{}");
    s.out->mark(HOLDS_ENVIRONMENT);
    line_end(s);
    const std::string settings = list.generic ? std::string() : label_settings(s, index);
    if (!settings.empty()) {
        list_line(s, list, true);
        emit(s, settings);
        line_end(s);
    }
    list.begun = true;
    s.begun_lists.push_back(index);
}

}  // namespace

void Writer::begin_list(ListKind kind, ListLabel label) {
    State& s = state();
    release_held_caption(s);
    code_event(s);
    close_waiting_float(s);
    settle_formula(s, false);
    language_break(s);
    if (!s.frames.empty()) s.figure_caption.blocks = true;
    ListState list;
    list.kind = kind;
    list.label = std::move(label);
    list.label.start = std::clamp(list.label.start, -1000000, 1000000);
    // Nested: right inside the list before it, no table between them,
    // which would hold its environment's beginning.
    list.nested = !s.open.empty() && s.open.back().kind == Open::list;
    // LaTeX nests each kind four deep, and six lists of any kind; lists
    // deeper than four of a kind are plain list environments whose items
    // carry their labels, lists deeper than six are paragraphs that begin
    // with their labels.
    if (!s.lists.empty()) {
        list.itemize_open = s.lists.back().itemize_open;
        list.enumerate_open = s.lists.back().enumerate_open;
        list.generic_open = s.lists.back().generic_open;
    }
    const int environments = list.itemize_open + list.enumerate_open + list.generic_open;
    list.environment = environments < 6 && !in_heading(s);
    if (list.environment && depth_of(list, kind) < 4) {
        list.depth = ++depth_of(list, kind);
    } else if (list.environment) {
        list.generic = true;
        ++list.generic_open;
    }
    s.lists.push_back(std::move(list));
    enter(s, Open::list);
}

void Writer::end_list() {
    State& s = state();
    before_end(s);
    if (s.lists.empty()) return;
    const ListState list = s.lists.back();
    leave(s, Open::list);
    s.lists.pop_back();
    if (!list.environment) return;
    if (list.begun) {
        s.begun_lists.pop_back();
        list_line(s, list, false);
        emit(s, "\\end{" + std::string(environment_of(list)) + "}");
        blank_line(s);
    }
    s.line_started = false;
}

void Writer::begin_item(bool header, std::optional<int> number) {
    State& s = state();
    release_held_caption(s);
    code_event(s);
    settle_formula(s, false);
    // An item stands right inside its list: one inside a table or a cell
    // in the list is no item of it.
    if (s.lists.empty() || s.open.empty() || s.open.back().kind != Open::list) return;
    const std::size_t index = s.lists.size() - 1;
    s.lists.back().paragraphs_in_item = 0;
    // Lists around this one that have no item yet get one without a
    // label, so that this list stands at its own depth.
    // Lists too deep for an environment count as begun at their first
    // item, so that each list is walked over once.
    std::size_t first = index;
    while (first > 0 && s.lists[first].nested && !s.lists[first - 1].begun) --first;
    for (std::size_t i = first; i < index; ++i) {
        if (!s.lists[i].environment) {
            s.lists[i].begun = true;
            continue;
        }
        begin_environment(s, i);
        list_line(s, s.lists[i], true);
        emit(s, "\\item[] ");
    }
    ListState& list = s.lists.back();
    if (!list.environment) {
        list.begun = true;
        paragraph_break(s);
    } else if (!list.begun) {
        begin_environment(s, index);  // its settings count the items before this one
    }
    s.line_started = false;
    if (list.environment) list_line(s, list, true);
    if (header) {
        if (list.environment) emit(s, "\\item[] ");
        return;
    }
    if (number && *number != current_number(list) + 1) {
        const long at = std::clamp(*number, -1000000, 1000000);
        list.items = static_cast<int>(at - list.label.start);
        if (list.environment && !list.generic && list.kind == ListKind::enumerate) {
            emit(s, "\\setcounter{enum" + std::string(kDepthNames[list.depth]) + "}{" + std::to_string(at - 1) + "}");
            list_line(s, list, true);
        }
    }
    ++list.items;
    if (!list.environment)
        emit(s, item_label(s, index) + "\\ ");
    else if (list.generic)
        emit(s, "\\item[{" + item_label(s, index) + "}] ");
    else
        emit(s, "\\item ");
}

void Writer::end_item() { before_end(state()); }

// ---- notes -------------------------------------------------------------------

void Writer::begin_note(bool endnote) {
    State& s = state();
    s.endnotes_open.push_back(endnote);
    release_held_caption(s);
    code_event(s);
    settle_formula(s, true);
    // A paragraph holding a note is not wholly in one language: an
    // environment of its language around it would hold the note's text too.
    if (!s.languages.paragraphs.empty()) s.languages.paragraphs.back().main_words = true;
    // Nor does the stretch open around the note: its text is the note's own.
    language_break(s);
    // Where no footnote can stand the note is kept in the text, in one line.
    const bool kept = skelvor::may_stand(s, Block::footnote) || note_marked(s);
    s.out->push(kept ? LineEnds::kept : LineEnds::one_line, true);
    enter(s, Open::note);
    s.note_paragraphs = 0;
    s.line_started = false;
}

void Writer::end_note() {
    State& s = state();
    before_end(s);
    if (!inside(s, Open::note)) return;
    unsigned holds = 0;
    Edges edges;  // left out: a note begins and ends with words
    std::string body = s.out->pop(&holds, &edges);
    leave(s, Open::note);
    const bool endnote = !s.endnotes_open.empty() && s.endnotes_open.back();
    if (!s.endnotes_open.empty()) s.endnotes_open.pop_back();
    trim_trailing_space(body);
    std::size_t first = body.find_first_not_of(" \n");
    if (first == std::string::npos) return;
    body.erase(0, first);
    if (note_marked(s)) {
        // A word-by-word group boxes what it sets: a mark survives in a
        // box of its own, a note's text would be lost.
        emit(s, s.word_by_word_spans > 0 ? "\\mbox{\\footnotemark}" : "\\footnotemark{}");
        MarkedNotes& notes = note_marked_in_cell(s) ? s.cell_notes : s.span_notes;
        notes.texts.push_back(std::move(body));
        notes.holds.push_back(holds);
        s.line_started = true;
        return;
    }
    State::HeadingText& h = s.heading_text;
    const bool in_title = s.headings.size() == 1 && !inside(s, Open::note) && !in_caption_paragraph(s) &&
                          h.sectioning && !is_blank(h.plain) &&
                          (holds & (HOLDS_ENVIRONMENT | HOLDS_PARAGRAPH_END)) == 0;
    if (in_title) {
        // A footnote in a sectioning command's title, which then gives the
        // contents and bookmarks a short title without it.
        h.note = true;
        emit(s, "\\footnote{");
        emit_held(s, body, holds | HOLDS_FOOTNOTE);
        emit(s, "}");
        return;
    }
    if (!skelvor::may_stand(s, Block::footnote)) {
        // A footnote would be lost or would not compile here: keep it inline.
        emit(s, " (");
        emit_held(s, body, holds);
        emit(s, ")");
        return;
    }
    // An endnote waits with the others for the end of the document, as
    // the document gathers them.
    if (endnote) s.needs.endnotes = true;
    emit(s, endnote ? "\\endnote{" : "\\footnote{");
    emit_held(s, body, holds | HOLDS_FOOTNOTE);
    emit(s, "}");
    s.line_started = true;
}

}  // namespace skelvor
