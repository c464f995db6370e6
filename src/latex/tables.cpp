// Tables: cells are gathered until the table ends, since the column list
// of the tabular comes first; the float waits for the caption below it.
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "latex/state.h"

namespace skelvor {
namespace {

constexpr int kMaxSpan = 1000;

std::string_view cell_text(const TableState& t, std::size_t cell) {
    std::size_t begin = cell == 0 ? 0 : t.cell_end[cell - 1];
    return std::string_view(t.text).substr(begin, t.cell_end[cell] - begin);
}

std::size_t row_end(const TableState& t, std::size_t row) {
    return row + 1 < t.row_start.size() ? t.row_start[row + 1] : t.cell_end.size();
}

int column_count(const TableState& t) {
    int columns = 0;
    for (std::size_t r = 0; r < t.row_start.size(); ++r) {
        int n = 0;
        for (std::size_t c = t.row_start[r]; c < row_end(t, r); ++c) n += t.spans[c];
        columns = std::max(columns, n);
    }
    return columns;
}

// Text width of the report class, in millimetres: wider tables are scaled
// down to it, or their words would run off the page.
constexpr int kLineWidthMm = 120;
// Estimated lines of a page: a taller table is set as several tabulars
// outside a float, since a float never breaks across pages.
constexpr int kPageLines = 36;
// Blank LaTeX sets on either side of a p column's text (2 \tabcolsep), and
// the same for a table set with narrow padding (\tabcolsep 0.5 mm).
constexpr double kCellPaddingMm = 4.2;
constexpr double kTightPaddingMm = 1;
// A column narrower than this after scaling holds a letter or two a line:
// a table with so many columns is set with narrow padding, and when even
// that leaves too little it keeps the widths' proportions and is scaled
// down as a whole.
constexpr double kNarrowestMm = 8;
constexpr std::size_t kMostColumns = 1000;

// The widths of a table's columns, in millimetres.
struct Layout {
    std::vector<double> widths;
    double padding = kCellPaddingMm;  // beside each column's text
    bool tight = false;               // set with narrow padding
    bool wide = false;                // set in a box scaled to the line width
};

// Whether the document gives a width to each of the first `n` columns, all
// lengths or all shares.
bool widths_given(const State& s, const TableState& t, std::size_t n) {
    if (s.settings.column_width_given || n == 0 || t.columns.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!(t.columns[i].value > 0) || t.columns[i].relative != t.columns[0].relative) return false;
    }
    return true;
}

// Columns no cell begins or ends at are joined to the one before them: a
// grid finer than its cells (a cell over 20 narrow columns) would else get
// a column, and its padding, for each.
void join_unused_columns(const State& s, TableState& t) {
    const auto n = static_cast<std::size_t>(column_count(t));
    if (n < 2 || !widths_given(s, t, n)) return;
    std::vector<char> used(n + 1, 0);
    used[0] = used[n] = 1;
    for (std::size_t r = 0; r < t.row_start.size(); ++r) {
        std::size_t at = 0;
        for (std::size_t c = t.row_start[r]; c < row_end(t, r); ++c) {
            at += static_cast<std::size_t>(t.spans[c]);
            used[at] = 1;
        }
    }
    if (std::count(used.begin(), used.end(), 1) == static_cast<std::ptrdiff_t>(n + 1)) return;
    std::vector<int> index(n + 1, 0);  // of each used boundary among them
    std::vector<ColumnWidth> columns;
    int k = 0;
    for (std::size_t b = 0; b <= n; ++b) {
        if (!used[b]) continue;
        index[b] = k++;
        if (b < n) columns.push_back({0, t.columns[0].relative});
    }
    for (std::size_t i = 0, j = 0; i < n; ++i) {
        if (i > 0 && used[i]) ++j;
        columns[j].value += t.columns[i].value;
    }
    for (std::size_t r = 0; r < t.row_start.size(); ++r) {
        std::size_t at = 0;
        for (std::size_t c = t.row_start[r]; c < row_end(t, r); ++c) {
            const std::size_t next = at + static_cast<std::size_t>(t.spans[c]);
            t.spans[c] = index[next] - index[at];
            at = next;
        }
    }
    t.columns = std::move(columns);
}

Layout layout_of(const State& s, const TableState& t, int columns, double line_width = kLineWidthMm) {
    Layout layout;
    const auto n = static_cast<std::size_t>(columns);
    if (n == 0) return layout;
    if (s.settings.column_width_given) {
        layout.widths.assign(n, s.settings.column_width);
        layout.wide = columns * s.settings.column_width > line_width;
        return layout;
    }
    // The document's widths, else tablecolwidth for each column; scaled to
    // the line: shares always, lengths only when wider than it.
    const bool given = widths_given(s, t, n);
    const bool relative = given && t.columns[0].relative;
    std::vector<double> values(n, s.settings.column_width);
    if (given) {
        for (std::size_t i = 0; i < n; ++i) values[i] = t.columns[i].value;
    }
    double sum = 0;
    for (double v : values) sum += v;
    if (!(sum > 0)) {
        layout.widths.assign(n, 0);
        return layout;
    }
    for (double padding : {kCellPaddingMm, kTightPaddingMm}) {
        const double available = line_width - static_cast<double>(columns) * padding;
        if (available < static_cast<double>(columns) * kNarrowestMm) continue;
        const double scale = relative ? available / sum : std::min(available / sum, 1.0);
        for (double v : values) layout.widths.push_back(v * scale);
        layout.padding = padding;
        layout.tight = padding != kCellPaddingMm;
        return layout;
    }
    // Too many columns for the line: their widths (shares as tablecolwidth
    // each on average) in a box scaled down to it.
    const double scale = relative ? static_cast<double>(columns) * s.settings.column_width / sum : 1.0;
    for (double v : values) layout.widths.push_back(v * scale);
    layout.wide = true;
    return layout;
}

// Width of `span` columns from `column` on, with the padding between them.
double span_width(const Layout& layout, int column, int span) {
    double width = 0;
    const auto n = static_cast<int>(layout.widths.size());
    for (int i = column; i < column + span && i < n; ++i) width += layout.widths[static_cast<std::size_t>(i)];
    if (span > 1) width += (span - 1) * layout.padding;
    return width;
}

// The width of the cell a table being ended stands in, as the table
// around it lays its columns out on the line; the line's width outside a
// table.
double width_around(const State& s) {
    if (s.tables.empty() || s.cells.empty()) return kLineWidthMm;
    const TableState& outer = s.tables.back();
    const std::size_t row = outer.row_start.empty() ? 0 : outer.row_start.back();
    int column = 0;
    for (std::size_t c = row; c < outer.cell_end.size(); ++c) column += outer.spans[c];
    const int span = s.cells.back().span;
    const int columns = std::max({column_count(outer), column + span, static_cast<int>(outer.columns.size())});
    const Layout layout = layout_of(s, outer, columns);
    const double width = span_width(layout, column, span);
    return width > 0 && !layout.wide ? width : kLineWidthMm;
}

std::string millimetres(double mm) {
    char text[32];
    // to_chars writes what printf's "%.1f" would, without reading a format.
    const auto [end, error] = std::to_chars(text, text + sizeof text - 1, mm, std::chars_format::fixed, 1);
    std::string_view v;
    if (error == std::errc()) {
        v = std::string_view(text, static_cast<std::size_t>(end - text));
    } else {
        std::snprintf(text, sizeof text, "%.1f", mm);  // longer than the buffer: printf cuts it
        v = text;
    }
    if (v.ends_with(".0")) v.remove_suffix(2);
    return std::string(v) + "mm";
}

// Rough number of lines a row takes: its longest cell's text over the
// characters that fit its column.
int row_lines(const TableState& t, std::size_t row, const Layout& layout) {
    int lines = 1;
    int column = 0;
    for (std::size_t c = t.row_start[row]; c < row_end(t, row); ++c) {
        std::string_view text = cell_text(t, c);
        int per_line = std::max(4, static_cast<int>(span_width(layout, column, t.spans[c]) * 4 / 9));
        column += t.spans[c];
        int n = static_cast<int>(std::min<std::size_t>(text.size() / static_cast<std::size_t>(per_line), 1 << 20)) + 1;
        n += static_cast<int>(std::min<std::ptrdiff_t>(std::count(text.begin(), text.end(), '\n'), 1 << 20));
        lines = std::max(lines, n);
    }
    return lines;
}

// ---- lines -------------------------------------------------------------------

// Two cells' word on the line between them: drawn where either draws it,
// none where either says none, else the table's own.
bool line_between(Line a, Line b, bool own) {
    if (a == Line::drawn || b == Line::drawn) return true;
    if (a == Line::none || b == Line::none) return false;
    return own;
}

// Whether row `row` draws a line at column boundary `b` (0: the left edge):
// the cell left of it along its right edge, or the one right of it along
// its left edge. `boundary` tells whether a cell of the row meets it.
bool vertical_line(const TableState& t, std::size_t row, int b, bool* boundary = nullptr) {
    int at = 0;
    Line left_of = Line::unsaid;
    Line right_of = Line::unsaid;
    bool meets = false;
    bool last = false;  // the row's last cell ends there
    for (std::size_t c = t.row_start[row]; c < row_end(t, row) && at <= b; ++c) {
        const int next = at + t.spans[c];
        if (at == b) {
            meets = true;
            right_of = t.lines[c].left;
        }
        if (next == b) {
            meets = true;
            left_of = t.lines[c].right;
            last = c + 1 == row_end(t, row);
        }
        at = next;
    }
    if (boundary != nullptr) *boundary = meets;
    if (!meets) return false;
    const TableLines& own = t.own_lines;
    return line_between(left_of, right_of, b == 0 ? own.left : last ? own.right : own.inside_columns);
}

// The bars of the column list: at each boundary where most rows that meet
// it draw a line. Cells that differ say so in a \multicolumn of their own.
std::vector<char> column_bars(const TableState& t, int columns) {
    std::vector<char> bars(static_cast<std::size_t>(columns) + 1, 0);
    for (int b = 0; b <= columns; ++b) {
        int meeting = 0;
        int drawing = 0;
        for (std::size_t r = 0; r < t.row_start.size(); ++r) {
            bool meets = false;
            if (vertical_line(t, r, b, &meets)) ++drawing;
            if (meets) ++meeting;
        }
        bars[static_cast<std::size_t>(b)] = drawing * 2 > meeting ? 1 : 0;
    }
    return bars;
}

// The rule above row `row` (row count: below the last): \hline where it
// runs the table's width, else \cline for each stretch; empty for none.
std::string rule_above(const TableState& t, std::size_t row, int columns) {
    const auto n = static_cast<std::size_t>(columns);
    // What stands at each column: one record each, allocated once.
    struct Edge {
        Line above = Line::unsaid;
        Line below = Line::unsaid;
        bool joined = false;
        bool met = false;  // a cell stands above or below
        bool drawn = false;
    };
    std::vector<Edge> edges(n);
    auto mark = [&](std::size_t r, bool under) {
        std::size_t at = 0;
        for (std::size_t c = t.row_start[r]; c < row_end(t, r) && at < n; ++c) {
            const std::size_t end = std::min(n, at + static_cast<std::size_t>(t.spans[c]));
            for (std::size_t k = at; k < end; ++k) {
                edges[k].met = true;
                if (under) {
                    edges[k].above = t.lines[c].bottom;
                } else {
                    edges[k].below = t.lines[c].top;
                    edges[k].joined = t.lines[c].joins_above;
                }
            }
            at = end;
        }
    };
    if (row > 0) mark(row - 1, true);
    if (row < t.row_start.size()) mark(row, false);
    const TableLines& own = t.own_lines;
    const bool own_line = row == 0 ? own.top : row == t.row_start.size() ? own.bottom : own.inside_rows;
    for (Edge& e : edges) e.drawn = e.met && !e.joined && line_between(e.above, e.below, own_line);
    if (std::all_of(edges.begin(), edges.end(), [](const Edge& e) { return e.drawn; })) return "\\hline";
    std::string rule;
    for (std::size_t i = 0; i < n;) {
        if (!edges[i].drawn) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && edges[j].drawn) ++j;
        rule += "\\cline{" + std::to_string(i + 1) + "-" + std::to_string(j) + "}";
        i = j;
    }
    return rule;
}

