/*
 * Gathers the styles of an OpenDocument document as its style elements are met, and answers what a
 * named style means for text, paragraphs, lists, table cells, columns and pictures. One call picks
 * a target (current_, current_list_, or the name of a cell, column or graphic style) and the
 * property calls after it fill that target in; without a target they do nothing. shared_ decides
 * whether a definition goes to the shared maps or to the document's own, and where a kind has
 * both, a lookup asks the document's own first. Parents are not merged while learning: resolve and
 * cell_lines walk the chain when asked. Finished looks are kept until learn_style meets another
 * text or paragraph style.
 */
#include "odt/styles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kit/reader_kit.h"
#include "package/attributes.h"

namespace skelvor::odt {
namespace {

// A missing attribute equals nothing, so callers may compare without a null check, and a property
// that is absent counts neither as switched on nor as switched off.
bool is(const char* value, const char* expected) { return value != nullptr && std::strcmp(value, expected) == 0; }

// Families that set every letter in the same width.
bool known_monospace(std::string_view family) {
    // Compared in lower case, without single quotes and by any part of the name: "'Courier New'"
    // becomes "courier new", which holds "courier".
    std::string f(family);
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    f.erase(std::remove(f.begin(), f.end(), '\''), f.end());
    static constexpr std::string_view kFamilies[] = {
        "courier",        "mono",        "consolas",    "inconsolata",   "menlo", "monaco",
        "lucida console", "andale mono", "source code", "fira code",     "hack",  "terminal",
        "fixedsys",       "typewriter",  "ocr a",       "letter gothic",
    };
    for (std::string_view k : kFamilies) {
        if (f.find(k) != std::string::npos) return true;
    }
    return false;
}

// "14pt", "0.5in", "130%": points, or a percentage of the parent's size.
void read_font_size(const char* value, double& pt, double& percent) {
    // The outputs stay as they were when the value is missing, is no number, is not above nought,
    // is over 10000 or has a unit not listed here. The negated comparison also turns away a NaN.
    // "0.5in" gives 36 points; "130%" sets percent to 130 and leaves pt alone.
    if (value == nullptr) return;
    char* end = nullptr;
    double n = std::strtod(value, &end);
    if (end == value || !(n > 0) || n > 10000) return;
    std::string_view unit(end);
    if (unit == "%")
        percent = n;
    else if (unit == "pt")
        pt = n;
    else if (unit == "in")
        pt = n * 72;
    else if (unit == "cm")
        pt = n * 72 / 2.54;
    else if (unit == "mm")
        pt = n * 72 / 25.4;
    else if (unit == "pc")
        pt = n * 12;
}

// Style names write blanks as "_20_": "Preformatted_20_Text".
bool names(std::string_view style, std::string_view display) {
    // Takes the name as displayed or as encoded. Blanks are the one character encoded here, so a
    // display name with other special characters matches in its plain form alone.
    if (style == display) return true;
    std::string encoded;
    for (char c : display) encoded += c == ' ' ? std::string("_20_") : std::string(1, c);
    return style == encoded;
}

}  // namespace

// Picks what the property calls after it write to. The old targets are cleared first: a style
// without a name, or of a family not handled here, would otherwise hand its properties to the
// style learnt before it.
void Styles::learn_style(const char** attrs, bool default_style) {
    current_ = nullptr;
    const char* family = attr_value(attrs, "style:family");
    column_style_.clear();
    cell_style_.clear();
    graphic_style_.clear();
    if (is(family, "graphic") && !default_style) {
        const char* name = attr_value(attrs, "style:name");
        if (name != nullptr) graphic_style_ = name;
        return;
    }
    if (is(family, "table-column") && !default_style) {
        const char* name = attr_value(attrs, "style:name");
        if (name != nullptr) column_style_ = name;
        return;
    }
    if (is(family, "table-cell") && !default_style) {
        const char* name = attr_value(attrs, "style:name");
        if (name == nullptr) return;
        cell_style_ = name;
        const char* parent = attr_value(attrs, "style:parent-style-name");
        auto& styles = shared_ ? shared_cell_lines_ : cell_lines_;
        if (shared_ && styles.contains(cell_style_)) return;  // the first definition stands
        // Entered with its parent and no edges; learn_cell_lines fills in the edges and sets
        // known. A style that never gets properties still serves as a link to its parent. In the
        // document's own map a later definition replaces the earlier one.
        styles.insert_or_assign(cell_style_, CellStyle{parent != nullptr ? parent : "", {}, false});
        return;
    }
    const bool paragraph = is(family, "paragraph");
    if (!paragraph && !is(family, "text")) return;
    // The kept answers and looks rest on the styles known so far, so they are dropped here, and
    // the last_ pointers with them, since they point into the maps being cleared. The style's
    // properties arrive after this call: a look asked for in between would be kept without them.
    for (Answer& a : answers_) a.known = false;
    text_looks_.clear();
    paragraph_looks_.clear();
    last_text_look_ = nullptr;
    last_paragraph_look_ = nullptr;
    // The default paragraph style is started afresh and is where resolve ends the chain of a
    // paragraph style. A default style of the text family is not kept: current_ stays null and its
    // properties are dropped.
    if (default_style) {
        if (paragraph) {
            default_paragraph_ = Raw();
            default_paragraph_.paragraph = true;
            current_ = &default_paragraph_;
        }
        return;
    }
    const char* name = attr_value(attrs, "style:name");
    if (name == nullptr) return;
    auto& styles = shared_ ? shared_styles_ : own_;
    Raw raw;
    raw.paragraph = paragraph;
    if (const char* parent = attr_value(attrs, "style:parent-style-name")) raw.parent = parent;
    auto [it, inserted] = styles.try_emplace(name, std::move(raw));
    if (!inserted && !shared_) {
        Raw fresh;
        fresh.parent = it->second.parent;
        fresh.paragraph = paragraph;
        it->second = std::move(fresh);
    }
    // With current_ still null, the properties of the repeated definition are passed over as well.
    if (!inserted && shared_) return;  // the first definition stands
    current_ = &it->second;
    if (paragraph) {
        const char* master = attr_value(attrs, "style:master-page-name");
        it->second.master_page = master != nullptr ? master : "";
    }
}

// Read from the named style alone, not from its parents; 0 stands for no number of its own as well
// as for an unknown style.
int Styles::page_number(std::string_view name) const {
    const Raw* raw = find(name);
    return raw != nullptr ? raw->page_number : 0;
}

// Also the style's own value, without its parents'. The pointer leads into the stored style, so it
// holds no longer than that style's entry stays as it is.
const std::string* Styles::master_page(std::string_view name) const {
    const Raw* raw = find(name);
    if (raw == nullptr || raw->master_page.empty()) return nullptr;
    return &raw->master_page;
}

void Styles::learn_text_properties(const char** attrs) {
    if (current_ == nullptr) return;
    Raw& r = *current_;
    // Each property has a bit in `on` and one in `off`, and setting one clears the other. Both
    // clear means the style says nothing, which lets resolve take the parent's word; "normal" has
    // to set the off bit or a bold parent would show through.
    auto set = [&](bool on, bool off, int bit) {
        if (on) {
            r.on |= bit;
            r.off &= ~bit;
        } else if (off) {
            r.off |= bit;
            r.on &= ~bit;
        }
    };
    const char* weight = attr_value(attrs, "fo:font-weight");
    set(is(weight, "bold") || is(weight, "600") || is(weight, "700") || is(weight, "800") || is(weight, "900"),
        is(weight, "normal") || is(weight, "400") || is(weight, "300") || is(weight, "200") || is(weight, "100"),
        STYLE_BOLD);
    const char* style = attr_value(attrs, "fo:font-style");
    set(is(style, "italic") || is(style, "oblique"), is(style, "normal"), STYLE_ITALIC);
    // Line styles other than "none" (solid, dotted, wave) count as plain underlining; a missing
    // attribute leaves the bit unsaid.
    const char* underline = attr_value(attrs, "style:text-underline-style");
    set(underline != nullptr && !is(underline, "none"), is(underline, "none"), STYLE_UNDERLINE);
    const char* strike = attr_value(attrs, "style:text-line-through-style");
    set(strike != nullptr && !is(strike, "none"), is(strike, "none"), STYLE_STRIKE);
    if (const char* color = attr_value(attrs, "fo:color")) r.color = color_of(color, 0x000000);
    if (const char* background = attr_value(attrs, "fo:background-color"); background != nullptr) {
        r.background = color_of(background, 0xFFFFFF);
    }
    const char* variant = attr_value(attrs, "fo:font-variant");
    set(is(variant, "small-caps"), is(variant, "normal"), STYLE_SMALL_CAPS);
    // "33% 58%" reads as 33 and is raised, "-33% 58%" is lowered, and "0% 100%" switches both off.
    // Each direction also switches the other off, so a lowered style under a raised parent does
    // not end up with both.
    if (const char* position = attr_value(attrs, "style:text-position")) {
        // "super", "sub" or a percentage of the font height: up or down.
        double shift = std::strncmp(position, "super", 5) == 0 ? 1
                       : std::strncmp(position, "sub", 3) == 0 ? -1
                                                               : std::strtod(position, nullptr);
        set(shift > 0, shift <= 0, STYLE_SUPERSCRIPT);
        set(shift < 0, shift >= 0, STYLE_SUBSCRIPT);
    }
    // The font is judged now, not when a look is asked for, so the font faces must be learnt
    // before the styles that name them; a face not yet known is judged by its name alone.
    const char* font = attr_value(attrs, "style:font-name");
    if (font == nullptr) font = attr_value(attrs, "fo:font-family");
    if (font != nullptr) r.mono = monospace_font(font) ? 1 : 0;
    if (const char* display = attr_value(attrs, "text:display")) r.hidden = is(display, "none") ? 1 : 0;
    read_font_size(attr_value(attrs, "fo:font-size"), r.size_pt, r.size_percent);
    // The language of Latin text; style:language-asian and -complex name
    // those of scripts whose packages set them whatever their language.
    if (const char* language = attr_value(attrs, "fo:language")) {
        // "en" with country "US" becomes "en-US"; without a country, or with "none", it stays
        // "en". The country is read only beside a language.
        r.language = language;
        const char* country = attr_value(attrs, "fo:country");
        if (country != nullptr && *country != '\0' && std::strcmp(country, "none") != 0) {
            r.language += '-';
            r.language += country;
        }
    }
}

namespace {
// Declared ahead of its definition among the cell borders below, because paragraph borders are
// read with it too.
std::optional<bool> border_drawn(const char* value);
}  // namespace

// Text styles are turned away although they have a current_: paragraph properties mean something
// for the paragraph family alone.
void Styles::learn_paragraph_properties(const char** attrs) {
    if (current_ == nullptr || !current_->paragraph) return;
    Raw& r = *current_;
    if (const char* background = attr_value(attrs, "fo:background-color")) {
        r.shading = color_of(background, 0xFFFFFF);
    }
    for (const char* edge : {"fo:border", "fo:border-top", "fo:border-bottom", "fo:border-left", "fo:border-right"}) {
        // One drawn edge is enough for a frame. "fo:border" of "none" sets framed to 0, and a
        // drawn "fo:border-top" after it raises it to 1; a later undrawn edge does not lower it
        // again. With no border attribute framed keeps its value, and below nought means unsaid.
        if (const std::optional<bool> drawn = border_drawn(attr_value(attrs, edge))) {
            r.framed = static_cast<std::int8_t>(*drawn || r.framed > 0 ? 1 : 0);
        }
    }
    if (const char* align = attr_value(attrs, "fo:text-align")) {
        // Both readings of the alignment are stored because the writing direction may come from
        // another style in the chain; paragraph_look chooses between them once the chain is
        // resolved. "start" gives none in align and right in align_rtl.
        r.align = is(align, "center")                      ? static_cast<std::int8_t>(Align::center)
                  : is(align, "end") || is(align, "right") ? static_cast<std::int8_t>(Align::right)
                                                           : static_cast<std::int8_t>(Align::none);
        // Right to left, the start (and justified text's last line) is at
        // the right, the end at the left.
        r.align_rtl = is(align, "center")                     ? static_cast<std::int8_t>(Align::center)
                      : is(align, "end") || is(align, "left") ? static_cast<std::int8_t>(Align::none)
                                                              : static_cast<std::int8_t>(Align::right);
    }
    if (const char* mode = attr_value(attrs, "style:writing-mode")) {
        const bool rl = std::strncmp(mode, "rl", 2) == 0;
        const bool lr = std::strncmp(mode, "lr", 2) == 0;
        // "rl-tb" gives 1 and "lr-tb" gives 0. Other modes, such as "page", give -1, which resolve
        // takes as unsaid and fills from the parent.
        r.rtl = static_cast<std::int8_t>(rl ? 1 : lr ? 0 : -1);
    }
    // "auto" is no number to atoi and becomes 0, the value that stands for no page number.
    if (const char* number = attr_value(attrs, "style:page-number"))
        r.page_number = std::clamp(std::atoi(number), 0, 100000);
    // "auto" (or a column break) over a parent's page break breaks no page.
    if (const char* before = attr_value(attrs, "fo:break-before")) r.break_before = is(before, "page") ? 1 : 0;
    if (const char* after = attr_value(attrs, "fo:break-after")) r.break_after = is(after, "page") ? 1 : 0;
}

// Maps the name that styles use to whether the face has a fixed pitch. The declared pitch, the
// face's name or its family can each say so, which catches a face with a neutral name whose family
// is a known one. The first declaration of a name stands.
void Styles::learn_font_face(const char** attrs) {
    const char* name = attr_value(attrs, "style:name");
    if (name == nullptr) return;
    const char* family = attr_value(attrs, "svg:font-family");
    const bool fixed = is(attr_value(attrs, "style:font-pitch"), "fixed") || known_monospace(name) ||
                       (family != nullptr && known_monospace(family));
    fixed_pitch_fonts_.try_emplace(name, fixed);
}

// The declaration goes before the name: a declared face is answered from the map even when that
// answer is no.
bool Styles::monospace_font(std::string_view font) const {
    if (auto it = fixed_pitch_fonts_.find(std::string(font)); it != fixed_pitch_fonts_.end()) return it->second;
    return known_monospace(font);
}

void Styles::learn_list_style(const char** attrs) {
    // Clearing current_ keeps the text properties that stand inside list levels from being written
    // into the paragraph or text style learnt before.
    current_ = nullptr;
    current_list_ = nullptr;
    const char* name = attr_value(attrs, "style:name");
    if (name == nullptr) return;
    auto& lists = shared_ ? shared_lists_ : lists_;
    ListStyle& list = lists[name];
    list = ListStyle();  // a later definition of the name replaces it
    current_list_ = &list;
}

void Styles::learn_outline_style() {
    current_ = nullptr;
    current_list_ = nullptr;
    // content.xml's outline, if it has one, is read after styles.xml's.
    outline_ = ListStyle();
    // Set even if no level follows: outline_label then answers with a label, where a document
    // without an outline style gets nullopt.
    outline_known_ = true;
    current_list_ = &outline_;
}

namespace {

// style:num-format: "1", "a", "A", "i", "I"; empty for no number.
NumberStyle number_style(std::string_view format) {
    // An empty format is an answer, not a gap: learn_list_level marks such a level as numbered
    // with style none, and label_of leaves it out of the numbers of deeper levels.
    if (format.empty()) return NumberStyle::none;
    switch (format[0]) {
    case 'a': return NumberStyle::lower_letter;
    case 'A': return NumberStyle::upper_letter;
    case 'i': return NumberStyle::lower_roman;
    case 'I': return NumberStyle::upper_roman;
    default: return NumberStyle::decimal;
    }
}

}  // namespace

// Fills one level of the list or outline picked last. A missing level attribute reads as 0 and is
// turned away with the others out of range, before the level is used as an index.
void Styles::learn_list_level(const char** attrs, ListKind kind) {
    if (current_list_ == nullptr) return;
    const int level = std::atoi(attr_value(attrs, "text:level") ? attr_value(attrs, "text:level") : "0");
    if (level < 1 || level > kListLevels) return;
    ListLevel& l = current_list_->levels[static_cast<std::size_t>(level - 1)];
    l = ListLevel();
    l.kind = kind;
    if (const char* bullet = attr_value(attrs, "text:bullet-char")) l.bullet = bullet;
    // Bullet levels have no use for the number attributes, so those are not read.
    if (kind == ListKind::itemize) return;
    if (const char* format = attr_value(attrs, "style:num-format")) {
        l.numbered = true;
        l.style = number_style(format);
    }
    if (const char* prefix = attr_value(attrs, "style:num-prefix")) l.prefix = prefix;
    if (const char* suffix = attr_value(attrs, "style:num-suffix")) l.suffix = suffix;
    // Held between 1 and the level itself, which label_of relies on: counting back shown - 1
    // levels from this one must not pass the first.
    if (const char* shown = attr_value(attrs, "text:display-levels")) l.shown = std::clamp(std::atoi(shown), 1, level);
    if (const char* start = attr_value(attrs, "text:start-value")) l.start = std::clamp(std::atoi(start), 0, 1000000);
}

// The document's own list hides a shared one of the same name entirely; levels are not mixed
// between the two.
const Styles::ListStyle* Styles::find_list(const char* name) const {
    if (name == nullptr) return nullptr;
    auto it = lists_.find(name);
    if (it != lists_.end()) return &it->second;
    it = shared_lists_.find(name);
    return it != shared_lists_.end() ? &it->second : nullptr;
}

ListKind Styles::list_kind(const char* name, int level) const {
    const ListStyle* list = find_list(name);
    if (list == nullptr || level < 1) return ListKind::itemize;
    // Levels deeper than the table holds use its last entry, as label_of does too, so kind and
    // label agree.
    return list->levels[static_cast<std::size_t>(std::min(level, kListLevels) - 1)].kind;
}

// Levels above show their numbers joined by full stops, between the
// level's prefix and suffix: "1.2.3)".
ListLabel Styles::label_of(const ListStyle& list, int level) {
    // Builds the label as pieces: fixed text, or a number given by how many levels up it is
    // counted and its style. Level 3 showing 3 levels with suffix ")" gives number (2 up), ".",
    // number (1 up), ".", own number, ")", which reads "1.2.3)".
    ListLabel label;
    level = std::clamp(level, 1, kListLevels);
    const ListLevel& l = list.levels[static_cast<std::size_t>(level - 1)];
    if (l.kind == ListKind::itemize) {
        label.bullet = l.bullet;
        return label;
    }
    label.start = l.start;
    // A level that gave no number format has a start value but no pieces.
    if (!l.numbered) return label;
    label.style = l.style;
    if (!l.prefix.empty()) label.pieces.push_back({l.prefix});
    for (int up = l.shown - 1; up > 0; --up) {
        const ListLevel& shown = list.levels[static_cast<std::size_t>(level - 1 - up)];
        // The full stop is skipped along with the number. If level 2 is unnumbered, level 3
        // showing three levels reads "1.3", not "1..3".
        if (shown.style == NumberStyle::none) continue;  // an unnumbered level shows nothing
        label.pieces.push_back({{}, up, shown.style});
        label.pieces.push_back({"."});
    }
    label.pieces.push_back({{}, 0, l.style});
    if (!l.suffix.empty()) label.pieces.push_back({l.suffix});
    return label;
}

ListLabel Styles::list_label(const char* name, int level) const {
    const ListStyle* list = find_list(name);
    if (list == nullptr || level < 1) return {};
    return label_of(*list, level);
}

std::optional<ListLabel> Styles::outline_label(int level) const {
    if (!outline_known_ || level < 1) return std::nullopt;
    return label_of(outline_, level);
}

// The document's own styles are asked first, so one of them may stand in front of a shared style
// of the same name, for parents as well as for the style asked for.
const Styles::Raw* Styles::find(std::string_view name) const {
    if (auto it = own_.find(name); it != own_.end()) return &it->second;
    if (auto it = shared_styles_.find(name); it != shared_styles_.end()) return &it->second;
    return nullptr;
}

void Styles::learn_column_width(ColumnWidth width) {
    // Zero, negative and NaN widths are dropped, so a kept width is above nought. Among shared
    // styles the first width stands; among the document's own the last one does.
    if (column_style_.empty() || !(width.value > 0)) return;
    if (shared_)
        shared_column_widths_.try_emplace(column_style_, width);
    else
        column_widths_.insert_or_assign(column_style_, width);
}

namespace {

// A border ("0.5pt solid #000000") draws a line unless it is "none" or
// "hidden" or its width is nought.
std::optional<bool> border_drawn(const char* value) {
    // nullopt means the attribute is absent, which callers keep apart from a border that is given
    // but not drawn.
    if (value == nullptr) return std::nullopt;
    std::string_view rest = value;
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        const std::string_view word = rest.substr(0, blank);
        if (word == "none" || word == "hidden") return false;
        // Words that begin like a number are taken as the width: "0.5pt solid #000000" is drawn
        // and "0pt solid #000000" is not. The colour begins with "#", so its zeros are not
        // mistaken for a width.
        if (!word.empty() && ((word[0] >= '0' && word[0] <= '9') || word[0] == '.')) {
            const std::string number(word);
            if (!(std::strtod(number.c_str(), nullptr) > 0)) return false;
        }
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    return true;
}

}  // namespace

void Styles::learn_cell_lines(const char** attrs) {
    if (cell_style_.empty()) return;
    auto& styles = shared_ ? shared_cell_lines_ : cell_lines_;
    auto it = styles.find(cell_style_);
    // The first properties given for a style stand; further ones for the same entry are passed
    // over.
    if (it == styles.end() || it->second.known) return;
    // Edges it says nothing of are its parent's.
    CellLines& lines = it->second.lines;
    it->second.known = true;
    const std::optional<bool> all = border_drawn(attr_value(attrs, "fo:border"));
    Line* edges[] = {&lines.top, &lines.bottom, &lines.left, &lines.right};
    static constexpr const char* kEdges[] = {"fo:border-top", "fo:border-bottom", "fo:border-left", "fo:border-right"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<bool> drawn = border_drawn(attr_value(attrs, kEdges[i]));
        // The edge's own attribute goes before "fo:border". With "fo:border" of "none" and a drawn
        // "fo:border-top", the top is drawn and the other three are none. With neither attribute
        // the edge stays unsaid, for cell_lines to look up in the parent.
        if (drawn || all) *edges[i] = drawn.value_or(all.value_or(false)) ? Line::drawn : Line::none;
    }
    if (const char* background = attr_value(attrs, "fo:background-color")) {
        lines.shading = color_of(background, 0xFFFFFF);
    }
}

void Styles::learn_graphic_properties(const char** attrs) {
    if (graphic_style_.empty()) return;
    // rect(top, right, bottom, left), blanks or commas between.
    const char* clip = attr_value(attrs, "fo:clip");
    if (clip == nullptr) return;
    std::string_view rest = clip;
    if (!rest.starts_with("rect(")) return;
    rest.remove_prefix(5);
    double edges[4] = {};
    for (double& edge : edges) {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == ',')) rest.remove_prefix(1);
        std::size_t end = 0;
        while (end < rest.size() && rest[end] != ' ' && rest[end] != ',' && rest[end] != ')') ++end;
        const std::string length(rest.substr(0, end));
        // A negative length becomes 0, so a clip cuts into the picture and does not widen it.
        edge = std::max(0.0, length_in_mm(length.c_str()));
        rest.remove_prefix(end);
    }
    // The order changes here: the attribute goes top, right, bottom, left, but ClipLengths takes
    // left, top, right, bottom. "rect(1cm, 2cm, 3cm, 4cm)" is stored as 40, 10, 20, 30.
    clips_.insert_or_assign(graphic_style_, ClipLengths{edges[3], edges[0], edges[1], edges[2]});
}

