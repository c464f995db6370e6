// Framed pictures: one figure per outermost frame that holds a picture.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "document/escape.h"
#include "document/handlers.h"
#include "lists/attributes.h"
#include "lists/path_segments.h"

namespace skelvor {
namespace {

struct Unit {
    std::string_view name;
    double mm;
};

constexpr Unit kUnits[] = {
    {"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}, {"pt", 25.4 / 72}, {"pc", 25.4 / 6}, {"px", 25.4 / 96},
};

std::string lower_extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    std::size_t slash = name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool includable(std::string_view name) {
    std::string ext = lower_extension(name);
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "pdf";
}

// A name that would leave the image directory or break the include line.
bool refused_name(std::string_view name) {
    return name.empty() || name.find_first_of("\\{}%^#") != std::string_view::npos || has_parent_segment(name);
}

bool copied(const ConversionContext& ctx, const std::string& name) {
    if (ctx.output_dir.empty()) return true;
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(ctx.output_dir) / ctx.image_dir / name, ec);
}

std::string include_line(ConversionContext& ctx, const Picture& p, bool in_float) {
    std::string line = in_float ? "  " : "";
    if (!includable(p.name) || !copied(ctx, p.name)) {
        std::fprintf(stderr, "  !! Picture %s cannot be included: a placeholder stands in its place\n",
                     p.name.c_str());
        line += "\\fbox{Picture: " + escaped(p.name) + "}";
    } else if (p.width > 0) {
        char width[64];
        std::snprintf(width, sizeof width, "[width=%lfmm]", p.width);
        line += "\\includegraphics" + std::string(width) + "{" + ctx.image_dir + "/" + p.name + "}";
    } else {
        line += "\\includegraphics{" + ctx.image_dir + "/" + p.name + "}";
    }
    line += in_float ? "\n" : " ";
    return line;
}

// `body` is everything the frame's text wrote; it follows the figure when
// the frame holds more than its caption.
void write_figure(ConversionContext& ctx, const std::string& body) {
    bool has_caption = false;
    std::string caption = caption_latex(ctx.figure_caption, ctx.caption_offset, false, &has_caption);
    flatten_paragraphs(caption);
    // A caption is a paragraph or two; a frame holding lists, tables or
    // more paragraphs keeps all its text after the figure.
    const bool more_than_caption = ctx.figure_caption.paragraphs > 2 || ctx.figure_caption.blocks;
    if (!float_allowed(ctx)) {
        for (const Picture& p : ctx.figure_pictures) emit(ctx, include_line(ctx, p, false));
        if (more_than_caption) emit(ctx, body);
        else if (has_caption) emit(ctx, caption);
        return;
    }
    // A caption is set in one line first: one longer than TeX can measure
    // does not compile, so such a text follows the figure instead.
    const bool caption_too_long = caption.size() > kLongestCaption;
    emit(ctx, "\\begin{figure}[" + ctx.float_pos + "]\n\\centering\n");
    for (const Picture& p : ctx.figure_pictures) emit(ctx, include_line(ctx, p, true));
    if (has_caption && !caption_too_long) {
        emit(ctx, caption_name_line(ctx.figure_caption, "\\figurename", "Figure") + "  \\caption{" + caption + "}\n");
    }
    emit(ctx, "  \\label{fig" + std::to_string(ctx.figure_count) + "}\n\\end{figure}\n\n");
    if (more_than_caption) {
        emit(ctx, body);
        emit(ctx, "\n\n");
    } else if (has_caption && caption_too_long) {
        emit(ctx, caption);
        emit(ctx, "\n\n");
    }
}

}  // namespace

double length_in_mm(const char* value) {
    if (value == nullptr) return 0;
    std::string_view v = value;
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    double number = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
    if (ec != std::errc() || !(number > 0) || number > 1e6) return 0;
    std::string_view unit(end, static_cast<std::size_t>(v.data() + v.size() - end));
    while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back()))) unit.remove_suffix(1);
    // TeX's largest length is about 5.7 m: a width beyond it does not
    // compile, and no page is that wide.
    constexpr double kWidest = 5000;
    if (unit.empty()) return number <= kWidest ? number : 0;
    for (const Unit& u : kUnits) {
        if (unit == u.name) return number * u.mm <= kWidest ? number * u.mm : 0;
    }
    return 0;  // a relative or unknown unit gives no width we can use
}

