// Blocks of code: consecutive code paragraphs in running text become one
// block, `verbatim` when all of it is plain typewriter text, else a
// typewriter block that keeps blanks and line ends and carries the
// formatting. A paragraph all of whose text is typewriter is code too.
#include <string>

#include "latex/escape.h"
#include "latex/state.h"

namespace skelvor {

namespace {

// Verbatim prints ASCII as typed; other characters need the escaping
// that verbatim does not do, and its own end would end it.
bool verbatim_safe(std::string_view raw) {
    for (char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b != '\n' && (b < 0x20 || b > 0x7E)) return false;
    }
    return raw.find("\\end{verbatim}") == std::string_view::npos &&
           raw.find("\\end{Verbatim}") == std::string_view::npos;
}

// Characters of typewriter text a line of the page holds (121 mm of the
// report class at 10 pt): a longer line of code breaks at the margin.
constexpr std::size_t kCodeLineFits = 64;

bool holds_long_line(std::string_view raw) {
    std::size_t length = 0;
    for (char c : raw) {
        if (c == '\n') {
            length = 0;
        } else if (++length > kCodeLineFits) {
            return true;
        }
    }
    return false;
}

// Text of a paragraph whose blanks are layout of the file: its line ends
// and tabs are blanks, and a run of blanks one.
void fold_blanks(std::string& out, std::string_view run) {
    for (char c : run) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
}

// `blocks`: the line holds an environment (a float), after which TeX
// may stand between paragraphs.
void add_line(CodeState& c, std::string_view raw, std::string_view typeset, bool blocks = false) {
    if (c.lines > 0) {
        c.raw += '\n';
        // After a line that ended in a break of its own TeX stands
        // between lines: the break ends an empty one. After a block only
        // a paragraph end is sure to end the line.
        c.typeset += c.last_blocks ? "\\par\n" : c.last_broken ? "\n\\mbox{}\\\\\n" : "\\\\\n";
    }
    c.last_broken = c.line_broken;
    c.last_blocks = blocks;
    c.line_broken = false;
    c.raw += raw;
    if (is_blank(typeset))
        c.typeset += "\\mbox{}";
    else
        c.typeset += typeset;
    ++c.lines;
}

// The plain line `raw` (line ends inside) as typewriter LaTeX.
std::string typewriter_lines(std::string_view raw, const EscapeContext& e) {
    std::string out;
    for (bool first = true;; first = false) {
        const std::size_t end = raw.find('\n');
        const std::string_view line = raw.substr(0, end);
        if (!first) out += "\\\\\n";
        if (line.empty()) out += "\\mbox{}";
        typewriter_text(out, line, false, e);
        if (end == std::string_view::npos) break;
        raw.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace

void typewriter_text(std::string& out, std::string_view text, bool line_started, const EscapeContext& e) {
    const std::size_t from = out.size();
    escape_into(out, text, EscapeMode::body, e);
    for (std::size_t i = from; i < out.size(); ++i) {
        if (out[i] != ' ') continue;
        const bool after_blank = i == from ? !line_started : (out[i - 1] == ' ' || out[i - 1] == '~');
        if (after_blank) out[i] = '~';
    }
}

CodeLine code_line_kind(const State& s, const ParagraphStyle& style) {
    // Verbatim stands in running text only: not in a command's argument
    // (a note, a cell, a heading, a caption) nor in a list or a frame.
    const bool running = text_depth(s) == 0 && in_running_text(s) && s.frames.empty() && s.open_braces == 0 &&
                         s.out->depth() == 1 && !s.held_caption && !s.table_float_open && !s.caption_above &&
                         s.links.empty() && !style.table_caption;
    if (!running) return CodeLine::none;
    if (style.code) return CodeLine::code;
    // A shaded or framed paragraph is a block of its own.
    return style.shading != 0 || style.framed ? CodeLine::none : CodeLine::maybe;
}

void begin_code_line(State& s, CodeLine kind) {
    CodeState& c = s.code;
    c.line = kind;
    c.line_plain = true;
    c.line_text = false;
    c.line_mono = true;
    c.line_raw.clear();
    c.line_broken = false;
    s.out->push(LineEnds::kept, true);
}

void code_line_text(State& s, std::string_view run) {
    CodeState& c = s.code;
    if (!is_blank(run)) {
        const int size = s.spans.empty() ? 0 : s.spans.back().size;
        const int look = effective_style(s);
        if ((look & STYLE_MONOSPACE) == 0 || size != 0) c.line_mono = false;
        if (look != STYLE_MONOSPACE || size != 0) c.line_plain = false;
        c.line_text = true;
        c.line_broken = false;
    }
    if (!c.line_plain) return;
    if (in_literal_paragraph(s))
        c.line_raw += run;
    else
        fold_blanks(c.line_raw, run);
}

void code_line_break(State& s) {
    if (s.code.line_plain) s.code.line_raw += '\n';
}

bool end_code_line(State& s, bool wrapped) {
    CodeState& c = s.code;
    const CodeLine kind = c.line;
    c.line = CodeLine::none;
    unsigned holds = 0;
    Edges edges;
    std::string latex = s.out->pop(&holds, &edges);
    if (kind == CodeLine::maybe && c.line_plain && !c.line_text && c.open) {
        // An empty paragraph among lines of code is an empty line.
        ++c.empty_after;
        s.out->recycle(std::move(latex));
        return true;
    }
    if (kind == CodeLine::maybe && !(c.line_mono && c.line_text && !wrapped)) {
        close_code_block(s);
        paragraph_text_starts(s);
        emit_held(s, latex, holds, edges);
        s.out->recycle(std::move(latex));
        return false;
    }
    if (!c.open) {
        c.open = true;
        c.plain = true;
        c.lines = 0;
        c.empty_after = 0;
    }
    for (; c.empty_after > 0; --c.empty_after) add_line(c, {}, {});
    if (kind == CodeLine::code || !c.line_plain) {
        // Typewriter text in the form written, with its formatting.
        trim_trailing_space(latex);
        add_line(c, c.line_raw, latex, (holds & (HOLDS_ENVIRONMENT | HOLDS_PARAGRAPH_END)) != 0);
    } else {
        add_line(c, c.line_raw, typewriter_lines(c.line_raw, s.escape));
    }
    c.plain = c.plain && c.line_plain;
    s.out->recycle(std::move(latex));  // its storage serves the next line
    return true;
}

void close_code_block(State& s) {
    CodeState& c = s.code;
    if (!c.open) return;
    c.open = false;
    c.empty_after = 0;
    if (c.plain && verbatim_safe(c.raw)) {
        // A line too long for the page breaks at the margin, the lines it
        // goes on in marked (fvextra's Verbatim), anywhere when it has no
        // blank to break at.
        const bool breaks = holds_long_line(c.raw);
        if (breaks) s.needs.fvextra = true;
        emit(s, breaks ? "\\begin{Verbatim}[breaklines,breakanywhere]" : "\\begin{verbatim}");
        line_end(s);
        std::string& out = dest(s);
        out += c.raw;
        out += '\n';
        emit(s, breaks ? "\\end{Verbatim}" : "\\end{verbatim}");
    } else {
        emit(s, "\\begin{flushleft}\\ttfamily");
        line_end(s);
        std::string& out = dest(s);
        out += c.typeset;
        out += '\n';
        emit(s, "\\end{flushleft}");
    }
    s.out->mark(HOLDS_ENVIRONMENT);
    blank_line(s);
    s.line_started = false;
    c.raw.clear();
    c.typeset.clear();
    c.lines = 0;
}

void code_event(State& s) {
    if (s.code.line != CodeLine::none) {
        s.code.line_plain = false;
        return;
    }
    close_code_block(s);
}

}  // namespace skelvor
