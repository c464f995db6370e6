// Tables: cells are gathered until the table ends, since the column list
// of the tabular comes first; the float waits for the caption below it.
#include <algorithm>

#include "document/handlers.h"
#include "lists/attributes.h"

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

// Rough number of lines a row takes: its longest cell's text over the
// characters that fit its column.
int row_lines(const TableState& t, std::size_t row, int column_width) {
    int lines = 1;
    for (std::size_t c = t.row_start[row]; c < row_end(t, row); ++c) {
        std::string_view text = cell_text(t, c);
        int per_line = std::max(4, t.spans[c] * column_width * 4 / 9);
        int n = static_cast<int>(std::min<std::size_t>(text.size() / static_cast<std::size_t>(per_line), 1 << 20)) + 1;
        n += static_cast<int>(std::min<std::ptrdiff_t>(std::count(text.begin(), text.end(), '\n'), 1 << 20));
        lines = std::max(lines, n);
    }
    return lines;
}

std::string tabular_head(int columns, int column_width) {
    std::string width = "p{" + std::to_string(column_width) + "mm}";
    std::string latex = "  \\begin{tabular}{";
    for (int i = 0; i < columns; ++i) latex += width;
    latex += "}\n";
    return latex;
}

void render_row(std::string& latex, const TableState& t, std::size_t row, int columns, int column_width) {
    bool first = row == 0;
    int column = 0;
    for (std::size_t c = t.row_start[row]; c < row_end(t, row); ++c) {
        int span = t.spans[c];
        const char* bold = first ? "\\bfseries " : "";
        if (span > 1) {
            latex += "\\multicolumn{";
            latex += std::to_string(span);
            latex += "}{p{";
            latex += std::to_string(span * column_width);
            latex += "mm}}{";
            latex += bold;
            latex += cell_text(t, c);
            latex += '}';
        } else {
            latex += bold;
            latex += cell_text(t, c);
        }
        column += span;
        if (column < columns) {
            latex += " & ";
        } else {
            column = 0;
        }
    }
    latex += " \\\\\n";
    if (first) latex += "\\hline\n";
}

// Writes the tabular row by row, cut into pieces of about a page when
// `pieces` is set.
// The cells one after another, a blank between them.
void write_cells_as_text(ConversionContext& ctx, const TableState& t) {
    std::size_t start = 0;
    for (std::size_t end : t.cell_end) {
        std::string_view cell(t.text.data() + start, end - start);
        start = end;
        if (is_blank(cell)) continue;
        emit(ctx, " ");
        emit(ctx, cell);
    }
}

void write_tabular(ConversionContext& ctx, const TableState& t, bool pieces) {
    int column_width = ctx.column_width;
    int columns = column_count(t);
    if (columns == 0) return;  // "\\begin{tabular}{}" does not compile
    bool wide = columns * column_width > kLineWidthMm;
    const char* open = wide ? "  \\resizebox{\\linewidth}{!}{%\n" : "";
    const char* close = wide ? "  }" : "";
    emit(ctx, open + tabular_head(columns, column_width));
    int lines = 0;
    for (std::size_t r = 0; r < t.row_start.size(); ++r) {
        int n = pieces ? row_lines(t, r, column_width) : 0;
        if (pieces && lines > 0 && lines + n > kPageLines) {
            emit(ctx, "  \\end{tabular}\n");
            emit(ctx, close);
            emit(ctx, "\\par\n");
            emit(ctx, open + tabular_head(columns, column_width));
            lines = 0;
        }
        lines += n;
        render_row(dest(ctx), t, r, columns, column_width);
        ctx.out->write({});  // lets a long table go to the file as it is written
    }
    emit(ctx, "  \\end{tabular}\n");
    if (wide) emit(ctx, "  }\n");
}

bool taller_than_a_page(const TableState& t, int column_width) {
    int lines = 0;
    for (std::size_t r = 0; r < t.row_start.size() && lines <= kPageLines; ++r) lines += row_lines(t, r, column_width);
    return lines > kPageLines;
}

void write_caption_lines(ConversionContext& ctx, const CaptionText* caption) {
    ++ctx.table_count;
    std::string_view text = caption != nullptr ? std::string_view(caption->latex) : std::string_view("TODO: No caption");
    std::string label = "  \\label{tab:" + std::to_string(ctx.table_count) + "}\n";
    if (!ctx.table_float_breakable) {
        if (caption != nullptr) emit(ctx, caption->name_line);
        emit(ctx, "  \\caption{");
        emit(ctx, text);
        emit(ctx, "}\n" + label + "\\end{table}\n");
        return;
    }
    // A table set outside a float still gets its numbered caption.
    emit(ctx, "{\\makeatletter\\def\\@captype{table}\\makeatother\n");
    if (caption != nullptr) emit(ctx, caption->name_line);
    emit(ctx, "  \\caption{");
    emit(ctx, text);
    emit(ctx, "}\n" + label + "}\\par\\endgroup\n");
}

}  // namespace