void write_rule(State& s, const TableState& t, std::size_t row, int columns) {
    const std::string rule = rule_above(t, row, columns);
    if (rule.empty()) return;
    emit(s, rule);
    line_end(s);
}

// The first line of a tabular, after `open`.
void write_tabular_head(State& s, const Layout& layout, const std::vector<char>& bars, const char* open) {
    std::string latex = open;
    latex += "  \\begin{tabular}{";
    for (std::size_t i = 0; i < layout.widths.size(); ++i) {
        if (bars[i]) latex += '|';
        latex += "p{" + millimetres(layout.widths[i]) + "}";
    }
    if (bars.back()) latex += '|';
    latex += '}';
    emit(s, latex);
    line_end(s);
}

void write_row(State& s, const TableState& t, std::size_t row, const Layout& layout, const std::vector<char>& bars) {
    std::string& latex = dest(s);
    const auto columns = static_cast<int>(layout.widths.size());
    bool first = row == 0;
    int at = 0;  // the column the cell begins in
    for (std::size_t c = t.row_start[row]; c < row_end(t, row); ++c) {
        const int span = t.spans[c];
        std::string bold = first && t.header ? "\\bfseries " : "";
        if (t.lines[c].shading != 0) {
            // The cell's colour behind its text, as the document draws it.
            s.needs.xcolor = true;
            s.needs.cell_colors = true;
            bold.insert(0, "\\cellcolor" + color_model(t.lines[c].shading) + (bold.empty() ? " " : ""));
        }
        const bool left = at == 0 && vertical_line(t, row, 0);
        const bool right = vertical_line(t, row, at + span);
        const bool own = span > 1 || (at == 0 && left != (bars[0] != 0)) ||
                         right != (bars[static_cast<std::size_t>(std::min(at + span, columns))] != 0);
        if (own) {
            latex += "\\multicolumn{";
            latex += std::to_string(span);
            latex += left ? "}{|p{" : "}{p{";
            latex += millimetres(span_width(layout, at, span));
            latex += right ? "}|}{" : "}}{";
            latex += bold;
            latex += cell_text(t, c);
            latex += '}';
        } else {
            latex += bold;
            latex += cell_text(t, c);
        }
        at += span;
        if (c + 1 < row_end(t, row)) latex += " & ";
    }
    latex += " \\\\";
    line_end(s);
    write_rule(s, t, row + 1, columns);
}