void open_frame(ConversionContext& ctx, const char** attrs) {
    FrameState frame;
    frame.width = length_in_mm(attr_value(attrs, "svg:width"));
    ctx.image_width = frame.width;
    if (ctx.frames.empty()) {
        ctx.out->push();
        ctx.figure_caption.clear();
        ctx.figure_pictures.clear();
    }
    ctx.frames.push_back(std::move(frame));
    ctx.containers.push_back(Container::frame);
    ++ctx.frame_depth;
    ctx.mode = MODE_FRAME;
}

void add_picture(ConversionContext& ctx, const char** attrs) {
    const char* href = attr_value(attrs, "xlink:href");
    if (ctx.frames.empty()) return;
    if (href == nullptr || std::strstr(href, "Pictures/") == nullptr) {
        ctx.frame_linked_picture = true;
        return;
    }
    std::string_view ref = href;
    if (ref.starts_with("./")) ref.remove_prefix(2);
    std::size_t slash = ref.find('/');
    std::string_view name = ref.substr(slash + 1);
    if (refused_name(name)) return;
    ctx.frames.back().candidates.emplace_back(name);
}

void close_frame(ConversionContext& ctx) {
    if (ctx.frames.empty()) return;
    FrameState frame = std::move(ctx.frames.back());
    ctx.frames.pop_back();
    ctx.containers.pop_back();
    --ctx.frame_depth;
    if (!frame.candidates.empty()) {
        // The same picture is often given twice (SVG with a PNG fallback):
        // take the first form pdflatex can read.
        auto best = std::find_if(frame.candidates.begin(), frame.candidates.end(),
                                 [](const std::string& n) { return includable(n); });
        if (best == frame.candidates.end()) best = frame.candidates.begin();
        ctx.figure_pictures.push_back({*best, frame.width});
    }
    if (!ctx.frames.empty()) return;
    ++ctx.figure_count;
    std::string body = ctx.out->pop();
    if (ctx.figure_pictures.empty()) {
        // A text box, a formula or a linked picture: its text stays. A
        // picture left out still parts the words on either side of it.
        emit(ctx, body.empty() && ctx.frame_linked_picture && ctx.text_depth > 0 ? std::string_view(" ") : std::string_view(body));
    } else {
        write_figure(ctx, body);
        if (float_allowed(ctx)) ctx.line_started = false;  // the float ends a paragraph
    }
    ctx.figure_caption.clear();
    ctx.figure_pictures.clear();
    ctx.frame_linked_picture = false;
}

// ---- captions ----------------------------------------------------------------

namespace {

void add_piece(std::vector<CaptionPiece>& pieces, bool markup, std::string_view text) {
    if (!markup && !pieces.empty() && !pieces.back().markup) {
        pieces.back().text += text;
    } else {
        pieces.push_back({markup, std::string(text)});
    }
}

bool is_separator(char ch) {
    auto u = static_cast<unsigned char>(ch);
    return u < 0x80 && !std::isalnum(u);
}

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
    c.paragraph.clear();
    c.runs = 0;
    c.before_last_run = 0;
}

}  // namespace

