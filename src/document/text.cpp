// Paragraphs, headings, lists, character styles, notes and breaks.
#include <cstdlib>
#include <cstring>

#include "document/escape.h"
#include "document/handlers.h"
#include "lists/attributes.h"

namespace skelvor {

// Text goes to the buffer on top of ctx.out: after a push it collects there until the matching pop
// hands it back.
void emit(ConversionContext& ctx, std::string_view latex) { ctx.out->write(latex); }

// With no container open the answer is false for every kind, so callers need no check of their own
// for the top level.
bool innermost_is(const ConversionContext& ctx, Container c) {
    return !ctx.containers.empty() && ctx.containers.back() == c;
}

// Open frames are not part of this test; open_paragraph asks about them separately.
bool float_allowed(const ConversionContext& ctx) {
    return ctx.cell_depth == 0 && ctx.note_depth == 0 && ctx.heading_depth == 0 && ctx.caption_depth == 0;
}

// Inside a heading a blank stands in, because the title becomes the argument of a command and must
// not hold a paragraph end. Clearing line_started makes write_line_break put an \mbox{} before a
// \newline that comes first in the new paragraph.
void paragraph_break(ConversionContext& ctx) {
    emit(ctx, ctx.heading_depth > 0 ? " " : "\n\n");
    ctx.line_started = false;
}

// Joins paragraphs into one line for places that cannot hold a paragraph end. "a\n\nb" becomes "a
// b": the first newline adds a blank, the second finds that blank and adds nothing.
void flatten_paragraphs(std::string& latex) {
    std::string flat;
    flat.reserve(latex.size());
    for (std::size_t i = 0; i < latex.size(); ++i) {
        // A percent sign after a backslash is a printed character, so the newline after "50\%"
        // turns into a blank. After a bare percent sign the newline must stay, or the comment
        // would swallow the text that follows.
        const bool ends_comment =
            !flat.empty() && flat.back() == '%' && (flat.size() < 2 || flat[flat.size() - 2] != '\\');
        if (latex[i] == '\n' && ends_comment) {
            flat += '\n';  // the end of a comment ("{%") stays
        } else if (latex[i] == '\n') {
            if (flat.empty() || flat.back() != ' ') flat += ' ';
        } else {
            flat += latex[i];
        }
    }
    latex.swap(flat);
}

// Empty text counts as blank, so a heading without a single character is dropped like one made of
// spaces.
bool is_blank(std::string_view text) {
    for (char c : text) {
        if (!is_blank_byte(c)) return false;
    }
    return true;
}

void trim_trailing_space(std::string& latex) {
    while (!latex.empty() && (latex.back() == ' ' || latex.back() == '\n')) latex.pop_back();
}

// A missing attribute and text that does not start with a number both give 0, which open_heading
// maps to level 2.
int read_int(const char* text) { return text == nullptr ? 0 : std::atoi(text); }

// ---- styles ----------------------------------------------------------------

namespace {

// learn_shared_styles holds the flag on during its parse, so the same learn functions can fill
// either set of lists.
StyleList& text_style_list(ConversionContext& ctx) {
    return ctx.learning_shared_styles ? ctx.shared_text_styles : ctx.text_styles;
}

StyleList& list_style_list(ConversionContext& ctx) {
    return ctx.learning_shared_styles ? ctx.shared_list_styles : ctx.list_styles;
}

// The document's own style hides a shared one of the same name; their flags are not merged.
const StyleNode* find_style(const StyleList& own, const StyleList& shared, const char* name) {
    if (const StyleNode* n = own.find(name)) return n;
    return shared.find(name);
}

}  // namespace

// Records a text or paragraph style with no bits set and notes its parent. The text properties
// element that follows fills in the bits through the tail of the list, so the style has to be
// appended first.
void learn_style(ConversionContext& ctx, const char** attrs) {
    const char* family = attr_value(attrs, "style:family");
    if (family == nullptr || (std::strcmp(family, "text") != 0 && std::strcmp(family, "paragraph") != 0)) return;
    const char* name = attr_value(attrs, "style:name");
    text_style_list(ctx).append(name, 0);
    const char* parent = attr_value(attrs, "style:parent-style-name");
    // A new style or parent can change the outcome for a chain that was already asked about, so no
    // stored answer may outlive it.
    for (StyleAnswer& a : ctx.caption_answers) a.known = false;
    if (name != nullptr && parent != nullptr) {
        // The document's own parent wins in either order of learning: a shared one never replaces
        // an entry that is there, while an own one overwrites it.
        if (ctx.learning_shared_styles) ctx.parent_styles.try_emplace(name, parent);
        else ctx.parent_styles.insert_or_assign(name, parent);
    }
}

// Adds bits to the style appended last, so it relies on learn_style having run for the enclosing
// style. Values are compared as whole strings: "bold" sets its bit, a numeric weight such as "700"
// does not.
void learn_text_properties(ConversionContext& ctx, const char** attrs) {
    struct Rule {
        const char* attribute;
        const char* value;
        int bit;
    };
    static constexpr Rule kRules[] = {
        {"fo:font-weight", "bold", STYLE_BOLD},
        {"fo:font-style", "italic", STYLE_ITALIC},
        {"style:text-underline-style", "solid", STYLE_UNDERLINE},
        {"fo:font-variant", "small-caps", STYLE_SMALL_CAPS},
    };
    StyleNode* tail = text_style_list(ctx).tail();
    for (const Rule& r : kRules) {
        const char* v = attr_value(attrs, r.attribute);
        // Bits are added, not assigned, so one element that is both bold and italic ends up with
        // both.
        if (v != nullptr && std::strcmp(v, r.value) == 0) tail->flags |= r.bit;
    }
}

void learn_list_style(ConversionContext& ctx, const char** attrs) {
    const char* name = attr_value(attrs, "style:name");
    // The -1 means that no level has been learnt yet. open_list looks for exactly 1, so such a
    // style gives an itemize list.
    if (name != nullptr) list_style_list(ctx).append(name, -1);
}

// Level 1 alone decides the kind of the whole style: 1 for numbers, 0 for bullets. Deeper levels
// are passed over, so a numbered level 2 under a bulleted level 1 leaves the style bulleted.
void learn_list_level(ConversionContext& ctx, const char** attrs, int kind) {
    const char* level = attr_value(attrs, "text:level");
    if (level != nullptr && std::strcmp(level, "1") == 0) list_style_list(ctx).tail()->flags = kind;
}

bool is_caption_style(ConversionContext& ctx, const char* style, std::string_view caption) {
    // Every paragraph asks, and most documents use a handful of styles: the
    // last answers are kept (and forgotten whenever a style is learnt).
    std::string_view s = style == nullptr ? std::string_view() : style;
    for (const StyleAnswer& a : ctx.caption_answers) {
        if (a.known && a.caption == caption && a.style == s) return a.result;
    }
    bool result = derives_from(ctx, s, caption);
    // The slots are reused in turn, so once all are taken a new answer replaces the one stored
    // longest ago.
    StyleAnswer& slot = ctx.caption_answers[ctx.next_caption_answer++ % ctx.caption_answers.size()];
    slot.known = true;
    slot.style.assign(s);
    slot.caption = caption;
    slot.result = result;
    return result;
}

// Walks from a style up through its parents. With "P1" based on "Table", the first round compares
// "P1" and steps to its parent, the second finds "Table" and returns true. The caption style
// itself counts as derived, an empty name does not.
bool derives_from(const ConversionContext& ctx, std::string_view s, std::string_view caption) {
    // The limit of 16 steps ends the walk when styles name each other as parents in a circle; the
    // answer is then false.
    for (int hops = 0; hops < 16 && !s.empty(); ++hops) {
        if (s == caption) return true;
        auto it = ctx.parent_styles.find(s);
        if (it == ctx.parent_styles.end()) return false;
        s = it->second;
    }
    return false;
}

// ---- headings ----------------------------------------------------------------

void open_heading(ConversionContext& ctx, const char** attrs) {
    int level = read_int(attr_value(attrs, "text:outline-level"));
    // Levels 0, 2 and anything from 5 up become 2, so a heading without an outline level ends as a
    // \section.
    ctx.heading_level = (level == 1 || level == 3 || level == 4) ? level : 2;
    // The title is held back because close_heading has to see whether it is blank and where it
    // stands before it can choose a command.
    ctx.out->push();
    ++ctx.heading_depth;
    ++ctx.text_depth;
    ctx.containers.push_back(Container::heading);
    ctx.line_started = false;
}

void close_heading(ConversionContext& ctx, const OpenElement& e) {
    static constexpr const char* kCommands[] = {"", "\\chapter{", "\\section{", "\\subsection{",
                                                "\\subsubsection{"};
    std::string title = ctx.out->pop();
    // Taken before the saved value is put back below. The range check keeps the index into
    // kCommands between 1 and 4.
    int level = ctx.heading_level >= 1 && ctx.heading_level <= 4 ? ctx.heading_level : 2;
    // The counters drop before the test on where the heading stands, so a heading_depth above zero
    // there means an enclosing heading, not this one.
    --ctx.heading_depth;
    --ctx.text_depth;
    ctx.containers.pop_back();
    ctx.heading_level = e.saved_heading < 0 ? 0 : e.saved_heading;
    flatten_paragraphs(title);
    if (is_blank(title)) return;
    if (ctx.cell_depth > 0 || ctx.note_depth > 0 || ctx.heading_depth > 0 || ctx.caption_depth > 0 ||
        !ctx.frames.empty() || ctx.open_braces > 0) {
        // No sectioning command can stand here: keep the words, in bold.
        emit(ctx, "\\textbf{");
        emit(ctx, title);
        emit(ctx, "}");
        paragraph_break(ctx);
        return;
    }
    // Office suites number headings by putting them in lists; a sectioning
    // command cannot stand in a list, so the open lists end before it and
    // begin again at their next item.
    while (!ctx.begun_lists.empty()) {
        // begun_lists holds indices into ctx.lists with the innermost last, so environments end
        // from the inside out.
        ListState& list = ctx.lists[ctx.begun_lists.back()];
        ctx.begun_lists.pop_back();
        emit(ctx, list.kind == 1 ? "\\end{enumerate}\n\n" : "\\end{itemize}\n\n");
        // With begun cleared, close_list writes no second \end for this list and does not pop
        // begun_lists again.
        list.begun = false;
    }
    emit(ctx, kCommands[level]);
    emit(ctx, title);
    emit(ctx, "}\n");
    ctx.line_started = false;
}

// ---- paragraphs ------------------------------------------------------------

void open_paragraph(ConversionContext& ctx, const char** attrs, OpenElement& e) {
    const char* style = attr_value(attrs, "text:style-name");
    ++ctx.text_depth;
    ctx.line_started = false;
    // text_depth already counts this paragraph, so 1 means it is not nested in other text.
    if (ctx.table_float_open && ctx.caption_depth == 0 && ctx.text_depth == 1) {
        // The paragraph after a table closes its float, as its caption or not.
        e.undo = Undo::closing_paragraph;
        ctx.table_caption.clear();
        ctx.table_caption_pending = is_caption_style(ctx, style, "Table") ? 1 : 0;
        // The body is held and caption_depth raised, so the words go both to this buffer and to
        // table_caption. close_paragraph then uses one of the two, depending on
        // table_caption_pending.
        ctx.out->push();
        ++ctx.caption_depth;
        return;
    }
    bool in_list = innermost_is(ctx, Container::list);
    if (!in_list && ctx.text_depth == 1 && ctx.frames.empty() && float_allowed(ctx) &&
        is_caption_style(ctx, style, "Table")) {
        // Perhaps the caption of the table that follows: held until we know.
        e.undo = Undo::caption_paragraph;
        // Starts from an empty caption, since words left from an earlier one would otherwise run
        // into this one.
        ctx.table_caption.clear();
        ctx.table_caption_pending = 1;
        ctx.out->push();
        ++ctx.caption_depth;
        return;
    }
    e.undo = Undo::paragraph;
    if (!ctx.frames.empty()) caption_paragraph_started(ctx.figure_caption);
    if (ctx.heading_depth > 0) return;
    if (in_list) {
        ctx.heading_level = 5;
        // open_list_item sets the count to 0, so the first paragraph follows \item directly and a
        // break comes before the second and later ones.
        if (!ctx.lists.empty() && ++ctx.lists.back().paragraphs_in_item > 1) paragraph_break(ctx);
    } else if (innermost_is(ctx, Container::note)) {
        if (++ctx.note_paragraphs > 1) paragraph_break(ctx);
    } else if (innermost_is(ctx, Container::cell)) {
        // Paragraphs of a cell are joined by one blank, left out where the cell is empty or
        // already ends in white space.
        const std::string& cell = dest(ctx);
        if (!cell.empty() && cell.back() != ' ' && cell.back() != '\n') emit(ctx, " ");
    } else {
        ctx.heading_level = 0;
    }
}

void close_paragraph(ConversionContext& ctx, const OpenElement& e) {
    --ctx.text_depth;
    if (e.undo == Undo::closing_paragraph || e.undo == Undo::caption_paragraph) {
        // Lowered before close_table_float and before any body text is written, so that both
        // happen outside the caption.
        --ctx.caption_depth;
        std::string body = ctx.out->pop();
        bool has_text = false;
        CaptionText caption{caption_name_line(ctx.table_caption, "\\tablename", "Table"),
                            caption_latex(ctx.table_caption, ctx.caption_offset, true, &has_text)};
        if (e.undo == Undo::caption_paragraph) {
            // Both forms are kept, the plain body and the finished caption. The next element event
            // decides: start passes a table on with the caption still held and releases it for
            // other elements.
            ctx.held_caption = true;
            ctx.held_caption_body = std::move(body);
            ctx.held_caption_text = std::move(caption);
            return;
        }
        bool is_caption = ctx.table_caption_pending == 1;
        // The float ends first. A paragraph that turned out not to be its caption is then written
        // after it as ordinary text.
        close_table_float(ctx, is_caption ? &caption : nullptr);
        if (!is_caption) {
            emit(ctx, body);
            if (!innermost_is(ctx, Container::list) && !innermost_is(ctx, Container::cell)) emit(ctx, "\n\n");
        }
        return;
    }
    if (ctx.heading_depth > 0) return;
    ctx.heading_level = e.saved_heading;
    // Paragraphs at the top level and in frames are ended here. In lists, notes and cells,
    // open_paragraph puts the separator before the next paragraph instead, so none trails behind
    // the last.
    if (ctx.containers.empty() || innermost_is(ctx, Container::frame)) {
        emit(ctx, "\n\n");
        ctx.line_started = false;
    }
}

// ---- spans -----------------------------------------------------------------

namespace {

// Groups open in this order. close_span also compares the bits by size: bold and italic must stay
// below STYLE_UNDERLINE and small caps above it.
constexpr std::pair<int, const char*> kGroups[] = {
    {STYLE_BOLD, "\\textbf{"},
    {STYLE_ITALIC, "\\textit{"},
    {STYLE_UNDERLINE, "\\underline{"},
    {STYLE_SMALL_CAPS, "\\textsc{"},
};

// Blank lines become \endgraf: a group's argument must not hold the token
// \par, and a block inside a span (a note, a frame) may end paragraphs.
std::string without_blank_lines(std::string&& text) {
    if (text.find("\n\n") == std::string::npos) return std::move(text);
    std::string fixed;
    fixed.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A run of newlines counts as one paragraph end: "a\n\n\nb" gives "a\endgraf\nb". A single
        // newline is copied as it is.
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\n') {
            while (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            fixed += "\\endgraf\n";
        } else {
            fixed += text[i];
        }
    }
    return fixed;
}

// \underline sets its text in one unbreakable box, which runs off the page
// when long: a long underlined text is underlined word by word instead, and
// a hyphenated word piece by piece.
constexpr std::size_t kLongUnderline = 24;

// The group that sets a style by declaration, for text holding blocks.
std::string_view declaration_group(int bit) {
    // Underline has no declaration, so it falls to the bare brace, which still matches the closing
    // brace close_span counts for it.
    switch (bit) {
    case STYLE_BOLD: return "{\\bfseries ";
    case STYLE_ITALIC: return "{\\itshape ";
    case STYLE_SMALL_CAPS: return "{\\scshape ";
    default: return "{";
    }
}

std::string underline_words(const std::string& text, bool small_caps) {
    std::string out;
    std::string word;
    int depth = 0;
    auto flush_word = [&] {
        // Several blanks in a row reach this with nothing gathered; no empty box is written for
        // them.
        if (word.empty()) return;
        out += small_caps ? "\\underline{\\textsc{" + word + "}}" : "\\underline{" + word + "}";
        word.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '{' || text[i + 1] == '}')) {
            word += text.substr(i, 2);  // an escaped brace opens no group
            ++i;
            continue;
        }
        if (c == '{') ++depth;
        if (c == '}') --depth;
        if (depth == 0 && (c == ' ' || c == '\n')) {
            flush_word();
            out += c;
        } else if (depth == 0 && text.compare(i, 9, "\\newline ") == 0) {
            // A break inside the box would be lost, so the word ends first and the command goes
            // between boxes. The skip of 8 plus the loop's own step passes its 9 characters.
            flush_word();
            out += "\\newline ";
            i += 8;
        } else if (depth == 0 && text.compare(i, 8, "\\endgraf") == 0) {
            flush_word();
            out += "\\endgraf";
            i += 7;
        } else if (depth == 0 && c == '-' && !word.empty() && text.compare(i + 1, 1, "-") != 0) {
            // Words joined by hyphens may break after each hyphen.
            word += c;
            flush_word();
            out += "\\allowbreak{}";
        } else {
            word += c;
        }
    }
    flush_word();
    return out;
}

}  // namespace