bool draws_lines(const TableState& t) {
    const int columns = column_count(t);
    for (std::size_t r = 0; r <= t.row_start.size(); ++r) {
        if (!rule_above(t, r, columns).empty()) return true;
    }
    for (std::size_t r = 0; r < t.row_start.size(); ++r) {
        for (int b = 0; b <= columns; ++b) {
            if (vertical_line(t, r, b)) return true;
        }
    }
    return false;
}

// The cells one after another, a blank between them.
void write_cells_as_text(State& s, const TableState& t) {
    std::size_t start = 0;
    for (std::size_t end : t.cell_end) {
        std::string_view cell(t.text.data() + start, end - start);
        start = end;
        if (is_blank(cell)) continue;
        emit(s, " ");
        emit_held(s, cell, t.holds);
    }
}

// The cells as paragraphs of running text: a table of one column that
// lays out its content rather than tabulates it.
void write_cells_as_paragraphs(State& s, const TableState& t) {
    std::size_t start = 0;
    for (std::size_t end : t.cell_end) {
        std::string_view cell(t.text.data() + start, end - start);
        start = end;
        if (is_blank(cell)) continue;
        emit_held(s, cell, t.holds);
        paragraph_break(s);
    }
}

// Writes the tabular row by row, cut into pieces of about a page when
// `pieces` is set; a line between two pieces is drawn below the first and
// above the second.
void write_tabular(State& s, const TableState& t, const Layout& layout, bool pieces) {
    if (layout.widths.empty()) return;  // "\\begin{tabular}{}" does not compile
    const int columns = static_cast<int>(layout.widths.size());
    const std::vector<char> bars = column_bars(t, columns);
    // The end of the comment is part of the line: it stays where a line end
    // would be a blank.
    const char* open = layout.wide    ? "  \\resizebox{\\linewidth}{!}{%\n"
                       : layout.tight ? "  {\\setlength{\\tabcolsep}{0.5mm}%\n"
                                      : "";
    const char* close = layout.wide || layout.tight ? "  }" : "";
    write_tabular_head(s, layout, bars, open);
    s.out->mark(HOLDS_ENVIRONMENT | t.holds);
    write_rule(s, t, 0, columns);
    int lines = 0;
    for (std::size_t r = 0; r < t.row_start.size(); ++r) {
        int n = pieces ? row_lines(t, r, layout) : 0;
        if (pieces && lines > 0 && lines + n > kPageLines) {
            emit(s, "  \\end{tabular}");
            line_end(s);
            if (*close != '\0') {
                emit(s, close);
                line_end(s);
            }
            emit(s, "\\par");
            s.out->mark(HOLDS_PARAGRAPH_END);
            line_end(s);
            write_tabular_head(s, layout, bars, open);
            write_rule(s, t, r, columns);
            lines = 0;
        }
        lines += n;
        write_row(s, t, r, layout, bars);
        s.out->write({});  // lets a long table go to the file as it is written
    }
    emit(s, "  \\end{tabular}");
    line_end(s);
    if (*close != '\0') {
        emit(s, close);
        line_end(s);
    }
}