void caption_add_text(Caption& c, std::string_view text) {
    add_piece(c.all, false, text);
    if (!is_blank(text)) begin_paragraph_pieces(c);
    add_piece(c.paragraph, false, text);
    if (c.sequence_seen) add_piece(c.after_sequence, false, text);
    for (auto it = c.last_run.rbegin(); it != c.last_run.rend(); ++it) {
        if (!is_blank_byte(*it)) {
            c.before_last_run = *it;
            break;
        }
    }
    c.last_run.assign(text);
    if (!is_blank(text)) ++c.runs;
    // Only the last word before a sequence field is wanted: keep a tail.
    constexpr std::size_t kKeep = 256;
    if (text.size() >= kKeep) {
        c.before_sequence.assign(text.substr(text.size() - kKeep));
    } else {
        if (c.before_sequence.size() + text.size() > 2 * kKeep) c.before_sequence.erase(0, c.before_sequence.size() - kKeep);
        c.before_sequence.append(text);
    }
}

void caption_add_markup(Caption& c, std::string_view latex) {
    add_piece(c.all, true, latex);
    begin_paragraph_pieces(c);
    add_piece(c.paragraph, true, latex);
    if (c.sequence_seen) add_piece(c.after_sequence, true, latex);
}

void caption_sequence_started(Caption& c) {
    std::string_view text = c.before_sequence;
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

std::string caption_name_line(const Caption& c, std::string_view command, std::string_view latex_name) {
    constexpr std::size_t kLongestLabel = 48;
    if (!c.sequence_seen || c.label.empty() || c.label.size() > kLongestLabel) return {};
    // English labels that mean what LaTeX's own name says keep LaTeX's name.
    if (c.label == latex_name) return {};
    if (latex_name == "Figure" && (c.label == "Illustration" || c.label == "Drawing" || c.label == "Image")) return {};
    std::string line = "  \\renewcommand{";
    line += command;
    line += "}{";
    escape_into(line, c.label);
    line += "}\n";
    return line;
}

std::string caption_latex(const Caption& c, int offset, bool fallback_all, bool* has_text) {
    std::vector<CaptionPiece> last;
    const std::vector<CaptionPiece>* pieces = &c.after_sequence;
    // Skip separator bytes only (never a letter or digit): after a sequence
    // field, and where the caption is the whole text.
    bool separators_only = c.sequence_seen;
    if (!c.sequence_seen) {
        if (fallback_all) {
            pieces = &c.all;
        } else if (c.runs > 1 && !std::isdigit(static_cast<unsigned char>(c.before_last_run)) &&
                   !c.last_run.starts_with(':')) {
            // A paragraph in several runs whose last one neither follows a
            // number nor begins the tail after one (": Setup"): all of it,
            // as in "Cover of the novel <span>Title</span>".
            pieces = &c.paragraph;
            separators_only = true;
        } else {
            last.push_back({false, c.last_run});
            pieces = &last;
        }
    }
    *has_text = false;
    std::size_t skip = offset < 0 ? 0 : static_cast<std::size_t>(offset);
    bool skipping = true;
    int depth = 0;
    std::string latex;
    for (const CaptionPiece& p : *pieces) {
        if (p.markup) {
            if (p.text == "}") {
                if (depth == 0) continue;  // closes a group opened before the caption
                --depth;
            } else {
                ++depth;
            }
            latex += p.text;
            continue;
        }
        std::string_view text = p.text;
        if (!text.empty()) *has_text = true;
        if (skipping && separators_only) {
            // The bytes after a sequence field are a separator (": ", " - ")
            // or the caption itself: skip only the separator.
            std::size_t n = 0;
            while (n < text.size() && skip > 0 && is_separator(text[n])) {
                ++n;
                --skip;
            }
            text.remove_prefix(n);
            if (skip == 0 || !text.empty()) skipping = false;
        } else if (skipping) {
            std::size_t n = std::min(skip, text.size());
            skip -= n;
            // never start inside a UTF-8 character
            while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
            text.remove_prefix(n);
            if (skip == 0) skipping = false;
        }
        escape_into(latex, text);
    }
    latex.append(static_cast<std::size_t>(depth), '}');
    return latex;
}

}  // namespace skelvor
