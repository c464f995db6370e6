// Tables: cells are gathered until the table ends, since the column list
// of the tabular comes first; the float waits for the caption below it.
#include <algorithm>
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
// Blank LaTeX sets on either side of a p column's text (2 \tabcolsep).
constexpr double kCellPaddingMm = 4.2;
// A column narrower than this after scaling holds a letter or two a line:
// a table with so many columns keeps the widths' proportions and is scaled
// down as a whole instead.
constexpr double kNarrowestMm = 8;
constexpr std::size_t kMostColumns = 1000;

// The widths of a table's columns, in millimetres.
struct Layout {
    std::vector<double> widths;
    bool from_document = false;
    bool wide = false;  // set in a box scaled to the line width
};

Layout layout_of(const State& s, const TableState& t, int columns) {
    Layout layout;
    const auto n = static_cast<std::size_t>(columns);
    bool usable = !s.settings.column_width_given && t.columns.size() >= n && n > 0;
    double sum = 0;
    for (std::size_t i = 0; usable && i < n; ++i) {
        usable = t.columns[i].value > 0 && t.columns[i].relative == t.columns[0].relative;
        sum += t.columns[i].value;
    }
    if (!usable || !(sum > 0)) {
        layout.widths.assign(n, s.settings.column_width);
        layout.wide = columns * s.settings.column_width > kLineWidthMm;
        return layout;
    }
    // The document's widths, scaled to the line: relative ones always,
    // lengths only when they are wider than it.
    layout.from_document = true;
    const double available = kLineWidthMm - static_cast<double>(columns) * kCellPaddingMm;
    double scale = 0;
    if (available >= static_cast<double>(columns) * kNarrowestMm) {
        scale = available / sum;
        if (!t.columns[0].relative) scale = std::min(scale, 1.0);
    } else {
        scale = static_cast<double>(columns) * s.settings.column_width / sum;
        layout.wide = true;
    }
    for (std::size_t i = 0; i < n; ++i) layout.widths.push_back(t.columns[i].value * scale);
    return layout;
}

// Width of `span` columns from `column` on, with the padding between them
// when the widths are the document's.
double span_width(const Layout& layout, int column, int span) {
    double width = 0;
    const auto n = static_cast<int>(layout.widths.size());
    for (int i = column; i < column + span && i < n; ++i) width += layout.widths[static_cast<std::size_t>(i)];
    if (layout.from_document && span > 1) width += (span - 1) * kCellPaddingMm;
    return width;
}

std::string millimetres(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", mm);
    std::string_view v = text;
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

// The first line of a tabular, after `open`.
void write_tabular_head(State& s, const Layout& layout, const char* open) {
    std::string latex = open;
    latex += "  \\begin{tabular}{";
    for (double width : layout.widths) latex += "p{" + millimetres(width) + "}";
    latex += '}';
    emit(s, latex);
    line_end(s);
}

void write_row(State& s, const TableState& t, std::size_t row, const Layout& layout) {
    std::string& latex = dest(s);
    const auto columns = static_cast<int>(layout.widths.size());
    bool first = row == 0;
    int column = 0;
    int at = 0;  // the column the cell begins in
    for (std::size_t c = t.row_start[row]; c < row_end(t, row); ++c) {
        int span = t.spans[c];
        const char* bold = first ? "\\bfseries " : "";
        if (span > 1) {
            latex += "\\multicolumn{";
            latex += std::to_string(span);
            latex += "}{p{";
            latex += millimetres(span_width(layout, at, span));
            latex += "}}{";
            latex += bold;
            latex += cell_text(t, c);
            latex += '}';
        } else {
            latex += bold;
            latex += cell_text(t, c);
        }
        column += span;
        at += span;
        if (column < columns) {
            latex += " & ";
        } else {
            column = 0;
        }
    }
    latex += " \\\\";
    line_end(s);
    if (first) {
        emit(s, "\\hline");
        line_end(s);
    }
}

// Writes the tabular row by row, cut into pieces of about a page when
// `pieces` is set.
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

void write_tabular(State& s, const TableState& t, const Layout& layout, bool pieces) {
    if (layout.widths.empty()) return;  // "\\begin{tabular}{}" does not compile
    // The end of the comment is part of the line: it stays where a line end
    // would be a blank.
    const char* open = layout.wide ? "  \\resizebox{\\linewidth}{!}{%\n" : "";
    const char* close = layout.wide ? "  }" : "";
    write_tabular_head(s, layout, open);
    s.out->mark(HOLDS_ENVIRONMENT | t.holds);
    int lines = 0;
    for (std::size_t r = 0; r < t.row_start.size(); ++r) {
        int n = pieces ? row_lines(t, r, layout) : 0;
        if (pieces && lines > 0 && lines + n > kPageLines) {
            emit(s, "  \\end{tabular}");
            line_end(s);
            emit(s, close);
            emit(s, "\\par");
            s.out->mark(HOLDS_PARAGRAPH_END);
            line_end(s);
            write_tabular_head(s, layout, open);
            lines = 0;
        }
        lines += n;
        write_row(s, t, r, layout);
        s.out->write({});  // lets a long table go to the file as it is written
    }
    emit(s, "  \\end{tabular}");
    line_end(s);
    if (layout.wide) {
        emit(s, "  }");
        line_end(s);
    }
}

bool taller_than_a_page(const TableState& t, const Layout& layout) {
    int lines = 0;
    for (std::size_t r = 0; r < t.row_start.size() && lines <= kPageLines; ++r) lines += row_lines(t, r, layout);
    return lines > kPageLines;
}

void write_caption_lines(State& s, const CaptionText* caption) {
    ++s.table_count;
    // \caption{} would print the number and a colon alone: a caption of a
    // number and no words writes the number alone, as the document shows
    // it; one of blanks is no caption, and a table without one says so.
    // Outside a float, \\captionof sets the caption as \\caption would.
    const std::string command = s.table_float_breakable ? "\\captionof{table}{" : "\\caption{";
    std::string line;
    if (caption != nullptr && !caption->latex.empty()) {
        line = caption_look_line(caption->look) + "  " + command + caption->latex + "}\n";
    } else if (caption != nullptr && caption->numbered) {
        line = "  \\par\\vspace{\\abovecaptionskip}\\refstepcounter{table}\\tablename~\\thetable\n";
    } else {
        line = "  " + command + "TODO: No caption}\n";
    }
    std::string label = "  \\label{tab:" + std::to_string(s.table_count) + "}\n";
    if (caption != nullptr) label += anchor_lines(s, caption->anchors, "  ");
    if (!s.table_float_breakable) {
        if (caption != nullptr) emit_lines(s, caption->name_line);
        emit_lines(s, line);
        emit_lines(s, label + "\\end{table}\n");
        return;
    }
    // A table set outside a float still gets its numbered caption.
    if (line.find("\\captionof") != std::string::npos) s.needs.capt_of = true;
    if (caption != nullptr) emit_lines(s, caption->name_line);
    emit_lines(s, line);
    emit_lines(s, label + "\\par\\endgroup");
    s.out->mark(HOLDS_PARAGRAPH_END);
    line_end(s);
}

}  // namespace

