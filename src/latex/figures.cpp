// Framed pictures: one figure per outermost frame that holds a picture.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "latex/escape.h"
#include "latex/state.h"

namespace skelvor {
namespace {

// The report class's text block (345 pt by 550 pt): a picture shown wider
// than the line, or taller than most of the page (a caption needs room), is
// scaled to fit, keeping its proportions.
constexpr double kTextWidthMm = 121.2;
constexpr double kTallestMm = 0.85 * 193.4;
constexpr const char* kFitToPage = "[width=\\linewidth,height=0.85\\textheight,keepaspectratio]";

// Whether a picture shown `width_mm` wide (0: at its own size, 72 dpi
// where the file gives none) would stand outside the text block.
bool outside_text_block(const Picture& p) {
    const bool sized = p.width_px > 0 && p.height_px > 0;
    const double width = p.width > 0 ? p.width : sized ? p.width_px * 25.4 / 72 : 0;
    const double height = sized ? width * p.height_px / p.width_px : 0;
    return width > kTextWidthMm || height > kTallestMm;
}

std::string include_line(State& s, const Picture& p, bool in_float) {
    std::string line = in_float ? "  " : "";
    if (!p.includable || !p.present) {
        // One console line per picture, however many frames show it.
        if (s.placeholder_names.insert(p.name).second) {
            s.diagnostics->problem("  !! Picture " + p.name + " cannot be included: a placeholder stands in its place");
        }
        ++s.diagnostics->placeholders;
        // A heading's title also goes to the contents and the PDF's
        // bookmarks, where a box breaks: there the placeholder is text.
        const bool boxed = !in_heading(s);
        line += boxed ? "\\fbox{Picture: " : "[Picture: ";
        escape_into(line, p.name, EscapeMode::text, s.escape);
        // What the reader needs to find the picture and see what is missing.
        std::string size;
        if (p.width_px > 0 && p.height_px > 0) {
            size = std::to_string(p.width_px) + " x " + std::to_string(p.height_px) + " pixels";
        }
        if (p.width >= 0.5) {
            char width[48];
            std::snprintf(width, sizeof width, "%.0f mm wide", p.width);
            size += size.empty() ? width : std::string(", ") + width;
        }
        if (!size.empty()) line += " (" + size + ")";
        line += boxed ? "}" : "]";
    } else if (p.crop.any()) {
        // Cut as the frame cuts it, then set at its size: adjustbox's trim
        // takes shares of the picture's own width and height.
        s.needs.adjustbox = true;
        char trim[160];
        std::snprintf(trim, sizeof trim, "trim={{%.4f\\width} {%.4f\\height} {%.4f\\width} {%.4f\\height}},clip,",
                      p.crop.left, p.crop.bottom, p.crop.right, p.crop.top);
        std::string size;
        if (p.width > 0 && p.width <= kTextWidthMm) {
            char width[64];
            std::snprintf(width, sizeof width, "width=%.2fmm,", p.width);
            size = width;
        }
        size += "max width=\\linewidth,max totalheight=0.85\\textheight";
        line += "\\adjincludegraphics[" + std::string(trim) + size + "]{" + s.settings.image_dir + "/" + p.name + "}";
    } else if (outside_text_block(p)) {
        line += "\\includegraphics" + std::string(kFitToPage) + "{" + s.settings.image_dir + "/" + p.name + "}";
    } else if (p.width > 0) {
        char width[64];
        std::snprintf(width, sizeof width, "[width=%lfmm]", p.width);
        line += "\\includegraphics" + std::string(width) + "{" + s.settings.image_dir + "/" + p.name + "}";
    } else {
        line += "\\includegraphics{" + s.settings.image_dir + "/" + p.name + "}";
    }
    if (!in_float) line += ' ';
    return line;
}

// `body` is everything the frame's text wrote, and `edges` the line ends
// and blanks still waiting on either side of it; it follows the figure when
// the frame holds more than its caption. The caption is one line: its text
// never asks for line ends.
void write_figure(State& s, const std::string& body, unsigned holds, const Edges& edges) {
    bool has_caption = false;
    std::string entry;
    std::string caption = caption_latex(s.figure_caption, s.settings.caption_offset, false, &has_caption, s.escape,
                                        &entry);
    // A caption is a paragraph or two; a frame holding lists, tables or
    // more paragraphs keeps all its text after the figure, and so does one
    // whose words the caption offset takes whole.
    const Caption& c = s.figure_caption;
    const bool more_than_caption = c.paragraphs > 2 || c.blocks ||
                                   (!has_caption && !c.sequence_seen && c.paragraphs > 0);
    // A paragraph before the caption's own follows the figure.
    const int caption_paragraph = c.sequence_seen ? c.sequence_paragraph : c.paragraphs;
    std::string_view before_caption;
    if (!more_than_caption && caption_paragraph > 1) {
        const auto index = static_cast<std::size_t>(caption_paragraph - 1);
        const std::size_t start = index < c.paragraph_starts.size() ? c.paragraph_starts[index] : std::string::npos;
        before_caption = start <= body.size() ? std::string_view(body).substr(0, start) : std::string_view(body);
        while (!before_caption.empty() && is_blank_byte(before_caption.back())) before_caption.remove_suffix(1);
    }
    // The caption paragraph above the picture's, when the frame has none.
    const bool floating = skelvor::may_stand(s, Block::floating);
    const CaptionText& above = s.caption_above_text;
    const bool caption_is_above = s.caption_above && floating && !has_caption && !above.latex.empty() &&
                                  above.latex.size() <= kLongestCaption;
    if (!caption_is_above) release_caption_above(s);
    s.caption_above = false;
    if (!floating) {
        for (const Picture& p : s.figure_pictures) emit(s, include_line(s, p, false));
        if (more_than_caption) {
            emit_held(s, body, holds, edges);
            return;
        }
        if (!before_caption.empty()) {
            emit_held(s, before_caption, holds, {edges.before, {}});
            if (has_caption) emit(s, " ");
        }
        if (has_caption) emit(s, caption);
        return;
    }
    // A caption is set in one line first: one longer than TeX can measure
    // does not compile, so such a text follows the figure instead.
    const bool caption_too_long = caption.size() > kLongestCaption;
    emit(s, "\\begin{figure}[" + s.settings.float_pos + "]");
    s.out->mark(HOLDS_ENVIRONMENT);
    line_end(s);
    emit(s, "\\centering");
    line_end(s);
    // A float in smaller text: its caption is set at its own size.
    if (current_size(s) < 0 && (caption_is_above || (has_caption && !caption_too_long))) {
        emit(s, "\\normalsize");
        line_end(s);
    }
    for (const Picture& p : s.figure_pictures) {
        emit(s, include_line(s, p, true));
        line_end(s);
    }
    if (caption_is_above) {
        emit_lines(s, above.figure_name_line + caption_look_line(above.look));
        emit(s, "  " + caption_command("\\caption", above.latex, above.entry));
        line_end(s);
    } else if (has_caption && !caption_too_long) {
        emit_lines(s, caption_name_line(s.figure_caption, "\\figurename", "Figure", s.escape) +
                          caption_look_line(caption_look(s.figure_caption)));
        emit(s, "  " + caption_command("\\caption", caption, entry));
        line_end(s);
    }
    emit(s, "  \\label{fig" + std::to_string(s.figure_count) + "}");
    line_end(s);
    emit_lines(s, anchor_lines(s, s.figure_caption.anchors, "  "));
    if (caption_is_above) emit_lines(s, anchor_lines(s, above.anchors, "  "));
    emit(s, "\\end{figure}");
    blank_line(s);
    if (more_than_caption) {
        emit_held(s, body, holds, edges);
        blank_line(s);
        return;
    }
    if (!before_caption.empty()) {
        emit_held(s, before_caption, holds, {edges.before, {}});
        blank_line(s);
    }
    if (has_caption && caption_too_long) {
        emit(s, caption);
        blank_line(s);
    }
}

}  // namespace

void Writer::begin_frame(double width_mm, bool in_line) {
    State& s = state();
    if (!take_caption_above(s)) release_held_caption(s);
    code_event(s);
    settle_formula(s, true);
    language_break(s);
    if (s.frames.empty()) {
        close_waiting_float(s);
        s.out->push(LineEnds::kept, true);  // its text may follow the figure
        s.figure_layer = s.out->depth();
        s.figure_caption.clear();
        s.figure_pictures.clear();
    }
    s.frames.push_back(FrameState{width_mm, {}, in_line});
    enter(s, Open::frame);
}

void Writer::picture(std::string name, bool includable, bool present, bool native, int width_px, int height_px,
                     Crop crop) {
    State& s = state();
    release_held_caption(s);
    if (s.frames.empty()) return;
    s.frames.back().candidates.push_back(
        {std::move(name), s.frames.back().width, includable, present, native, width_px, height_px, crop});
}

void Writer::linked_picture() {
    State& s = state();
    release_held_caption(s);
    if (!s.frames.empty()) s.frame_linked_picture = true;
}

void Writer::end_frame() {
    State& s = state();
    before_end(s, true);
    if (s.frames.empty()) return;
    FrameState frame = std::move(s.frames.back());
    leave(s, Open::frame);
    s.frames.pop_back();
    if (!frame.candidates.empty()) {
        // The same picture is often given twice (SVG with a PNG fallback):
        // take the first form pdflatex can read as the package holds it,
        // else the first one converted.
        auto best = std::find_if(frame.candidates.begin(), frame.candidates.end(),
                                 [](const Picture& p) { return p.includable && p.native; });
        if (best == frame.candidates.end()) {
            best = std::find_if(frame.candidates.begin(), frame.candidates.end(),
                                [](const Picture& p) { return p.includable; });
        }
        if (best == frame.candidates.end()) best = frame.candidates.begin();
        s.figure_pictures.push_back(std::move(*best));
        // A picture between words of the caption parts them.
        s.figure_caption.part_words = true;
    }
    if (!s.frames.empty()) return;
    ++s.figure_count;
    unsigned holds = 0;
    Edges edges;
    std::string body = s.out->pop(&holds, &edges);
    if (s.figure_pictures.empty()) {
        release_caption_above(s);
        // A text box, a formula or a linked picture: its text stays. A
        // picture left out still parts the words on either side of it;
        // before any word it parts nothing.
        if (body.empty() && edges.before.empty() && edges.after.empty() && s.frame_linked_picture &&
            text_depth(s) > 0) {
            if (s.line_started) emit(s, " ");
        } else {
            emit_held(s, body, holds, edges);
        }
    } else if (frame.in_line && s.figure_pictures.size() == 1 && s.figure_pictures.front().includable &&
               s.figure_pictures.front().present && is_blank(body) && s.figure_caption.paragraphs == 0 &&
               s.figure_caption.anchors.empty() && !s.caption_above && text_depth(s) > 0 &&
               skelvor::may_stand(s, Block::floating)) {
        // A picture in the line: among words it stays there; alone in its
        // paragraph it is a figure. Which one, the words after it tell, as
        // for a formula anchored as a character.
        std::string in_line = include_line(s, s.figure_pictures.front(), false);
        in_line.pop_back();  // the blanks around it are the document's
        if (s.line_started) {
            emit(s, in_line);
        } else {
            s.out->push();
            write_figure(s, body, holds, edges);
            std::string display = s.out->pop();
            s.formula_waiting = true;
            s.waiting_display = std::move(display);
            s.waiting_inline = std::move(in_line);
        }
    } else {
        write_figure(s, body, holds, edges);
        if (skelvor::may_stand(s, Block::floating)) s.line_started = false;  // the float ends a paragraph
    }
    s.figure_caption.clear();
    s.figure_pictures.clear();
    s.frame_linked_picture = false;
}

void Writer::begin_sequence() {
    State& s = state();
    release_held_caption(s);
    if (Caption* c = active_caption(s)) caption_sequence_started(*c);
}

void Writer::end_sequence() {
    State& s = state();
    before_end(s);
    if (Caption* c = active_caption(s)) caption_sequence_ended(*c);
}

// ---- captions ----------------------------------------------------------------

namespace {

void add_piece(std::vector<CaptionPiece>& pieces, bool markup, std::string_view text, bool link = false,
               bool word_by_word = false) {
    if (!markup && !pieces.empty() && !pieces.back().markup) {
        pieces.back().text += text;
    } else {
        pieces.push_back({markup, std::string(text), link, word_by_word});
    }
}

// The pieces end in a letter or a group: a word may run on.
bool ends_in_word(const std::vector<CaptionPiece>& pieces) {
    if (pieces.empty()) return false;
    const CaptionPiece& p = pieces.back();
    if (p.markup) return p.text == "}";
    return !p.text.empty() && !is_blank_byte(p.text.back());
}

// What stands between a caption's number and its words (": ", " - ",
// ". "); never a letter, a digit, a bracket or a quote.
bool is_separator(char ch) { return std::string_view(" \t:.,;-|").find(ch) != std::string_view::npos; }

}  // namespace

void caption_paragraph_started(Caption& c) {
    c.paragraph_started = true;
    // Paragraphs part words: the label is a word of the sequence's own
    // paragraph, and a caption running on into the next one gets a blank.
    c.before_sequence.clear();
    if (c.sequence_seen && !c.after_sequence.empty()) add_piece(c.after_sequence, false, " ");
}

namespace {

// The first piece of a new paragraph replaces the last one's.
void begin_paragraph_pieces(Caption& c) {
    if (!c.paragraph_started) return;
    c.paragraph_started = false;
    ++c.paragraphs;
    c.paragraph_starts.push_back(c.next_start);
    c.paragraph_looks.push_back(c.next_look);
    c.paragraph.clear();
    c.runs = 0;
    c.before_last_run = 0;
}

}  // namespace

void caption_add_text(Caption& c, std::string_view text) {
    const bool blank = is_blank(text);
    if (!blank) {
        begin_paragraph_pieces(c);
        if (c.part_words && !is_blank_byte(text.front())) {
            for (std::vector<CaptionPiece>* pieces : {&c.all, &c.paragraph, &c.after_sequence}) {
                if (pieces == &c.after_sequence && !c.sequence_seen) continue;
                if (ends_in_word(*pieces)) add_piece(*pieces, false, " ");
            }
        }
        c.part_words = false;
    }
    add_piece(c.all, false, text);
    add_piece(c.paragraph, false, text);
    if (c.sequence_seen) add_piece(c.after_sequence, false, text);
    // A blank run (a trailing space, the indentation of a pretty-printed
    // file) is never the caption: the last run stays the last words.
    if (!blank) {
        for (auto it = c.last_run.rbegin(); it != c.last_run.rend(); ++it) {
            if (!is_blank_byte(*it)) {
                c.before_last_run = *it;
                break;
            }
        }
        c.last_run.assign(text);
        ++c.runs;
    }
    // Only the last word before a sequence field is wanted: keep a tail.
    constexpr std::size_t kKeep = 256;
    if (text.size() >= kKeep) {
        c.before_sequence.assign(text.substr(text.size() - kKeep));
    } else {
        if (c.before_sequence.size() + text.size() > 2 * kKeep)
            c.before_sequence.erase(0, c.before_sequence.size() - kKeep);
        c.before_sequence.append(text);
    }
}

namespace {

void add_markup(Caption& c, std::string_view latex, bool link, bool word_by_word = false) {
    add_piece(c.all, true, latex, link, word_by_word);
    begin_paragraph_pieces(c);
    add_piece(c.paragraph, true, latex, link, word_by_word);
    if (c.sequence_seen) add_piece(c.after_sequence, true, latex, link, word_by_word);
}

}  // namespace

void caption_add_markup(Caption& c, std::string_view latex, bool word_by_word) {
    add_markup(c, latex, false, word_by_word);
}

void caption_add_link(Caption& c, std::string_view latex) { add_markup(c, latex, true); }

void caption_sequence_started(Caption& c) {
    std::string_view text = c.before_sequence;
    c.sequence_paragraph = c.paragraphs + (c.paragraph_started || c.paragraphs == 0 ? 1 : 0);
    // "Abbildung 1": the label stands apart from the number
    c.label.clear();
    if (text.empty() || !is_blank_byte(text.back())) return;
    while (!text.empty() && is_blank_byte(text.back())) text.remove_suffix(1);
    std::size_t start = text.size();
    while (start > 0 && !is_blank_byte(text[start - 1])) --start;
    c.label.assign(text.substr(start));
}

void caption_sequence_ended(Caption& c) {
    c.sequence_seen = true;
    c.after_sequence.clear();
    c.before_sequence.clear();
}

std::string caption_name_line(const Caption& c, std::string_view command, std::string_view latex_name,
                              const EscapeContext& e) {
    constexpr std::size_t kLongestLabel = 48;
    if (!c.sequence_seen || c.label.empty() || c.label.size() > kLongestLabel) return {};
    // English labels that mean what LaTeX's own name says keep LaTeX's name.
    if (c.label == latex_name) return {};
    if (latex_name == "Figure" && (c.label == "Illustration" || c.label == "Drawing" || c.label == "Image")) return {};
    std::string line = "  \\renewcommand{";
    line += command;
    line += "}{";
    escape_into(line, c.label, EscapeMode::text, e);
    line += "}\n";
    return line;
}

int caption_look(const Caption& c) {
    // The paragraph of the sequence field, else the last one with text.
    const int paragraph = c.sequence_seen ? c.sequence_paragraph : c.paragraphs;
    if (paragraph < 1 || static_cast<std::size_t>(paragraph) > c.paragraph_looks.size()) return 0;
    return c.paragraph_looks[static_cast<std::size_t>(paragraph - 1)];
}

std::string caption_look_line(int look) {
    static constexpr std::pair<int, const char*> kDeclarations[] = {
        {STYLE_BOLD, "\\bfseries"},
        {STYLE_ITALIC, "\\itshape"},
        {STYLE_SMALL_CAPS, "\\scshape"},
        {STYLE_MONOSPACE, "\\ttfamily"},
    };
    std::string line;
    for (const auto& [bit, declaration] : kDeclarations) {
        if ((look & bit) != 0) line += declaration;
    }
    return line.empty() ? line : "  " + line + "\n";
}

std::string caption_latex(const Caption& c, int offset, bool fallback_all, bool* has_text, const EscapeContext& e,
                          std::string* entry) {
    std::vector<CaptionPiece> last;
    const std::vector<CaptionPiece>* pieces = &c.after_sequence;
    // The offset skips what stands between the number and the words, and
    // only that: the separators at the start of the text (after a sequence
    // field, or where LaTeX's own number and colon will stand before it).
    // A caption keeps every letter, whether it has a number or not.
    if (!c.sequence_seen) {
        if (c.whole) {
            // Typed as the document shows it, label and number included:
            // the caption paragraph whole.
            pieces = fallback_all ? &c.all : &c.paragraph;
        } else if (fallback_all) {
            pieces = &c.all;
        } else if (c.runs > 1 && !std::isdigit(static_cast<unsigned char>(c.before_last_run)) &&
                   !c.last_run.starts_with(':')) {
            // A paragraph in several runs whose last one neither follows a
            // number nor begins the tail after one (": Setup"): all of it,
            // as in "Cover of the novel <span>Title</span>".
            pieces = &c.paragraph;
        } else {
            last.push_back({false, c.last_run});
            pieces = &last;
        }
    }
    *has_text = false;
    std::size_t skip = offset < 0 ? 0 : static_cast<std::size_t>(offset);
    bool skipping = skip > 0;
    std::vector<bool> open;               // the groups open, innermost last: true for a link
    std::vector<bool> open_word_by_word;  // the same: true for a group set word by word
    EscapeContext in_groups = e;
    std::string latex;
    std::string without_links;  // the same without its links
    bool links = false;
    for (const CaptionPiece& p : *pieces) {
        if (p.markup) {
            bool link = p.link;
            if (p.text == "}") {
                if (open.empty()) continue;  // closes a group opened before the caption
                link = open.back();
                open.pop_back();
                open_word_by_word.pop_back();
            } else {
                open.push_back(link);
                open_word_by_word.push_back(p.word_by_word);
            }
            in_groups.word_boxes = std::find(open_word_by_word.begin(), open_word_by_word.end(), true) !=
                                   open_word_by_word.end();
            latex += p.text;
            links = links || link;
            if (!link) without_links += p.text;
            continue;
        }
        std::string_view text = p.text;
        if (skipping) {
            // The bytes after the number are a separator (": ", " - ") or
            // the caption itself: skip only the separator.
            std::size_t n = 0;
            while (n < text.size() && skip > 0 && is_separator(text[n])) {
                ++n;
                --skip;
            }
            text.remove_prefix(n);
            if (skip == 0 || !text.empty()) skipping = false;
        }
        if (!is_blank(text)) *has_text = true;
        const std::size_t from = latex.size();
        escape_into(latex, text, EscapeMode::text, in_groups);
        without_links.append(latex, from);
    }
    trim_trailing_space(latex);  // the blanks of an empty last paragraph, of a pretty-printed file
    trim_trailing_space(without_links);
    for (const bool link : open) {
        latex += '}';
        if (!link) without_links += '}';
    }
    if (entry != nullptr) {
        entry->clear();
        if (links) *entry = std::move(without_links);
    }
    return latex;
}

std::string caption_command(std::string_view command, const std::string& latex, const std::string& entry) {
    std::string line(command);
    // Braced, so that a bracket in it does not end the optional argument.
    if (!entry.empty()) line += "[{" + entry + "}]";
    line += "{" + latex + "}";
    return line;
}

}  // namespace skelvor