ClipLengths Styles::clip(const char* name) const {
    if (name == nullptr) return {};
    auto it = clips_.find(name);
    return it != clips_.end() ? it->second : ClipLengths{};
}

CellLines Styles::cell_lines(const char* name) const {
    if (name == nullptr) return {};
    // Up the chain of parents, each edge from the nearest style that says
    // it; one none of them says is not drawn, once any gives properties.
    CellLines lines;
    bool known = false;
    std::string_view at = name;
    // The limit ends a chain of parents that loops. A name found in neither map ends the walk too,
    // and what the nearer styles said is kept.
    for (int depth = 0; depth < 32 && !at.empty(); ++depth) {
        auto it = cell_lines_.find(at);
        if (it == cell_lines_.end()) {
            it = shared_cell_lines_.find(at);
            if (it == shared_cell_lines_.end()) break;
        }
        const CellStyle& style = it->second;
        known = known || style.known;
        Line* edges[] = {&lines.top, &lines.bottom, &lines.left, &lines.right};
        const Line said[] = {style.lines.top, style.lines.bottom, style.lines.left, style.lines.right};
        for (std::size_t i = 0; i < 4; ++i) {
            // Only an unsaid edge is filled, so the nearest style wins: a child whose top is none
            // under a fully bordered parent loses the top line and keeps the other three.
            if (*edges[i] == Line::unsaid) *edges[i] = said[i];
        }
        if (lines.shading == 0) lines.shading = style.lines.shading;
        at = style.parent;
    }
    // When no style in the chain gave cell properties, the default answer goes back with its edges
    // unsaid, which differs from edges known to be not drawn.
    if (!known) return {};
    for (Line* edge : {&lines.top, &lines.bottom, &lines.left, &lines.right}) {
        if (*edge == Line::unsaid) *edge = Line::none;
    }
    return lines;
}