void Writer::begin_table() {
    State& s = *s_;
    code_event(s);
    settle_formula(s, false);
    if (!s.held_caption) close_waiting_float(s);
    if (!s.frames.empty()) s.figure_caption.blocks = true;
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
    s.out->push(LineEnds::kept, true);  // text between rows, written after the begin lines
}

void Writer::table_column(ColumnWidth width) {
    State& s = *s_;
    if (s.tables.empty() || s.tables.back().columns.size() >= kMostColumns) return;
    s.tables.back().columns.push_back(width);
}

void Writer::begin_row() {
    State& s = *s_;
    release_held_caption(s);
    if (s.tables.empty()) return;
    TableState& table = s.tables.back();
    table.row_start.push_back(table.cell_end.size());
}

void Writer::end_row() { before_end(*s_); }

void Writer::begin_cell(int columns_spanned, bool covered) {
    State& s = *s_;
    release_held_caption(s);
    s.cells.push_back({std::clamp(columns_spanned, 1, kMaxSpan), covered});
    s.out->push();
    s.containers.push_back(Container::cell);
    ++s.cell_depth;
    s.line_started = false;
    // The first row is set bold (a tabular's, not the cells' text in a
    // caption): bold inside it is not set again.
    if (!s.tables.empty() && s.tables.back().row_start.size() <= 1 && s.caption_depth == 0) {
        s.cells.back().header = true;
        push_look(s, STYLE_BOLD, 0);
    }
}

void Writer::end_cell() {
    State& s = *s_;
    before_end(s);
    if (s.cells.empty()) return;
    const CellState cell = s.cells.back();
    if (cell.header) close_span(s);
    s.cells.pop_back();
    unsigned holds = 0;
    Edges edges;  // left out: a cell ends in its last text
    std::string text = s.out->pop(&holds, &edges);
    s.containers.pop_back();
    --s.cell_depth;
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
    State& s = *s_;
    before_end(s);
    if (s.tables.empty()) return;
    TableState table = std::move(s.tables.back());
    s.tables.pop_back();
    unsigned stray_holds = 0;
    Edges stray_edges;
    std::string stray = s.out->pop(&stray_holds, &stray_edges);
    if (!table.floating) {
        emit_held(s, stray, stray_holds, stray_edges);
        if (s.heading_depth > 0 || s.caption_depth > 0) {
            write_cells_as_text(s, table);  // a tabular breaks a command's argument
        } else {
            write_tabular(s, table, layout_of(s, table, column_count(table)), false);
        }
        return;
    }
    const Layout layout = layout_of(s, table, column_count(table));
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
