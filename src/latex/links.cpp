// Links: \href to an address, \url where the text is the address itself,
// \hyperref to a bookmark's label; and the indexes LaTeX makes. A link's text is held in a layer of its
// own until its end, where what it holds decides its form.
#include <algorithm>

#include "latex/escape.h"
#include "latex/state.h"

namespace skelvor {

namespace {

// The key of a bookmark among the targets labels are given for.
std::string bookmark_key(std::string_view name) {
    std::string key = "l:";
    key += name;
    return key;
}

// Whether `address` begins with a scheme ("https:", "mailto:"): a relative
// one reads as a word, which \url would set as code.
bool has_scheme(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    }
    return true;
}

// Whether \url can show `address` as it is: printable ASCII its escaping
// leaves alone on the page (quotes would be set curly, braces that do not
// pair are percent-encoded).
bool shown_as_is(std::string_view address) {
    long depth = 0;
    for (char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '\'' || c == '`') return false;
        if (c == '{') ++depth;
        if (c == '}' && --depth < 0) return false;
    }
    return depth == 0 && !address.empty();
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank_byte(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank_byte(text.back())) text.remove_suffix(1);
    return text;
}

// Whether a span that sets its text word by word (\\uline, \\sout) is
// open: a link there whose text holds a tie (~, a no-break space) does not
// compile unless it stands in a box of its own.
bool in_word_by_word_span(const State& s) { return s.word_by_word_spans > 0; }

// A label with an anchor of its own where it stands among words: a label
// alone would lead to the section around it.
void write_label(State& s, const std::string& key) {
    std::string lines = anchor_lines(s, {key}, "");
    if (lines.empty()) return;
    code_event(s);
    lines.pop_back();  // no line end
    // A group set word by word holds an anchor only in a box of its own.
    if (in_word_by_word_span(s))
        emit(s, "\\mbox{\\phantomsection" + lines + "}");
    else
        emit(s, "\\phantomsection" + lines);
    s.needs.hyperref = true;
}

}  // namespace

void link_look(State& s, TextStyle& style) {
    if (s.links.empty() || !s.links.back().active || s.links.back().depth != s.out->depth()) return;
    if (style.color == 0) return;
    const bool underlined = (style.on & STYLE_UNDERLINE) != 0;
    if (s.link_color == 0) {
        s.link_color = style.color;
        s.link_underlined = underlined;
        s.needs.link_color = style.color;
        s.needs.xcolor = true;
    }
    if (style.color != s.link_color) return;
    // The colour is said once; an underline the first link did not have
    // stays the link's own, as does its lack.
    style.color = 0;
    if (underlined == s.link_underlined) style.on &= ~STYLE_UNDERLINE;
}

void link_text(State& s, std::string_view text) {
    // Text longer than any address only needs to be known as not one.
    constexpr std::size_t kLongest = 8192;
    for (State::OpenLink& link : s.links) {
        if (!link.active) continue;
        if (link.text.size() + text.size() > kLongest) link.too_long = true;
        if (!link.too_long) link.text.append(text);
    }
}

namespace {

void begin(State& s, std::string_view target, bool internal) {
    release_held_caption(s);
    code_event(s);
    close_waiting_float(s);  // the link's text comes after the float, not inside its group
    State::OpenLink link;
    // A link inside a link is written inside it: a PDF reader follows the
    // innermost one where both stand. One leading where a link around it
    // leads keeps its text only, and so does one inside a link inside a
    // link: only broken documents nest them deeper, and a deeper nesting
    // of their spans and links only runs their text past the line's end.
    constexpr int kDeepest = 2;
    const bool repeated = std::any_of(s.links.begin(), s.links.end(), [&](const State::OpenLink& l) {
        return l.active && l.internal == internal && l.target == target;
    });
    link.active = !target.empty() && s.active_links < kDeepest && !repeated;
    link.internal = internal;
    if (link.active) {
        link.target.assign(target);  // only an active link needs it: links nested deep stay small
        ++s.active_links;
        s.out->push(LineEnds::argument, true);
        link.depth = s.out->depth();
        // A caption's text is collected apart from what is written here:
        // the link stands there too.
        if (Caption* c = active_caption(s)) {
            // Its text is not known yet: in an underlined span it is boxed.
            link.boxed = in_word_by_word_span(s);
            if (link.boxed) caption_add_link(*c, "\\mbox{");
            caption_add_link(*c, internal ? "\\hyperref[" + target_label(s, bookmark_key(target)) + "]{"
                                          : "\\href{" + link_target(target, s.settings.cjk) + "}{");
        }
    }
    s.links.push_back(std::move(link));
}

}  // namespace