ColumnWidth Styles::column_width(const char* name) const {
    if (name == nullptr) return {};
    auto it = column_widths_.find(name);
    if (it != column_widths_.end()) return it->second;
    it = shared_column_widths_.find(name);
    return it != shared_column_widths_.end() ? it->second : ColumnWidth{};
}

// Merges a style with its parents, nearest first: each value is taken from the first style that
// says it. Unsaid is below nought for the small flags, nought for colours and sizes, empty for the
// language. A name that is not found gives an empty result, without even the default paragraph
// style.
Styles::Raw Styles::resolve(std::string_view name) const {
    Raw result;
    const Raw* style = find(name);
    if (style == nullptr) return result;
    result.paragraph = style->paragraph;
    double percent = 1;
    bool default_read = false;
    // Walked without recursion; a loop in the chain ends it. Paragraph
    // styles end at the default paragraph style.
    for (int hops = 0; hops < 32 && style != nullptr; ++hops) {
        // Worked out before either mask changes, so that a bit the nearer styles switched on or
        // off is closed to this parent in both masks.
        const int unsaid = ~(result.on | result.off);
        result.on |= style->on & unsaid;
        result.off |= style->off & unsaid;
        if (result.hidden < 0) result.hidden = style->hidden;
        if (result.mono < 0) result.mono = style->mono;
        if (result.color == 0) result.color = style->color;
        if (result.background == 0) result.background = style->background;
        if (result.align < 0) result.align = style->align;
        if (result.align_rtl < 0) result.align_rtl = style->align_rtl;
        if (result.rtl < 0) result.rtl = style->rtl;
        if (result.language.empty()) result.language = style->language;
        if (result.break_before < 0) result.break_before = style->break_before;
        if (result.break_after < 0) result.break_after = style->break_after;
        if (result.shading == 0) result.shading = style->shading;
        if (result.framed < 0) result.framed = style->framed;
        if (result.size_pt == 0) {
            // Percentages multiply up until a size in points is met, which ends the search. A 130%
            // style under a 10pt parent gives 13pt; a further 50% child of it gives 6.5pt.
            if (style->size_pt > 0)
                result.size_pt = style->size_pt * percent;
            else if (style->size_percent > 0)
                percent *= style->size_percent / 100;
        }
        style = style->parent.empty() ? nullptr : find(style->parent);
        // Reached when the parent is missing or undefined. default_read lets the default style in
        // once; it would otherwise follow itself until the limit.
        if (style == nullptr && result.paragraph && !default_read) {
            style = &default_paragraph_;
            default_read = true;
        }
    }
    // Percentages with no size in points beneath them are taken of 12 points: 130% gives 15.6.
    if (result.size_pt == 0 && percent != 1) result.size_pt = 12 * percent;
    return result;
}