void open_span(ConversionContext& ctx, const char** attrs, OpenElement& e) {
    e.undo = Undo::span;
    // Spans in list text get no markup: no group is counted and no buffer pushed, so close_span
    // returns at once.
    if (innermost_is(ctx, Container::list) && ctx.heading_depth == 0) {
        ctx.heading_level = 5;
        return;
    }
    const StyleNode* style =
        find_style(ctx.text_styles, ctx.shared_text_styles, attr_value(attrs, "text:style-name"));
    if (style == nullptr || style->flags <= 0) return;
    e.span = style->flags;
    Caption* caption = active_caption(ctx);
    for (const auto& [bit, group] : kGroups) {
        if ((style->flags & bit) == 0) continue;
        // The caption receives its opening markup now, while the body output waits until
        // close_span knows what the span holds.
        if (caption != nullptr) caption_add_markup(*caption, group);
        ++e.groups;
    }
    if (e.groups == 0) return;
    // While this is above zero, close_heading writes bold text instead of a sectioning command,
    // which could not stand inside the group.
    ctx.open_braces += e.groups;
    // Pushed just when groups is above zero, the same test close_span makes before its pop; the
    // two have to stay in step.
    ctx.out->push();  // the span's text is held until its end
}

void close_span(ConversionContext& ctx, const OpenElement& e) {
    if (e.groups == 0) return;
    Caption* caption = active_caption(ctx);
    std::string text = without_blank_lines(ctx.out->pop());
    std::string& latex = dest(ctx);
    // Counts the braces really left open. A bold, underlined span of 30 characters starts at 2;
    // underline_words closes its own boxes, so the count falls to 1, for \textbf.
    int closing = e.groups;
    const bool underline = (e.span & STYLE_UNDERLINE) != 0;
    // In \\underline's box a footnote is lost and an environment (a float,
    // a list) does not compile: such a span is not underlined.
    const bool not_boxed = underline && (text.find("\\footnote{") != std::string::npos ||
                                         text.find("\\begin{") != std::string::npos);
    // A line break inside \\underline's box would be lost as well.
    bool split = underline && !not_boxed &&
                 (text.size() > kLongUnderline || text.find("\\newline") != std::string::npos ||
                  text.find("\\endgraf") != std::string::npos);
    // A command's argument cannot hold an environment or a paragraph end
    // (a table, a list, a float): such a span takes the declarations.
    const bool blocks = text.find("\\begin{") != std::string::npos || text.find("\\par") != std::string::npos;
    for (const auto& [bit, group] : kGroups) {
        if ((e.span & bit) == 0) continue;
        // underline_words sets small caps inside each word's box, so a split span opens neither
        // group here.
        if ((split && bit >= STYLE_UNDERLINE) || (not_boxed && bit == STYLE_UNDERLINE)) {
            --closing;
            continue;
        }
        latex += blocks ? declaration_group(bit) : group;
    }
    if (split) {
        latex += underline_words(text, (e.span & STYLE_SMALL_CAPS) != 0);
    } else {
        latex += text;
    }
    latex.append(static_cast<std::size_t>(closing), '}');
    ctx.out->recycle(std::move(text));
    ctx.out->write({});
    // The caption got one opening for each group, whichever form the body took, so it needs
    // e.groups braces and not the smaller closing count.
    for (int i = 0; i < e.groups; ++i) {
        if (caption != nullptr) caption_add_markup(*caption, "}");
    }
    ctx.open_braces -= e.groups;
}

