// Tables: cells are gathered until the table ends, since the column
// specification comes first; the float waits for the caption below it.
#include <algorithm>

#include "document/handlers.h"
#include "lists/attributes.h"

namespace skelvor {
namespace {

constexpr int kMaxSpan = 1000;

int column_count(const TableState& t) {
    int columns = 0;
    for (const TableRow& row : t.rows) {
        int n = 0;
        for (int span : row.spans) n += span;
        columns = std::max(columns, n);
    }
    return columns;
}

std::string render_tabular(const TableState& t, int column_width) {
    int columns = column_count(t);
    std::string width = "p{" + std::to_string(column_width) + "mm}";
    std::string latex = "  \\begin{tabular}{";
    for (int i = 0; i < columns; ++i) latex += width;
    latex += "}\n";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const TableRow& row = t.rows[r];
        int column = 0;
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            int span = row.spans[c];
            std::string bold = r == 0 ? "\\bfseries " : "";
            if (span > 1) {
                latex += "\\multicolumn{" + std::to_string(span) + "}{p{" + std::to_string(span * column_width) +
                         "mm}}{" + bold + row.cells[c] + "}";
            } else {
                latex += bold + row.cells[c];
            }
            column += span;
            if (column < columns) {
                latex += " & ";
            } else {
                column = 0;
            }
        }
        latex += " \\\\\n";
        if (r == 0) latex += "\\hline\n";
    }
    latex += "  \\end{tabular}\n";
    return latex;
}

void write_caption_lines(ConversionContext& ctx, const std::string* caption) {
    ++ctx.table_count;
    emit(ctx, "  \\caption{");
    emit(ctx, caption != nullptr ? std::string_view(*caption) : std::string_view("TODO: No caption"));
    emit(ctx, "}\n  \\label{tab:" + std::to_string(ctx.table_count) + "}\n\\end{table}\n");
}

}  // namespace

void open_table(ConversionContext& ctx) {
    TableState table;
    table.floating = float_allowed(ctx) && ctx.tables.empty();
    if (ctx.held_caption) {
        ctx.held_caption = false;
        if (table.floating) {
            table.has_caption_above = true;
            table.caption_above = std::move(ctx.held_caption_latex);
        } else {
            emit(ctx, ctx.held_caption_body);
            paragraph_break(ctx);
        }
    }
    if (table.floating) emit(ctx, "\\begin{table}[" + ctx.float_pos + "]\n  \\centering\n");
    ctx.tables.push_back(std::move(table));
    ctx.mode = MODE_TABLE;
}

void open_row(ConversionContext& ctx) {
    if (ctx.tables.empty()) return;
    ctx.tables.back().rows.emplace_back();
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
        return;
    }
    TableState& table = ctx.tables.back();
    if (table.rows.empty()) table.rows.emplace_back();
    TableRow& row = table.rows.back();
    if (covered) {
        // A covered cell holds nothing as a rule; what it does hold joins the
        // cell that covers it.
        if (!is_blank(text) && !row.cells.empty()) row.cells.back() += " " + text;
        return;
    }
    row.cells.push_back(std::move(text));
    row.spans.push_back(e.span);
}

void close_table(ConversionContext& ctx) {
    if (ctx.tables.empty()) return;
    TableState table = std::move(ctx.tables.back());
    ctx.tables.pop_back();
    emit(ctx, render_tabular(table, ctx.column_width));
    if (!table.floating) return;
    if (table.has_caption_above) {
        write_caption_lines(ctx, &table.caption_above);
        return;
    }
    ctx.table_float_open = true;
    ctx.table_caption.clear();
    ctx.table_caption_pending = 0;
    ctx.mode = MODE_TABLE_DONE;
}

void close_table_float(ConversionContext& ctx, const std::string* caption) {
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
