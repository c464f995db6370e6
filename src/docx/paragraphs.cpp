#include "docx/reader_state.h"

namespace skelvor::docx {

// ---- text ------------------------------------------------------------------------

namespace {

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void State::flush_text() {
    if (run_text.empty()) return;
    // A table of contents keeps its title, for LaTeX's.
    if (contents_depth > 0 && mute_depth == 0 && !paragraphs.empty() &&
        styles.derives_from(paragraphs.back().style, "toc heading") && contents_title.size() < 1024)
        contents_title += run_text;
    if (mute_depth == 0 && instruction_fields == 0) {
        if (held_frame) release_held_frame();
        if (!runs.empty() && runs.back().undecided) settle_run(!is_blank_char(run_text.front()));
        w->text(run_text);
        text_ends_word = !is_blank_char(run_text.back());
    }
    run_text.clear();
}

// A run whose highlight alone differs from the span before it, inside a
// word: LaTeX would part the word between two groups (an italic
// correction, a box's edge), so the run goes on in the span before and
// takes its highlight. At a blank it begins its own span.
void State::settle_run(bool goes_on) {
    Run& r = runs.back();
    r.undecided = false;
    if (goes_on && !lingering_span.empty()) {
        r.bits = lingering_span;
        lingering_span = {};
        r.span = true;
        return;
    }
    close_lingering_span();
    r.span = true;
    w->begin_span(r.look);
}

void State::character_data(std::string_view text) {
    if (math_depth > 0) {
        math->text(text);
        return;
    }
    if (instruction_depth > 0 && !fields.empty() && fields.back().instruction.size() < 4096) {
        fields.back().instruction.append(text);
    }
    if (text_depth > 0 && mute_depth == 0) run_text.append(text);
}

// ---- paragraphs, runs, cells -----------------------------------------------------

void State::close_lists() {
    // A picture waiting for its caption in the last item ends with it.
    if (!stories.back().lists.empty() && stories.size() == 1) release_held_frame();
    Story& story = stories.back();
    while (!story.lists.empty()) {
        w->end_list();
        story.lists.pop_back();
    }
}

// Ends the paragraph left open for the next one, when what follows
// cannot continue it.
void State::end_joined() {
    Story& story = stories.back();
    if (!story.joined) return;
    story.joined = false;
    w->end_paragraph();
}

void State::set_lists(int level, ListKind kind, int num_id) {
    Story& story = stories.back();
    level = std::clamp(level, 0, 8);
    const long key = numbering.counter_key(num_id);
    while (!story.lists.empty() && story.lists.back().level > level) {
        w->end_list();
        story.lists.pop_back();
    }
    if (!story.lists.empty() && story.lists.back().level == level &&
        (story.lists.back().kind != kind || story.lists.back().key != key)) {
        w->end_list();
        story.lists.pop_back();
    }
    auto& next = counters[key];
    while (story.lists.empty() || story.lists.back().level < level) {
        const int at = story.lists.empty() ? 0 : story.lists.back().level + 1;
        const int shown = at < level ? at : level;
        // Levels skipped over take the kind of the level asked for.
        ListLabel label = numbering.label(num_id, shown);
        if (next[static_cast<std::size_t>(shown)]) label.start = *next[static_cast<std::size_t>(shown)];
        w->begin_list(kind, std::move(label));
        story.lists.push_back({shown, kind, key});
        if (at >= level) break;
    }
    count_item(num_id, level);
}

int State::count_item(int num_id, int level) {
    level = std::clamp(level, 0, 8);
    auto& next = counters[numbering.counter_key(num_id)];
    auto& count = next[static_cast<std::size_t>(level)];
    const int shown = count ? *count : numbering.label(num_id, level).start;
    count = shown + 1;
    // Levels below it start over.
    for (int below = level + 1; below < 9; ++below) {
        if (numbering.restarts(num_id, below, level)) next[static_cast<std::size_t>(below)].reset();
    }
    return shown;
}

void State::release_held_frame() {
    if (!held_frame) return;
    held_frame = false;
    w->end_frame();
    end_held_paragraph();
}

void State::end_held_paragraph() {
    if (!held_paragraph) return;
    const bool list = held_paragraph->list;
    held_paragraph.reset();
    w->end_paragraph();
    if (list) w->end_item();
}

void State::open_paragraph() {
    Paragraph& p = paragraphs.back();
    p.opened = true;
    const int level = styles.heading_level(p.style);
    const bool caption = styles.derives_from(p.style, "caption");
    if (held_frame && held_paragraph && caption && paragraphs.size() == 1 && stories.size() == 1) {
        // The caption of the picture above: read inside its frame.
        held_frame = false;
        p.frame_caption = true;
        ParagraphStyle look;
        look.whole_caption = true;
        if (const Style* style = styles.resolved(p.style)) look.text.on = style->run.bits();
        w->begin_paragraph(look);
        return;
    }
    release_held_frame();
    p.caption = caption;
    p.after_caption = caption_closed && paragraphs.size() == 1 && stories.size() == 1;
    caption_closed = false;
    if (level > 0) {
        end_joined();
        p.heading = true;
        close_lists();
        const Style* style = styles.resolved(p.style);
        // Numbered as its numbering (its own or its style's) says; a
        // heading without one shows no number.
        NumberingRef ref = p.numbering;
        if (style != nullptr && ref.num_id < 0) ref = style->numbering;
        if (style != nullptr && ref.level < 0) ref.level = style->numbering.level;
        const int ilvl = ref.level >= 0 ? ref.level : level - 1;
        HeadingNumber number;
        if (ref.num_id > 0 && numbering.format(ref.num_id, ilvl) == LevelFormat::number) {
            number.label = numbering.label(ref.num_id, ilvl);
            number.number = count_item(ref.num_id, ilvl);
        }
        TextStyle look;
        if (style != nullptr) {
            look.on = style->run.bits();
            // A size the style sets over body text's stays inside the command.
            const double ratio = styles.size_ratio(style->run);
            if (ratio >= kLargerText) look.size = ratio;
        }
        // A heading starts a page where it or its style breaks one.
        const bool breaks = p.props.page_break_before >= 0
                                ? p.props.page_break_before > 0
                                : style != nullptr && style->paragraph_props.page_break_before > 0;
        if (breaks) w->page_break();
        w->begin_heading(level, look, number);
        return;
    }
    ParagraphStyle look;
    look.table_caption = caption;
    look.figure_caption = caption;
    // A caption typed without a number field keeps its label and number.
    look.whole_caption = caption;
    // Blanks in Word's text are the document's own.
    look.literal_blanks = true;
    ParagraphProps props = p.props;
    if (const Style* style = styles.resolved(p.style)) {
        if (p.numbering.num_id < 0) p.numbering.num_id = style->numbering.num_id;
        if (p.numbering.level < 0) p.numbering.level = style->numbering.level;
        look.text.on = style->run.bits() & ~(STYLE_UNDERLINE | STYLE_SUPERSCRIPT | STYLE_SUBSCRIPT);
        look.text.off = style->run.off_bits();
        look.code = style->run.monospace > 0 || code_style(p.style);
        props.over(style->paragraph_props);
        look.size = size_ratio(style->run, p.style);
        look.text.language = style->run.language;
    }
    // The formatting the table's style gives a cell's text, where the
    // paragraph's style does not say otherwise.
    if (!cells.empty() && cells.back().opened && !replaying) {
        look.text.on |= cells.back().bits & ~look.text.off;
    }
    look.text.off = 0;
    if (!caption) {
        look.align = props.shown_align();
        look.page_break_before = props.page_break_before > 0;
        look.shading = props.shading;
        look.framed = props.framed > 0;
    }
    std::optional<LevelFormat> format;
    if (p.numbering.num_id > 0) format = numbering.format(p.numbering.num_id, std::max(p.numbering.level, 0));
    if (!format && !caption && stories.back().joined && paragraphs.size() == 1) {
        stories.back().joined = false;  // goes on with the paragraph left open
        return;
    }
    end_joined();
    if (format) {
        p.list = true;
        set_lists(std::max(p.numbering.level, 0),
                  *format == LevelFormat::bullet ? ListKind::itemize : ListKind::enumerate, p.numbering.num_id);
        w->begin_item(false);
    } else {
        close_lists();
    }
    w->begin_paragraph(look);
}

// Paragraph styles that set code, by name or by the style they derive from.
bool State::code_style(std::string_view style) {
    static constexpr std::string_view kNames[] = {"source code", "html preformatted", "preformatted text",
                                                  "code",        "macro text",        "plain text"};
    for (std::string_view name : kNames) {
        if (styles.derives_from(style, name)) return true;
    }
    return false;
}

// The size over body text; the Title and Subtitle styles are larger in
// any case.
double State::size_ratio(const RunProps& run, std::string_view style) {
    const double ratio = styles.size_ratio(run);
    if (ratio < 1.15 && styles.derives_from(style, "title")) return kTitleSize;
    if (ratio < 1.15 && styles.derives_from(style, "subtitle")) return kSubtitleSize;
    return ratio;
}

void State::close_paragraph(const Paragraph& p) {
    if (paragraphs.empty() && stories.size() == 1) caption_closed = p.caption;
    if (p.heading) {
        w->end_heading();
        return;
    }
    if (p.frame_caption) {
        w->end_paragraph();
        w->end_frame();
        end_held_paragraph();
        return;
    }
    if (held_frame) {
        held_paragraph = p;  // stays open with its picture, for a caption
        return;
    }
    if (p.joins_next && !p.list && !p.caption && paragraphs.empty()) {
        stories.back().joined = true;
        return;
    }
    w->end_paragraph();
    if (p.list) w->end_item();
}

namespace {

// Whether two language tags name one language ("en-US", "en-GB"); a tag
// not said is the language around it.
bool same_language(std::string_view tag, std::string_view around) {
    if (tag.empty()) return true;
    const auto primary = [](std::string_view t) { return t.substr(0, t.find_first_of("-_")); };
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::string_view a = primary(tag);
    const std::string_view b = primary(around);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// The language of a paragraph's text: its style's, else the document's.
std::string_view State::paragraph_language(Paragraph& p) {
    if (!p.run_style_known) {
        p.run_style = styles.resolved(p.style);
        p.run_style_known = true;
    }
    if (p.run_style != nullptr && !p.run_style->run.language.empty()) return p.run_style->run.language;
    return styles.default_language();
}

void State::open_run() {
    Run& r = runs.back();
    r.opened = true;
    RunProps props = r.props;
    if (const Style* style = styles.resolved(r.style)) props.over(style->run);
    // Hidden as the run says, else as its paragraph's style says.
    std::int8_t hidden = props.hidden;
    if (!paragraphs.empty()) {
        Paragraph& p = paragraphs.back();
        if (!p.run_style_known) {
            p.run_style = styles.resolved(p.style);
            p.run_style_known = true;
        }
        if (p.run_style != nullptr && hidden < 0) hidden = p.run_style->run.hidden;
        // The size the table's style gives the cell's text, where the
        // paragraph's style gives none.
        if (props.size == 0 && !cells.empty() && cells.back().opened && !replaying &&
            (p.run_style == nullptr || p.run_style->run.size == 0))
            props.size = cells.back().size;
        if (p.run_style != nullptr && p.late_style && !p.heading) props.over(p.run_style->run);
    }
    if (hidden > 0) {
        r.hidden = true;
        ++mute_depth;
        return;
    }
    // The paragraph's own formatting is the writer's; a run adds to it or
    // switches some of it off.
    // A size well above or below body text's is the run's own too (runs
    // formatted alike share a group only at the same such size).
    const double ratio = styles.size_ratio(props);
    const bool sized = size_apart(ratio);
    TextStyle style{props.bits(), props.off_bits(), sized ? ratio : 0, props.color, props.background};
    // A run in its paragraph's language says none: runs differ in language
    // only where the text changes language.
    if (!paragraphs.empty() && !same_language(props.language, paragraph_language(paragraphs.back()))) {
        style.language = props.language;
    }
    const auto scaled = static_cast<std::uint64_t>(std::lround(ratio * 1000));
    const RunLook bits{static_cast<std::uint64_t>(style.on) | (static_cast<std::uint64_t>(style.off) << 16) |
                           (sized ? scaled << 32 : 0),
                       style.color, style.background, style.language};
    // Runs formatted alike share one group: Word splits words into runs
    // for its own reasons (spelling marks, revisions).
    if (bits == lingering_span && !bits.empty()) {
        lingering_span = {};
        r.span = true;
        r.bits = bits;
        return;
    }
    if (text_ends_word && !lingering_span.empty() && bits.bits == lingering_span.bits &&
        bits.color == lingering_span.color && !bits.empty()) {
        r.undecided = true;
        r.bits = bits;
        r.look = style;
        return;
    }
    close_lingering_span();
    if (!bits.empty()) {
        if (held_frame) release_held_frame();
        r.span = true;
        r.bits = bits;
        w->begin_span(style);
    }
}

namespace {

Line line_of(std::int8_t said) { return said < 0 ? Line::unsaid : said > 0 ? Line::drawn : Line::none; }

}  // namespace

// The table's own lines, from its style and its own borders, the latter
// winning; given before its first row.
void State::begin_row() {
    Table& t = tables.back();
    ++t.row;
    t.column = 0;
    t.before = t.after = t.cnf = 0;
    t.row_deleted = false;
    t.before_width = t.after_width = {};
    if (t.row > 0) return;
    Borders b = t.borders;
    if (const Style* style = styles.resolved(t.style)) b.over(style->table_borders);
    w->table_lines({b.top > 0, b.bottom > 0, b.left > 0, b.right > 0, b.inside_h > 0, b.inside_v > 0});
}

// Grid columns a row leaves out before its first cell or after its last:
// an empty cell over them that draws no line of its own.
// `before`: the cell stands before the row's first, whose edge it leaves
// to that cell.
void State::blank_cell(int span, bool before) {
    w->begin_cell(
        span, false,
        {Line::none, Line::none, before ? Line::none : Line::unsaid, before ? Line::unsaid : Line::none, false});
    w->end_cell();
}

// The columns' widths from the first row's cells, for a table whose grid
// gives none: all lengths or all shares, one for each column.
void State::send_widths() {
    Table& t = tables.back();
    if (t.widths_sent) return;
    t.widths_sent = true;
    if (t.row_widths.empty()) return;
    const bool share = t.row_widths.front().relative;
    for (const ColumnWidth& c : t.row_widths) {
        if (!(c.value > 0) || c.relative != share) return;
    }
    for (const ColumnWidth& c : t.row_widths) w->table_column({c.value, c.relative || t.full_width});
}

void State::end_row() {
    if (!tables.empty()) {
        Table& t = tables.back();
        if (t.after > 0 && t.column > 0) {
            blank_cell(t.after, false);
            if (t.row == 0)
                t.row_widths.insert(t.row_widths.end(), static_cast<std::size_t>(t.after),
                                    {t.after_width.value / t.after, t.after_width.relative});
        }
        if (t.row == 0) send_widths();
    }
    w->end_row();
}

void State::open_cell() {
    Cell& c = cells.back();
    c.opened = true;
    CellLines lines;
    if (!tables.empty()) {
        Table& t = tables.back();
        if (t.column == 0 && t.before > 0) {
            blank_cell(t.before, true);
            t.column = t.before;
            if (t.row == 0)
                t.row_widths.assign(static_cast<std::size_t>(t.before),
                                    {t.before_width.value / t.before, t.before_width.relative});
        }
        if (t.row == 0 && !t.widths_sent) {
            t.row_widths.insert(t.row_widths.end(), static_cast<std::size_t>(c.span), {c.width / c.span, c.share});
        }
        // The parts of the table's style the cell stands in, as w:tblLook
        // turns them on (and w:cnfStyle, for the last row, which the
        // reader cannot see coming): its own borders win over theirs, and
        // its runs' and paragraph's formatting over their text's.
        const Style* style = styles.resolved(t.style);
        Borders borders = c.borders;
        std::uint32_t shading = c.shading;
        if (style != nullptr) {
            const int cnf = c.cnf | t.cnf;
            const bool first_row = (t.look & kLookFirstRow) != 0 && t.row == 0;
            const bool last_row = (t.look & kLookLastRow) != 0 && t.row > 0 && (cnf & kCnfLastRow) != 0;
            const bool first_col = (t.look & kLookFirstColumn) != 0 && t.column == 0;
            const bool last_col = (t.look & kLookLastColumn) != 0 && t.grid > 0 && t.column + c.span >= t.grid;
            const int band_row = t.row - ((t.look & kLookFirstRow) != 0 ? 1 : 0);
            const int band_column = t.column - ((t.look & kLookFirstColumn) != 0 ? 1 : 0);
            const bool row_part = first_row || last_row;
            std::array<bool, kTableParts> on{};
            on[kBand1Vert] = (t.look & kLookNoColumnBands) == 0 && band_column >= 0 && band_column % 2 == 0;
            on[kBand2Vert] = (t.look & kLookNoColumnBands) == 0 && band_column >= 0 && band_column % 2 == 1;
            on[kBand1Horz] = (t.look & kLookNoRowBands) == 0 && !row_part && band_row % 2 == 0;
            on[kBand2Horz] = (t.look & kLookNoRowBands) == 0 && !row_part && band_row % 2 == 1;
            on[kFirstCol] = first_col;
            on[kLastCol] = last_col;
            on[kFirstRow] = first_row;
            on[kLastRow] = last_row;
            on[kNwCell] = first_row && first_col;
            on[kNeCell] = first_row && last_col;
            on[kSwCell] = last_row && first_col;
            on[kSeCell] = last_row && last_col;
            RunProps run;
            for (int part = kTableParts - 1; part >= 0; --part) {
                if (!on[static_cast<std::size_t>(part)]) continue;
                run.over(style->parts[static_cast<std::size_t>(part)].run);
                borders.over(style->parts[static_cast<std::size_t>(part)].cell);
                if (shading == 0) shading = style->parts[static_cast<std::size_t>(part)].shading;
            }
            if (shading == 0) shading = style->table_shading;
            run.over(style->run);
            c.bits = run.bits() & (STYLE_BOLD | STYLE_ITALIC | STYLE_SMALL_CAPS);
            c.off = run.off_bits();
            c.size = run.size;
        }
        if (shading == 0) shading = t.shading;
        lines = {line_of(borders.top),  line_of(borders.bottom),
                 line_of(borders.left), line_of(borders.right),
                 c.continued,           shading};
        t.column += c.span;
    }
    w->begin_cell(c.span, false, lines);
    stories.emplace_back();
    if (c.continued) ++mute_depth;
}

// Opens what waits for its first child that is not a property element.
void State::open_pending() {
    if (!cells.empty() && !cells.back().opened && !open.empty()) open_cell();
    if (!paragraphs.empty() && !paragraphs.back().opened) {
        // An index's entries: the paragraph opens only when text after the
        // index is written.
        if (index_results > 0) {
            paragraphs.back().index_entry = true;
            return;
        }
        open_paragraph();
    }
    if (!runs.empty() && !runs.back().opened && (paragraphs.empty() || paragraphs.back().opened)) open_run();
}

}  // namespace skelvor::docx