bool taller_than_a_page(const TableState& t, const Layout& layout) {
    int lines = 0;
    for (std::size_t r = 0; r < t.row_start.size() && lines <= kPageLines; ++r) lines += row_lines(t, r, layout);
    return lines > kPageLines;
}

// Whether one of its rows is surely taller than a page: a row never
// breaks. Twice a page, as the estimate counts the markup of the tables
// in its cells as text.
bool row_taller_than_a_page(const TableState& t, const Layout& layout) {
    for (std::size_t r = 0; r < t.row_start.size(); ++r) {
        if (row_lines(t, r, layout) > 2 * kPageLines) return true;
    }
    return false;
}

}  // namespace

// The texts of the notes whose marks stand before them (in the table's
// cells, in an underlined span), numbered as their marks were.
void write_marked_notes(State& s, MarkedNotes& notes, bool in_line) {
    if (notes.texts.empty()) return;
    // A note's line ends part its paragraphs: a group around its text
    // takes declarations.
    for (unsigned& holds : notes.holds) {
        if ((holds & HOLDS_LINE_END) != 0) holds |= HOLDS_PARAGRAPH_END;
    }
    if (in_line && notes.texts.size() == 1) {  // the counter stands at its mark
        emit(s, "\\footnotetext{");
        emit_held(s, notes.texts[0], notes.holds[0] | HOLDS_FOOTNOTE);
        emit(s, "}");
    } else {
        emit(s, "\\addtocounter{footnote}{-" + std::to_string(notes.texts.size()) + "}");
        if (!in_line) line_end(s);
        for (std::size_t i = 0; i < notes.texts.size(); ++i) {
            emit(s, "\\stepcounter{footnote}\\footnotetext{");
            emit_held(s, notes.texts[i], notes.holds[i] | HOLDS_FOOTNOTE);
            emit(s, "}");
            if (!in_line) line_end(s);
        }
    }
    notes.texts.clear();
    notes.holds.clear();
}