// The size over body text: "Standard"'s, from which the text's styles
// derive (it takes the default paragraph style's where it sets none),
// else the default paragraph style's. The Title and Subtitle styles are
// larger in any case.
double Styles::body_size() const {
    const Raw standard = resolve("Standard");
    if (standard.size_pt > 0) return standard.size_pt;
    return default_paragraph_.size_pt > 0 ? default_paragraph_.size_pt : 12;
}

double Styles::size_ratio(const Raw& resolved, std::string_view name) const {
    // 0 means the chain gives no size. Over 12pt body text, a Title of 18pt keeps its 1.5, while
    // one of 13pt (about 1.08) or without a size gets kTitleSize.
    const double ratio = resolved.size_pt > 0 ? resolved.size_pt / body_size() : 0;
    if (ratio < 1.15 && derives_from(name, "Title")) return kTitleSize;
    if (ratio < 1.15 && derives_from(name, "Subtitle")) return kSubtitleSize;
    return ratio;
}

// Null is treated as the empty name. The last look is tried before the map, as neighbouring runs
// tend to share a style. The reference stays good until learn_style clears the looks, so it should
// not be held across learning.
const TextLook& Styles::text_look(const char* name) {
    const std::string_view key = name == nullptr ? std::string_view() : std::string_view(name);
    if (last_text_look_ != nullptr && last_text_look_->first == key) return last_text_look_->second;
    if (auto it = text_looks_.find(key); it != text_looks_.end()) {
        last_text_look_ = &*it;
        return it->second;
    }
    const Raw r = resolve(key);
    TextLook look;
    look.text.on = r.on;
    look.text.off = r.off;
    if (r.mono > 0 || names(key, "Source Text")) look.text.on |= STYLE_MONOSPACE;
    // Nought means a font was named and is not monospaced, which has to be said as off; a style
    // that names no font is below nought and leaves this bit clear.
    if (r.mono == 0) look.text.off |= STYLE_MONOSPACE;
    look.text.color = r.color;
    look.text.background = r.background;
    look.text.language = r.language;
    // Text set well above or below body size is the span's own.
    const double ratio = r.size_pt > 0 ? r.size_pt / body_size() : 0;
    if (size_apart(ratio)) look.text.size = ratio;
    look.hidden = r.hidden > 0;
    last_text_look_ = &*text_looks_.emplace(std::string(key), look).first;
    return last_text_look_->second;
}

