// Handlers shared by the text, figure and table translators.
#pragma once

#include <string>
#include <string_view>

#include "document/context.h"

namespace skelvor {

// Output helpers.
inline std::string& dest(ConversionContext& ctx) { return ctx.out->top(); }
void emit(ConversionContext& ctx, std::string_view latex);
// Writes "\n\n" between blocks, or a blank where no paragraph may end.
void paragraph_break(ConversionContext& ctx);
bool innermost_is(const ConversionContext& ctx, Container c);
// Where a float (figure, table) may stand.
bool float_allowed(const ConversionContext& ctx);
// Turns paragraph breaks into blanks, for text inside a command's argument.
void flatten_paragraphs(std::string& latex);
void trim_trailing_space(std::string& latex);
bool is_blank(std::string_view text);
int read_int(const char* text);  // as atoi, 0 for none

// Captions. LaTeX sets a caption in one line first, and a line longer than
// TeX can measure (about 5.7 m) does not compile: longer texts are written
// as body text instead.
inline constexpr std::size_t kLongestCaption = 1500;
Caption* active_caption(ConversionContext& ctx);
void caption_paragraph_started(Caption& c);
void caption_add_text(Caption& c, std::string_view text);
void caption_add_markup(Caption& c, std::string_view latex);
void caption_sequence_started(Caption& c);
void caption_sequence_ended(Caption& c);
// LaTeX of the caption: the text after the last sequence field, else
// `fallback_all` ? all the text : the last run; `offset` bytes skipped.
// After a sequence field only separator bytes are skipped, never a letter.
std::string caption_latex(const Caption& c, int offset, bool fallback_all, bool* has_text);
// "  \\renewcommand{<command>}{<label>}\n" when the caption's label is not
// `latex_name`, else nothing.
std::string caption_name_line(const Caption& c, std::string_view command, std::string_view latex_name);

// Text structure.
void open_heading(ConversionContext& ctx, const char** attrs);
void close_heading(ConversionContext& ctx, const OpenElement& e);
void open_paragraph(ConversionContext& ctx, const char** attrs, OpenElement& e);
void close_paragraph(ConversionContext& ctx, const OpenElement& e);
void open_span(ConversionContext& ctx, const char** attrs, OpenElement& e);
void close_span(ConversionContext& ctx, const OpenElement& e);
void open_list(ConversionContext& ctx, const char** attrs);
void close_list(ConversionContext& ctx);
void open_list_item(ConversionContext& ctx, bool header);
void open_note_body(ConversionContext& ctx);
void close_note_body(ConversionContext& ctx);
void write_line_break(ConversionContext& ctx);
void learn_style(ConversionContext& ctx, const char** attrs);
void learn_text_properties(ConversionContext& ctx, const char** attrs);
void learn_list_style(ConversionContext& ctx, const char** attrs);
void learn_list_level(ConversionContext& ctx, const char** attrs, int kind);
bool is_caption_style(ConversionContext& ctx, const char* style, std::string_view caption);
bool derives_from(const ConversionContext& ctx, std::string_view style, std::string_view caption);

// Figures.
void open_frame(ConversionContext& ctx, const char** attrs);
void close_frame(ConversionContext& ctx);
void add_picture(ConversionContext& ctx, const char** attrs);
double length_in_mm(const char* value);

// Tables.
void open_table(ConversionContext& ctx);
void close_table(ConversionContext& ctx);
void open_row(ConversionContext& ctx);
void open_cell(ConversionContext& ctx, const char** attrs, OpenElement& e);
void close_cell(ConversionContext& ctx, const OpenElement& e, bool covered);
void close_table_float(ConversionContext& ctx, const CaptionText* caption);
void release_held_caption(ConversionContext& ctx);

}  // namespace skelvor