namespace {

void write_caption_lines(State& s, const CaptionText* caption) {
    ++s.table_count;
    // \caption{} would print the number and a colon alone: a caption of a
    // number and no words writes the number alone, as the document shows
    // it; one of blanks is no caption. A table the document gives no
    // caption prints none and takes no number: a comment marks the place
    // for the author. Outside a float, \\captionof sets the caption as
    // \\caption would.
    const std::string_view command = s.table_float_breakable ? "\\captionof{table}" : "\\caption";
    std::string line;
    bool numbered = true;
    if (caption != nullptr && !caption->latex.empty()) {
        line = caption_look_line(caption->look) + "  " + caption_command(command, caption->latex, caption->entry) +
               "\n";
    } else if (caption != nullptr && caption->numbered) {
        line = "  \\par\\vspace{\\abovecaptionskip}\\refstepcounter{table}\\tablename~\\thetable\n";
    } else {
        line = "  % TODO: No caption\n";
        numbered = false;
    }
    std::string label = numbered ? "  \\label{tab:" + std::to_string(s.table_count) + "}\n" : std::string();
    if (caption != nullptr) label += anchor_lines(s, caption->anchors, "  ");
    // A comment ends at a line end of its own, whatever form the layer
    // gives the line ends asked for.
    const auto caption_line = [&s, numbered](const std::string& latex) {
        if (numbered) {
            emit_lines(s, latex);
        } else {
            s.out->settle();
            dest(s) += latex;
            s.out->write({});
        }
    };
    if (!s.table_float_breakable) {
        if (caption != nullptr) emit_lines(s, caption->name_line);
        caption_line(line);
        emit_lines(s, label + "\\end{table}\n");
        write_marked_notes(s, s.cell_notes, false);
        return;
    }
    // A table set outside a float still gets its numbered caption.
    if (line.find("\\captionof") != std::string::npos) s.needs.capt_of = true;
    if (caption != nullptr) emit_lines(s, caption->name_line);
    caption_line(line);
    emit_lines(s, label + "\\par\\endgroup");
    s.out->mark(HOLDS_PARAGRAPH_END);
    line_end(s);
    write_marked_notes(s, s.cell_notes, false);
}

}  // namespace