void open_table(ConversionContext& ctx) {
    TableState table;
    table.floating = float_allowed(ctx) && ctx.tables.empty();
    if (ctx.held_caption) {
        ctx.held_caption = false;
        if (table.floating) {
            table.has_caption_above = true;
            table.caption_above = std::move(ctx.held_caption_text);
        } else {
            emit(ctx, ctx.held_caption_body);
            paragraph_break(ctx);
        }
    }
    ctx.tables.push_back(std::move(table));
    ctx.mode = MODE_TABLE;
    ctx.out->push();  // text between rows, written after the begin lines
}

void open_row(ConversionContext& ctx) {
    if (ctx.tables.empty()) return;
    TableState& table = ctx.tables.back();
    table.row_start.push_back(table.cell_end.size());
    ctx.mode = MODE_ROW;
}

void open_cell(ConversionContext& ctx, const char** attrs, OpenElement& e) {
    e.span = std::clamp(read_int(attr_value(attrs, "table:number-columns-spanned")), 1, kMaxSpan);
    ctx.out->push();
    ctx.containers.push_back(Container::cell);
    ++ctx.cell_depth;
    ctx.line_started = false;
    ctx.mode = MODE_CELL;
}

void close_cell(ConversionContext& ctx, const OpenElement& e, bool covered) {
    std::string text = ctx.out->pop();
    ctx.containers.pop_back();
    --ctx.cell_depth;
    trim_trailing_space(text);
    if (ctx.tables.empty()) {
        emit(ctx, text);
    } else {
        TableState& table = ctx.tables.back();
        if (table.row_start.empty()) table.row_start.push_back(0);
        bool row_has_cells = table.cell_end.size() > table.row_start.back();
        if (!covered) {
            table.text += text;
            table.cell_end.push_back(table.text.size());
            table.spans.push_back(e.span);
        } else if (row_has_cells && !is_blank(text)) {
            // A covered cell holds nothing as a rule; what it does hold
            // joins the cell that covers it.
            table.text += ' ';
            table.text += text;
            table.cell_end.back() = table.text.size();
        }
    }
    ctx.out->recycle(std::move(text));
}

void close_table(ConversionContext& ctx) {
    if (ctx.tables.empty()) return;
    TableState table = std::move(ctx.tables.back());
    ctx.tables.pop_back();
    std::string stray = ctx.out->pop();
    if (!table.floating) {
        emit(ctx, stray);
        if (ctx.heading_depth > 0 || ctx.caption_depth > 0) {
            write_cells_as_text(ctx, table);  // a tabular breaks a command's argument
        } else {
            write_tabular(ctx, table, false);
        }
        return;
    }
    ctx.table_float_breakable = taller_than_a_page(table, ctx.column_width);
    if (ctx.table_float_breakable) {
        emit(ctx, "\\par\\begingroup\\centering\n");
    } else {
        emit(ctx, "\\begin{table}[" + ctx.float_pos + "]\n  \\centering\n");
    }
    emit(ctx, stray);
    write_tabular(ctx, table, ctx.table_float_breakable);
    if (table.has_caption_above) {
        write_caption_lines(ctx, &table.caption_above);
        return;
    }
    ctx.table_float_open = true;
    ctx.table_caption.clear();
    ctx.table_caption_pending = 0;
    ctx.mode = MODE_TABLE_DONE;
}

void close_table_float(ConversionContext& ctx, const CaptionText* caption) {
    if (!ctx.table_float_open) return;
    ctx.table_float_open = false;
    write_caption_lines(ctx, caption);
    ctx.table_caption.clear();
    ctx.table_caption_pending = 0;
    ctx.mode = ctx.table_saved_mode == MODE_UNSET ? MODE_NONE : ctx.table_saved_mode;
}

void release_held_caption(ConversionContext& ctx) {
    if (!ctx.held_caption) return;
    ctx.held_caption = false;
    ctx.table_caption_pending = 0;
    emit(ctx, ctx.held_caption_body);
    emit(ctx, "\n\n");
}

}  // namespace skelvor
