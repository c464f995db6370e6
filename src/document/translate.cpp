/*
 * Drives the expat parse that turns document XML into LaTeX. Each start event picks a handler and
 * pushes an OpenElement whose undo field tells the matching end event what to close, so nesting
 * lives in ctx.open. Character data is gathered in ctx.run and written at the next element event,
 * before that event changes where text goes. A held caption and an open table float can wait
 * across events; start and end settle them before going on. learn_shared_styles is a smaller parse
 * that writes no text, and it has to run before translate_document for its styles to count there.
 */
#include "document/translate.h"

#include <memory>

#include "document/elements.h"
#include "document/escape.h"
#include "document/handlers.h"
#include "formula/formula.h"
#include "lists/attributes.h"

namespace skelvor {
namespace {

// Office suites indent and break lines inside paragraphs; for the reader all
// of that is one blank.
void normalise_blanks(std::string& text) {
    // Bytes are swapped one for one, so runs of blanks keep their length. The caption's copy is
    // treated this way; the body gets the text as it came.
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
}

// A blank-free stretch this long (a web address, a path) may break after
// each slash; one twice as long also every so many bytes, since TeX would
// otherwise set it past the edge of the page.
constexpr std::size_t kLongToken = 32;

// Escapes body text; long blank-free stretches get places to break.
void escape_body(std::string& out, std::string_view text) {
    std::size_t piece = 0;  // start of the text not yet written
    std::size_t from = 0;
    // With fewer than 32 bytes left no long stretch can follow, so short text goes straight to the
    // final write.
    while (text.size() - from >= kLongToken) {
        std::size_t end = text.find_first_of(" \t\n\r", from);
        if (end == std::string_view::npos) end = text.size();
        if (end - from >= kLongToken) {
            std::size_t since_break = 0;
            // The loop stops one byte before the end of the stretch, so no break is put after its
            // last byte.
            for (std::size_t i = from; i + 1 < end; ++i) {
                ++since_break;
                // Bytes of the form 10xxxxxx continue a UTF-8 character; a cut before one would
                // split that character between two pieces.
                const bool boundary = (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80;
                const bool slash = (text[i] == '/' || text[i] == '\\') && text[i + 1] != text[i];
                // A stretch of 150 plain letters gets breaks after 64 and 128 bytes, as each break
                // restarts the count.
                if (boundary && (slash || since_break >= 2 * kLongToken)) {
                    // Pieces are escaped one by one so that the \allowbreak{} between them is not
                    // escaped itself.
                    escape_into(out, text.substr(piece, i + 1 - piece), EscapeMode::body);
                    out += "\\allowbreak{}";
                    piece = i + 1;
                    since_break = 0;
                }
            }
        }
        if (end == text.size()) break;
        from = end + 1;
    }
    escape_into(out, text.substr(piece), EscapeMode::body);
}

// Routes the text gathered since the last element event.
void flush_run(ConversionContext& ctx) {
    std::string_view text = ctx.run;
    if (text.empty()) return;
    // Under a muted element the text is dropped, though the run is still cleared below.
    if (ctx.mute_depth == 0) {
        // Text outside paragraphs is usually the indentation between elements.
        const bool blank = (ctx.text_depth == 0 || !ctx.line_started) && is_blank(text);
        // Within a paragraph even blank text is written, but at its start it does not set
        // line_started, so a line break after it still gets its \mbox{}. Outside paragraphs blank
        // text is dropped and other text kept.
        if (ctx.text_depth > 0 || !blank) {
            escape_body(dest(ctx), text);
            if (Caption* c = active_caption(ctx)) {
                std::string normal(text);
                normalise_blanks(normal);
                caption_add_text(*c, normal);
            }
            if (!blank) ctx.line_started = true;
            ctx.out->write({});
        }
    }
    // The view in text points into this string, so it can be cleared only after the last use.
    ctx.run.clear();
}

// A block that starts while a table float waits for its caption closes it.
void close_waiting_float(ConversionContext& ctx) {
    if (ctx.table_float_open && ctx.caption_depth == 0) close_table_float(ctx, nullptr);
}

void start(ConversionContext& ctx, Element element, const char** attrs) {
    OpenElement e;
    // Saved before a handler runs, because handlers overwrite both values and the closing
    // functions restore from here.
    e.saved_mode = ctx.mode;
    e.saved_heading = ctx.heading_level;
    // A caption held by the previous paragraph belongs to a table that follows at once. A page
    // break between the two does not part them; another element has the caption written out first.
    if (ctx.held_caption && element != Element::table && element != Element::soft_page_break) {
        release_held_caption(ctx);
    }
    if (ctx.mute_depth > 0) {
        // Elements below a muted one are counted but not handled. Each adds one to the depth and
        // takes it off at its end, so text returns exactly when the outermost muted element
        // closes.
        e.undo = Undo::mute;
        ++ctx.mute_depth;
        ctx.open.push_back(e);
        return;
    }
    switch (element) {
    case Element::heading:
        close_waiting_float(ctx);
        open_heading(ctx, attrs);
        e.undo = Undo::heading;
        break;
    case Element::paragraph:
        // No waiting float is closed here: open_paragraph needs to find it open to take this
        // paragraph as its possible caption.
        open_paragraph(ctx, attrs, e);
        break;
    case Element::span:
        close_waiting_float(ctx);  // the span's text comes after the float, not inside its group
        open_span(ctx, attrs, e);
        break;
    case Element::list:
        close_waiting_float(ctx);
        if (!ctx.frames.empty()) ctx.figure_caption.blocks = true;
        open_list(ctx, attrs);
        e.undo = Undo::list;
        break;
    case Element::list_item:
    case Element::list_header:
        open_list_item(ctx, element == Element::list_header);
        break;
    case Element::list_style:
        learn_list_style(ctx, attrs);
        break;
    case Element::list_level_bullet:
        learn_list_level(ctx, attrs, 0);
        break;
    case Element::list_level_number:
        learn_list_level(ctx, attrs, 1);
        break;
    case Element::style:
        learn_style(ctx, attrs);
        break;
    case Element::text_properties:
        learn_text_properties(ctx, attrs);
        break;
    case Element::image:
        add_picture(ctx, attrs);
        break;
    case Element::object:
        translate_formula_object(ctx, attrs);
        e.undo = Undo::mute;  // a flat document may hold the object inline
        ++ctx.mute_depth;
        break;
    case Element::frame:
        // A frame inside another frame leaves the float alone; only an outermost one closes it.
        if (ctx.frames.empty()) close_waiting_float(ctx);
        open_frame(ctx, attrs);
        e.undo = Undo::frame;
        break;
    case Element::table:
        if (!ctx.held_caption) close_waiting_float(ctx);
        if (!ctx.frames.empty()) ctx.figure_caption.blocks = true;
        open_table(ctx);
        e.undo = Undo::table;
        break;
    case Element::table_row:
        open_row(ctx);
        e.undo = Undo::row;
        break;
    case Element::table_cell:
        open_cell(ctx, attrs, e);
        e.undo = Undo::cell;
        break;
    case Element::covered_cell:
        open_cell(ctx, attrs, e);
        e.undo = Undo::covered_cell;
        break;
    case Element::note_body:
        open_note_body(ctx);
        e.undo = Undo::note_body;
        break;
    case Element::line_break:
        write_line_break(ctx);
        break;
    case Element::tab:
    case Element::space:
        // Each of these elements gives one blank; its attributes are not read.
        emit(ctx, " ");
        if (Caption* c = active_caption(ctx)) caption_add_text(*c, " ");
        break;
    case Element::sequence:
        e.undo = Undo::sequence;
        if (Caption* c = active_caption(ctx)) caption_sequence_started(*c);
        break;
    case Element::muted:
        e.undo = Undo::mute;
        ++ctx.mute_depth;
        break;
    // Nothing is done for these, yet they are pushed below like the rest, since each end event
    // pops one entry.
    case Element::note:
    case Element::soft_page_break:
    case Element::other:
        break;
    }
    ctx.open.push_back(e);
}

void finish(ConversionContext& ctx, const OpenElement& e) {
    switch (e.undo) {
    case Undo::paragraph:
    case Undo::caption_paragraph:
    case Undo::closing_paragraph:
        close_paragraph(ctx, e);
        break;
    case Undo::heading:
        close_heading(ctx, e);
        break;
    case Undo::span:
        close_span(ctx, e);
        break;
    case Undo::list:
        close_list(ctx);
        ctx.mode = e.saved_mode;
        // The saved mode may itself be MODE_LIST although no list remains open; it is then reset.
        if (ctx.list_depth <= 0 && ctx.mode == MODE_LIST) ctx.mode = MODE_NONE;
        break;
    case Undo::frame:
        close_frame(ctx);
        // Leaving an inner frame keeps MODE_FRAME as long as another is open.
        ctx.mode = ctx.frames.empty() ? e.saved_mode : MODE_FRAME;
        if (ctx.mode == MODE_UNSET) ctx.mode = MODE_NONE;
        break;
    case Undo::table:
        close_table(ctx);
        // While the float still waits for its caption the mode is left as it is, and the saved one
        // is put aside in table_saved_mode.
        if (!ctx.table_float_open) ctx.mode = e.saved_mode;
        ctx.table_saved_mode = e.saved_mode;
        break;
    case Undo::row:
        ctx.mode = MODE_TABLE;
        break;
    case Undo::cell:
    case Undo::covered_cell:
        close_cell(ctx, e, e.undo == Undo::covered_cell);
        break;
    case Undo::note_body:
        close_note_body(ctx);
        break;
    case Undo::mute:
        --ctx.mute_depth;
        break;
    case Undo::sequence:
        if (Caption* c = active_caption(ctx)) caption_sequence_ended(*c);
        break;
    case Undo::nothing:
        break;
    }
}

void end(ConversionContext& ctx) {
    if (ctx.open.empty()) return;
    OpenElement e = ctx.open.back();
    ctx.open.pop_back();
    // A paragraph's own end does not release its caption: it becomes held in finish below, after
    // this check. The next end event finds it held and writes it out.
    if (ctx.held_caption && e.undo != Undo::mute) release_held_caption(ctx);
    // A float must end inside the block it started in.
    if (ctx.table_float_open && ctx.caption_depth == 0 && e.undo != Undo::mute) {
        close_table_float(ctx, nullptr);
    }
    finish(ctx, e);
}

}  // namespace

// Decides which caption also collects the text being written. An open frame comes before a table
// caption; null means the text goes to the body alone.
Caption* active_caption(ConversionContext& ctx) {
    if (!ctx.frames.empty()) return &ctx.figure_caption;
    if (ctx.caption_depth > 0) return &ctx.table_caption;
    return nullptr;
}

void on_start_element(void* user_data, const XML_Char* name, const XML_Char** attrs) {
    if (user_data == nullptr) return;
    auto& ctx = *static_cast<ConversionContext*>(user_data);
    try {
        // Text before the tag must be written while the state still belongs to it; after start it
        // could land in the new element's buffer.
        flush_run(ctx);
        start(ctx, element_of(name), attrs);
    } catch (...) {
        // Out of memory: the element is skipped; the parse goes on.
    }
}

// The name is not needed, since the entry on ctx.open already tells what to undo.
void on_end_element(void* user_data, const XML_Char* /*name*/) {
    if (user_data == nullptr) return;
    auto& ctx = *static_cast<ConversionContext*>(user_data);
    try {
        flush_run(ctx);
        end(ctx);
    } catch (...) {
    }
}

// Expat may report one stretch of text in several calls. Joining them here lets escape_body see a
// long address whole.
void on_character_data(void* user_data, const XML_Char* text, int length) {
    if (user_data == nullptr || length <= 0) return;
    auto& ctx = *static_cast<ConversionContext*>(user_data);
    try {
        // Copied: the parser reports some text (line ends, converted
        // characters) from storage it reuses for the next event.
        ctx.run.append(text, static_cast<std::size_t>(length));
    } catch (...) {
    }
}

// The parser keeps a plain pointer to ctx, so ctx has to stay alive and in place until parsing is
// over.
void attach_callbacks(XML_Parser parser, ConversionContext& ctx) {
    XML_SetUserData(parser, &ctx);
    XML_SetElementHandler(parser, on_start_element, on_end_element);
    XML_SetCharacterDataHandler(parser, on_character_data);
}

// Closes whatever is still open, which after a parse error can be many elements, so that
// environments and groups get their ends. Buffers still left are then folded into the one below
// until a single one remains.
void finish_translation(ConversionContext& ctx) {
    flush_run(ctx);
    while (!ctx.open.empty()) end(ctx);
    // Ending a caption paragraph in the loop can leave a caption held with no further element to
    // release it.
    if (ctx.held_caption) release_held_caption(ctx);
    if (ctx.table_float_open) close_table_float(ctx, nullptr);
    while (ctx.out->depth() > 1) ctx.out->write(ctx.out->pop());
}

namespace {

struct ParserDeleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

// Needs neither an end handler nor a stack: properties and levels go to the style appended last,
// and expat reports start tags in document order.
void on_style_start(void* user_data, const XML_Char* name, const XML_Char** attrs) {
    auto& ctx = *static_cast<ConversionContext*>(user_data);
    try {
        switch (element_of(name)) {
        case Element::style: learn_style(ctx, attrs); break;
        case Element::text_properties: learn_text_properties(ctx, attrs); break;
        case Element::list_style: learn_list_style(ctx, attrs); break;
        case Element::list_level_bullet: learn_list_level(ctx, attrs, 0); break;
        case Element::list_level_number: learn_list_level(ctx, attrs, 1); break;
        default: break;
        }
    } catch (...) {
    }
}

}  // namespace

void learn_shared_styles(ConversionContext& ctx, std::string_view xml) {
    ParserPtr parser(XML_ParserCreate(nullptr));  // the encoding the document declares, UTF-8 by default
    if (!parser) return;
    // Sends the learnt styles to the shared lists. The callback lets no exception out, so the
    // reset after the parse is reached.
    ctx.learning_shared_styles = true;
    XML_SetUserData(parser.get(), &ctx);
    XML_SetStartElementHandler(parser.get(), on_style_start);
    // The result is not looked at: styles learnt before an XML error remain in use.
    XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), 1);
    ctx.learning_shared_styles = false;
}