void Writer::begin_table() {
    State& s = state();
    code_event(s);
    settle_formula(s, false);
    language_break(s);
    if (!s.held_caption) close_waiting_float(s);
    if (!s.frames.empty()) s.figure_caption.blocks = true;
    if (innermost_is(s, Open::cell)) {
        // A table in a cell stands below the cell's words, not beside them.
        const std::string& cell = std::as_const(*s.out).top();
        if (!is_blank(cell) && !s.out->waiting() && cell.back() != '\n') {
            emit(s, "\\endgraf ");
            s.out->mark(HOLDS_LINE_BREAK);
        }
    }
    TableState table;
    table.floating = skelvor::may_stand(s, Block::floating) && s.tables.empty();
    if (s.held_caption) {
        s.held_caption = false;
        if (table.floating) {
            table.has_caption_above = true;
            table.caption_above = std::move(s.held_caption_text);
        } else {
            emit_held(s, s.held_caption_body, s.held_caption_holds);
            paragraph_break(s);
        }
    }
    s.tables.push_back(std::move(table));
    enter(s, Open::table);
    s.out->push(LineEnds::kept, true);  // text between rows, written after the begin lines
}

void Writer::table_lines(TableLines lines) {
    State& s = state();
    if (!s.tables.empty()) s.tables.back().own_lines = lines;
}