// Kept in the same way as text_look, with the same limit on how long the reference may be held.
const ParagraphLook& Styles::paragraph_look(const char* name) {
    const std::string_view key = name == nullptr ? std::string_view() : std::string_view(name);
    if (last_paragraph_look_ != nullptr && last_paragraph_look_->first == key) return last_paragraph_look_->second;
    if (auto it = paragraph_looks_.find(key); it != paragraph_looks_.end()) {
        last_paragraph_look_ = &*it;
        return it->second;
    }
    const Raw r = resolve(key);
    ParagraphLook look;
    ParagraphStyle& p = look.style;
    // Underlining and raised or lowered text set by a paragraph style are left out of the
    // paragraph's look; text_look passes them on for spans.
    p.text.on = r.on & ~(STYLE_UNDERLINE | STYLE_SUPERSCRIPT | STYLE_SUBSCRIPT);
    p.table_caption = derives_from(key, "Table");
    p.align = r.align < 0 ? Align::none : static_cast<Align>(r.align);
    // A paragraph written right to left stands at the right, as the
    // document shows it.
    if (r.rtl > 0) p.align = r.align_rtl < 0 ? Align::right : static_cast<Align>(r.align_rtl);
    // The office suite's own Title and Subtitle, named but not defined in
    // the document, are centred; a style the document defines says
    // where it stands itself.
    if (r.align < 0 && r.rtl <= 0 && (undefined_base(key, "Title") || undefined_base(key, "Subtitle")))
        p.align = Align::center;
    p.text.language = r.language;
    p.page_break_before = r.break_before > 0;
    p.page_break_after = r.break_after > 0;
    p.shading = r.shading;
    p.framed = r.framed > 0;
    p.size = size_ratio(r, key);
    bool code = false;
    for (std::string_view s = key; !s.empty();) {
        for (std::string_view name : {"Preformatted Text", "Source Code", "Code", "HTML Preformatted", "Macro Text"}) {
            if (names(s, name)) code = true;
        }
        const Raw* raw = find(s);
        if (code || raw == nullptr) break;
        s = raw->parent;
    }
    p.code = code || r.mono > 0;
    look.hidden = r.hidden > 0;
    last_paragraph_look_ = &*paragraph_looks_.emplace(std::string(key), look).first;
    return last_paragraph_look_->second;
}