// ---- lists -----------------------------------------------------------------

void open_list(ConversionContext& ctx, const char** attrs) {
    const StyleNode* style =
        find_style(ctx.list_styles, ctx.shared_list_styles, attr_value(attrs, "text:style-name"));
    ListState list;
    list.kind = style != nullptr && style->flags == 1 ? 1 : 0;
    int environments = ctx.itemize_depth + ctx.enumerate_depth;
    // LaTeX nests each kind four deep; deeper lists become plain paragraphs.
    list.environment = environments < 6 && (list.kind == 1 ? ctx.enumerate_depth : ctx.itemize_depth) < 4 &&
                       ctx.heading_depth == 0;
    if (list.environment) ++(list.kind == 1 ? ctx.enumerate_depth : ctx.itemize_depth);
    ctx.lists.push_back(list);
    ctx.containers.push_back(Container::list);
    ctx.list_kind = list.kind;
    ++ctx.list_depth;
    ctx.mode = MODE_LIST;
}

void close_list(ConversionContext& ctx) {
    if (ctx.lists.empty()) return;
    ListState list = ctx.lists.back();
    ctx.lists.pop_back();
    ctx.containers.pop_back();
    --ctx.list_depth;
    // A list without an environment raised no depth counter and began nothing, so there is nothing
    // more to undo.
    if (!list.environment) return;
    --(list.kind == 1 ? ctx.enumerate_depth : ctx.itemize_depth);
    if (list.begun) {
        ctx.begun_lists.pop_back();
        emit(ctx, list.kind == 1 ? "\\end{enumerate}\n\n" : "\\end{itemize}\n\n");
    }
    ctx.line_started = false;
}