void Writer::table_column(ColumnWidth width) {
    State& s = state();
    if (s.tables.empty() || s.tables.back().columns.size() >= kMostColumns) return;
    s.tables.back().columns.push_back(width);
}

void Writer::begin_row() {
    State& s = state();
    release_held_caption(s);
    if (s.tables.empty()) return;
    TableState& table = s.tables.back();
    table.row_start.push_back(table.cell_end.size());
}

void Writer::end_row() {
    State& s = state();
    before_end(s);
    // A row without cells (a tracked change deleted them) is no row.
    if (!s.tables.empty() && !s.tables.back().row_start.empty() &&
        s.tables.back().row_start.back() == s.tables.back().cell_end.size())
        s.tables.back().row_start.pop_back();
}

void Writer::begin_cell(int columns_spanned, bool covered, CellLines lines) {
    State& s = state();
    release_held_caption(s);
    s.cells.push_back({std::clamp(columns_spanned, 1, kMaxSpan), covered, lines});
    enter(s, Open::cell);
    s.out->push();
    s.line_started = false;
    // The first row is set bold (a tabular's, not the cells' text in a
    // caption): bold inside it is not set again. A table of one column
    // boxes or lays out what it holds: its first row is no heading.
    if (!s.tables.empty() && s.tables.back().columns.size() == 1) s.tables.back().header = false;
    if (!s.tables.empty() && s.tables.back().header && s.tables.back().row_start.size() <= 1 &&
        !in_caption_paragraph(s)) {
        s.cells.back().header = true;
        push_look(s, STYLE_BOLD, 0);
    }
}

void Writer::end_cell() {
    State& s = state();
    before_end(s);
    if (s.cells.empty()) return;
    const CellState cell = s.cells.back();
    if (cell.header) close_span(s);
    leave(s, Open::cell);
    s.cells.pop_back();
    unsigned holds = 0;
    Edges edges;  // left out: a cell ends in its last text
    std::string text = s.out->pop(&holds, &edges);
    trim_trailing_space(text);
    if (s.tables.empty()) {
        emit_held(s, text, holds);
    } else {
        TableState& table = s.tables.back();
        if (table.row_start.empty()) table.row_start.push_back(0);
        const bool row_has_cells = table.cell_end.size() > table.row_start.back();
        if (!cell.covered) {
            table.text += text;
            table.cell_end.push_back(table.text.size());
            table.spans.push_back(cell.span);
            table.lines.push_back(cell.lines);
            table.holds |= holds;
        } else if (row_has_cells && !is_blank(text)) {
            // A covered cell holds nothing as a rule; what it does hold
            // joins the cell that covers it.
            table.text += ' ';
            table.text += text;
            table.cell_end.back() = table.text.size();
            table.holds |= holds;
        }
    }
    s.out->recycle(std::move(text));
}