// Null or an empty style derives from nothing and gives false. Both the style and the caption must
// match a kept answer, as the same style may be asked about for several captions.
bool Styles::is_caption_style(const char* style, std::string_view caption) {
    // Every paragraph asks, and most documents use a handful of styles: the
    // last answers are kept (and forgotten whenever a style is learnt).
    std::string_view s = style == nullptr ? std::string_view() : style;
    for (const Answer& a : answers_) {
        if (a.known && a.caption == caption && a.style == s) return a.result;
    }
    bool result = derives_from(s, caption);
    // The slots are filled in turn, so once they are all used the oldest answer is the one
    // overwritten.
    Answer& slot = answers_[next_answer_++ % answers_.size()];
    slot.known = true;
    slot.style.assign(s);
    slot.caption = caption;
    slot.result = result;
    return result;
}

bool Styles::undefined_base(std::string_view s, std::string_view name) const {
    for (int hops = 0; hops < 16 && !s.empty(); ++hops) {
        const Raw* raw = find(s);
        // True only if the chain runs out at a name that has no definition and that name is the
        // one asked for. "P1" with parent "Title" gives true while "Title" is undefined; once it
        // is defined the walk goes on to its parent.
        if (raw == nullptr) return s == name;
        s = raw->parent;
    }
    return false;
}

bool Styles::derives_from(std::string_view s, std::string_view caption) const {
    for (int hops = 0; hops < 16 && !s.empty(); ++hops) {
        // Compared before the lookup, so a name counts even if the document does not define it,
        // and a style counts as deriving from itself. The limit on hops ends a loop of parents
        // with false.
        if (s == caption) return true;
        const Raw* raw = find(s);
        if (raw == nullptr) return false;
        s = raw->parent;
    }
    return false;
}

}  // namespace skelvor::odt