void open_list_item(ConversionContext& ctx, bool header) {
    if (ctx.lists.empty()) return;
    ListState& list = ctx.lists.back();
    list.paragraphs_in_item = 0;
    if (list.environment) {
        // The environment begins with the first item, not with the list, because LaTeX rejects a
        // list environment without an \item.
        if (!list.begun) {
            emit(ctx, list.kind == 1 ? "\\begin{enumerate}\n" : "\\begin{itemize}\n");
            list.begun = true;
            ctx.begun_lists.push_back(ctx.lists.size() - 1);
        }
        // The empty brackets give a header an empty label, so it shows no bullet and takes no
        // number.
        emit(ctx, header ? "\\item[] " : "\\item ");
    } else {
        paragraph_break(ctx);
    }
    ++list.items;
    ctx.line_started = false;
}

// ---- notes and breaks ------------------------------------------------------

void open_note_body(ConversionContext& ctx) {
    ctx.out->push();
    ctx.containers.push_back(Container::note);
    ++ctx.note_depth;
    ctx.note_paragraphs = 0;
    ctx.line_started = false;
}

void close_note_body(ConversionContext& ctx) {
    std::string body = ctx.out->pop();
    ctx.containers.pop_back();
    --ctx.note_depth;
    trim_trailing_space(body);
    // A note of nothing but blanks and newlines leaves no trace, not even a footnote mark.
    std::size_t first = body.find_first_not_of(" \n");
    if (first == std::string::npos) return;
    body.erase(0, first);
    // This note's own depth is already taken off, so a note_depth above zero means a note within
    // another.
    if (ctx.heading_depth > 0 || ctx.cell_depth > 0 || ctx.caption_depth > 0 || ctx.note_depth > 0 ||
        !ctx.frames.empty()) {
        // A footnote would be lost or would not compile here: keep it inline.
        flatten_paragraphs(body);
        emit(ctx, " (");
        emit(ctx, body);
        emit(ctx, ")");
        return;
    }
    emit(ctx, "\\footnote{");
    emit(ctx, body);
    emit(ctx, "}");
    ctx.line_started = true;
}

void write_line_break(ConversionContext& ctx) {
    if (ctx.heading_depth > 0 || ctx.caption_depth > 0) {
        emit(ctx, " ");
        return;
    }
    // The figure caption gets a blank in place of the break, so the words on either side do not
    // run together.
    if (!ctx.frames.empty()) caption_add_text(ctx.figure_caption, " ");
    // \newline where no line has started yet stops LaTeX.
    if (!ctx.line_started) emit(ctx, "\\mbox{}");
    emit(ctx, "\\newline ");
    ctx.line_started = true;
}

}  // namespace skelvor