ParseResult translate_document(ConversionContext& ctx, std::string_view xml, std::size_t chunk) {
    ParseResult result;
    ParserPtr parser(XML_ParserCreate(nullptr));  // the encoding the document declares, UTF-8 by default
    if (!parser) {
        result.ok = false;
        result.error_text = "out of memory";
        return result;
    }
    attach_callbacks(parser.get(), ctx);
    // A chunk of 0 means the whole text in one call.
    if (chunk == 0 || chunk >= xml.size()) chunk = xml.size();
    std::size_t at = 0;
    // The body runs at least once, so empty input still reaches expat as a final call and comes
    // back as an error.
    do {
        std::size_t n = std::min(chunk, xml.size() - at);
        // Ten bytes in chunks of 4 go in as 4, 4 and 2; the third call is marked last, which lets
        // expat report elements left open.
        bool last = at + n >= xml.size();
        if (XML_Parse(parser.get(), xml.data() + at, static_cast<int>(n), last) == XML_STATUS_ERROR) {
            result.ok = false;
            result.error_code = static_cast<int>(XML_GetErrorCode(parser.get()));
            result.error_text = XML_ErrorString(XML_GetErrorCode(parser.get()));
            break;
        }
        at += n;
    } while (at < xml.size());
    // Runs after an error too, so the text converted up to that point still ends with its groups
    // and environments closed.
    finish_translation(ctx);
    return result;
}

}  // namespace skelvor