void Writer::begin_link(std::string_view target) { begin(state(), target, false); }

void Writer::begin_internal_link(std::string_view name) { begin(state(), name, true); }

void Writer::end_link() {
    State& s = state();
    before_end(s);
    if (s.links.empty()) return;
    const State::OpenLink link = std::move(s.links.back());
    s.links.pop_back();
    if (!link.active) return;
    --s.active_links;
    if (Caption* c = active_caption(s)) {
        caption_add_link(*c, "}");
        if (link.boxed) caption_add_link(*c, "}");
    }
    s.needs.hyperref = true;
    unsigned holds = 0;
    Edges edges;
    std::string text = s.out->pop(&holds, &edges);
    // The stretch of its words' language opens around the link, as around
    // a span.
    language_span_closing(s);
    s.out->wait(edges.before);
    const bool ascii_only = s.settings.cjk;
    // \\uline and \\sout set a link as one word: a few words stand there
    // as a link, in a box, since its text may hold groups (and ties) ulem
    // cannot take apart; more would run past the line's end.
    constexpr std::size_t kLongestUnbroken = 60;
    const bool word_by_word = in_word_by_word_span(s);
    const bool unbroken = word_by_word && (link.too_long || link.text.size() > kLongestUnbroken);
    const std::string box = word_by_word && !unbroken ? "\\mbox{" : "";
    // A link cannot hold a block (a note, a list) nor run past its
    // paragraph or line: the text stays, the address follows it.
    if ((holds & (HOLDS_FOOTNOTE | HOLDS_ENVIRONMENT | HOLDS_PARAGRAPH_END | HOLDS_LINE_BREAK)) != 0 || unbroken) {
        emit_held(s, text, holds);
        if (!link.internal) {
            emit(s, " (\\url{" + link_target(link.target, ascii_only) + "})");
            s.needs.urls = true;
        }
    } else if ((is_blank(text) && link.internal) || (!text.empty() && holds_only_blanks(text))) {
        // Nothing to click: the blanks stay, without the link.
        emit_held(s, text, holds);
    } else if (link.internal) {
        std::string latex = box + "\\hyperref[" + target_label(s, bookmark_key(link.target)) + "]{";
        latex += text;
        latex += '}';
        if (!box.empty()) latex += '}';
        emit_held(s, latex, holds);
    } else {
        const std::string_view shown = link.too_long ? std::string_view() : trimmed(link.text);
        const std::string address = link_target(link.target, ascii_only);
        std::string latex;
        if (shown == link.target && has_scheme(shown) && shown_as_is(shown)) {
            // The address itself: set as one, breaking where addresses may.
            latex = "\\url{" + address + "}";
            s.needs.urls = true;
        } else if (link.target.starts_with("mailto:") && shown == link.target.substr(7) && shown_as_is(shown)) {
            latex = "\\href{" + address + "}{\\nolinkurl{" + link_target(shown, ascii_only) + "}}";
        }
        if (latex.empty()) {
            // Blanks at the edges of its text part it from the words around
            // it: they stand outside the link, which would drop them (but
            // the blank of a control space).
            const std::size_t first = text.find_first_not_of(' ');
            std::size_t last = text.find_last_not_of(' ');
            if (last != std::string::npos && text[last] == '\\') last = text.size() - 1;
            const bool before = first != 0 && first != std::string::npos;
            const bool after = last != std::string::npos && last + 1 < text.size();
            const std::string_view shown_text = first == std::string::npos
                                                    ? std::string_view(text)
                                                    : std::string_view(text).substr(first, last + 1 - first);
            if (before) emit(s, " ");
            latex = box + "\\href{" + address + "}{";
            latex += shown_text;
            latex += '}';
            if (!box.empty()) latex += '}';
            emit_held(s, latex, holds);
            if (after) emit(s, " ");
        } else {
            // The address replaces the text: blanks around it stay.
            if (is_blank_byte(link.text.front()) && edges.before.empty()) emit(s, " ");
            emit_held(s, latex, holds);
            if (is_blank_byte(link.text.back())) emit(s, " ");
        }
    }
    s.out->wait(edges.after);
    // A link without text starts no line: its address is kept, in a
    // link that sets nothing.
    if (!is_blank(text)) s.line_started = true;
    s.out->recycle(std::move(text));
}