void Writer::end_table() {
    State& s = state();
    before_end(s);
    if (s.tables.empty()) return;
    TableState table = std::move(s.tables.back());
    leave(s, Open::table);
    s.tables.pop_back();
    unsigned stray_holds = 0;
    Edges stray_edges;
    std::string stray = s.out->pop(&stray_holds, &stray_edges);
    if (table.cell_end.empty()) {
        // No cell is left of it (a tracked change deleted the table): no table.
        emit_held(s, stray, stray_holds, stray_edges);
        return;
    }
    join_unused_columns(s, table);
    const int columns = column_count(table);
    // A table in a cell fits that cell.
    const Layout layout = layout_of(s, table, columns, width_around(s));
    const bool in_argument = in_heading(s) || in_caption_paragraph(s);
    // A table of one column that draws no lines, holds blocks or is taller
    // than a page lays out its content, and so does a table of one cell
    // (however many grid columns it spans, whatever it holds) taller than a
    // page, whose one row could never break: it is that content, which
    // breaks across pages as running text does.
    const bool one_cell = table.cell_end.size() == 1;
    const bool one_column_layout = (!table.header && columns == 1 &&
                                    (!draws_lines(table) || (table.holds & HOLDS_ENVIRONMENT) != 0 ||
                                     taller_than_a_page(table, layout))) ||
                                   (one_cell && taller_than_a_page(table, layout));
    // So is a table holding tables with a row taller than a page: the
    // tables in it then break across pages on their own.
    const bool content = !in_argument && !table.has_caption_above &&
                         (one_column_layout || (table.holds_tables && row_taller_than_a_page(table, layout)));
    if (!s.tables.empty()) s.tables.back().holds_tables = true;
    if (!table.floating || content) {
        emit_held(s, stray, stray_holds, stray_edges);
        if (in_argument) {
            write_cells_as_text(s, table);  // a tabular breaks a command's argument
        } else if (content) {
            write_cells_as_paragraphs(s, table);
        } else {
            // Taller than a page, in pieces that break across pages where
            // nothing around them keeps them together.
            write_tabular(s, table, layout, taller_than_a_page(table, layout));
        }
        if (s.tables.empty()) write_marked_notes(s, s.cell_notes, false);
        return;
    }
    s.table_float_breakable = taller_than_a_page(table, layout);
    if (s.table_float_breakable) {
        emit(s, "\\par\\begingroup\\centering");
        s.out->mark(HOLDS_PARAGRAPH_END);
        line_end(s);
    } else {
        emit(s, "\\begin{table}[" + s.settings.float_pos + "]");
        s.out->mark(HOLDS_ENVIRONMENT);
        line_end(s);
        emit(s, "  \\centering");
        line_end(s);
        // A float in smaller text: its cells and caption are set at their
        // own sizes.
        if (current_size(s) < 0) {
            emit(s, "  \\normalsize");
            line_end(s);
        }
    }
    emit_held(s, stray, stray_holds, stray_edges);
    write_tabular(s, table, layout, s.table_float_breakable);
    if (table.has_caption_above) {
        write_caption_lines(s, &table.caption_above);
        return;
    }
    s.table_float_open = true;
    s.table_caption.clear();
    s.table_caption_pending = false;
}

void close_table_float(State& s, const CaptionText* caption) {
    if (!s.table_float_open) return;
    s.table_float_open = false;
    write_caption_lines(s, caption);
    s.table_caption.clear();
    s.table_caption_pending = false;
}

void release_held_caption(State& s) {
    if (!s.held_caption) return;
    s.held_caption = false;
    s.table_caption_pending = false;
    if (!s.held_caption_paragraph) {
        emit_held(s, s.held_caption_body, s.held_caption_holds);
        blank_line(s);
        return;
    }
    // The paragraph after it began: the caption's text goes before it.
    s.held_caption_paragraph = false;
    unsigned holds = 0;
    Edges edges;
    std::string start = s.out->pop(&holds, &edges);
    emit_held(s, s.held_caption_body, s.held_caption_holds);
    blank_line(s);
    emit_held(s, start, holds, edges);
}

bool take_caption_above(State& s) {
    if (!s.held_caption || !s.held_caption_paragraph || !s.frames.empty()) return false;
    s.held_caption = false;
    s.held_caption_paragraph = false;
    s.table_caption_pending = false;
    unsigned holds = 0;
    Edges edges;
    std::string start = s.out->pop(&holds, &edges);
    emit_held(s, start, holds, edges);
    s.caption_above = true;
    s.caption_above_body = std::move(s.held_caption_body);
    s.caption_above_holds = s.held_caption_holds;
    s.caption_above_text = std::move(s.held_caption_text);
    return true;
}

void release_caption_above(State& s) {
    if (!s.caption_above) return;
    s.caption_above = false;
    emit_held(s, s.caption_above_body, s.caption_above_holds);
    blank_line(s);
}

}  // namespace skelvor