void Writer::bookmark(std::string_view name) {
    State& s = state();
    if (name.empty()) return;
    const std::string key = bookmark_key(name);
    if (active_caption(s) != nullptr) {
        active_caption(s)->anchors.push_back(key);
    } else if (in_heading(s)) {
        s.heading_anchors.push_back(key);
    } else if (text_depth(s) == 0) {
        // Between paragraphs: it marks what comes next, a heading or text.
        s.waiting_bookmarks.push_back(key);
    } else {
        write_label(s, key);
    }
}

void Writer::index(IndexKind kind, std::string_view title, const ContentsLook& look) {
    State& s = state();
    release_held_caption(s);
    code_event(s);
    close_waiting_float(s);
    settle_formula(s, false);
    if (!skelvor::may_stand(s, Block::sectioning) || !in_running_text(s)) return;
    if (s.line_started) line_end(s);
    if (kind == IndexKind::contents && !s.contents_written) {
        s.contents_written = true;
        // LaTeX sets chapter entries bold already.
        constexpr int kShown = STYLE_BOLD | STYLE_ITALIC | STYLE_SMALL_CAPS;
        for (std::size_t level = 0; level < look.size(); ++level)
            s.needs.contents[level] = look[level] & kShown & (level == 0 ? ~STYLE_BOLD : kShown);
    }
    static constexpr std::string_view kNames[][2] = {
        {"\\contentsname", "Contents"}, {"\\listfigurename", "List of Figures"}, {"\\listtablename", "List of Tables"}};
    const auto& [command, latex_name] = kNames[static_cast<int>(kind)];
    if (const std::string_view shown = trimmed(title); !shown.empty() && shown != latex_name) {
        std::string line = "\\renewcommand{" + std::string(command) + "}{";
        escape_into(line, shown, EscapeMode::text, s.escape);
        emit(s, line + "}");
        line_end(s);
    }
    emit(s, kind == IndexKind::contents  ? "\\tableofcontents"
            : kind == IndexKind::figures ? "\\listoffigures"
                                         : "\\listoftables");
    blank_line(s);
    s.line_started = false;
}

std::string pdf_properties(std::string_view title, std::string_view author, std::string_view subject,
                           std::string_view keywords) {
    std::string keys;
    for (const auto& [key, value] : {std::pair<std::string_view, std::string_view>{"pdftitle", title},
                                     {"pdfauthor", author},
                                     {"pdfsubject", subject},
                                     {"pdfkeywords", keywords}}) {
        const std::string shown = pdf_string(value);
        if (shown.empty()) continue;
        if (!keys.empty()) keys += ',';
        keys += key;
        keys += "={";
        keys += shown;
        keys += '}';
    }
    return keys.empty() ? keys : "\\hypersetup{" + keys + "}\n";
}

void write_waiting_bookmarks(State& s) {
    std::vector<std::string> keys = std::move(s.waiting_bookmarks);
    s.waiting_bookmarks.clear();
    for (const std::string& key : keys) write_label(s, key);
}

}  // namespace skelvor
