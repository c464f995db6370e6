#include "odt/reader.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "odt/elements.h"
#include "package/search.h"
#include "package/xml.h"
#include "package/attributes.h"
#include "package/package.h"
#include "package/path_segments.h"
#include "kit/reader_kit.h"

namespace skelvor::odt {

// The parser's events, handed to the reader (see set_handler).
struct Callbacks {
    // The body's: text gathers into runs, flushed before each element.
    struct Body {
        Reader& r;
        bool& failed;
        void start(const char* name, const char** attrs) {
            if (r.gathering_) {
                r.gather_start(name, attrs);
                return;
            }
            r.flush_run();
            r.start(name, attrs);
        }
        void end(const char* name) {
            if (r.gathering_ && r.gather_depth_ > 0) {
                if (r.gathering_math()) {
                    r.gathered_ += "</";
                    r.gathered_ += name;
                    r.gathered_ += '>';
                }
                --r.gather_depth_;
                return;
            }
            r.flush_run();
            r.end();
        }
        // Copied: the parser reports some text (line ends, converted
        // characters) from storage it reuses for the next event. A flat
        // document's picture is decoded as its text arrives, never held.
        void text(std::string_view text) {
            if (r.binary_) {
                r.binary_->feed(text);
            } else if ((r.mute_depth_ > 0 && !r.index_title_open_ && !r.heading_open_) || r.styles_depth_ > 0) {
                // Nobody reads it: a picture left out is never held; the
                // page reads the headers and footers (page.cpp).
            } else if (r.gathering_) {
                if (r.gathering_math()) r.gather_text(text);
            } else {
                r.run_.append(text);
            }
        }
    };
    // The styles' (of either part): starts tell, but inside the master
    // pages' headers and footers, which the page reads (page.cpp).
    struct Styles {
        Reader& r;
        bool failed = false;
        int page_part_depth = 0;  // elements open from a header or footer on
        void start(const char* name, const char** attrs);
        void end(const char* /*name*/) {
            if (page_part_depth > 0) --page_part_depth;
        }
    };
};

namespace {

int read_int(const char* text) { return text == nullptr ? 0 : std::atoi(text); }

// The bytes of the pictures a flat document gave that are kept to tell a
// picture given again.
constexpr std::size_t kKeptPictureBytes = std::size_t{8} << 20;

// The bytes of a small file; empty when it cannot be read.
std::string read_file_bytes(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"));
    std::string bytes;
    if (!file) return bytes;
    char buffer[1 << 14];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) bytes.append(buffer, got);
    return bytes;
}

// style:table-column-properties: a length, else a share ("1234*").
ColumnWidth column_width_of(const char** attrs) {
    const double mm = length_in_mm(attr_value(attrs, "style:column-width"));
    if (mm > 0) return {mm, false};
    const char* rel = attr_value(attrs, "style:rel-width");
    if (rel == nullptr) return {};
    char* end = nullptr;
    const double share = std::strtod(rel, &end);
    if (end == rel || *end != '*' || !(share > 0) || share > 1e9) return {};
    return {share, true};
}

std::string key_of(char kind, const char* name) {
    std::string key(1, kind);
    key += ':';
    key += name;
    return key;
}

}  // namespace

Reader::Reader(Writer& writer, Diagnostics& diagnostics, Sources sources)
    : w_(writer), diagnostics_(diagnostics), sources_(std::move(sources)) {}

void Reader::flush_run() {
    if (run_.empty()) return;
    // A flat document is often laid out in lines: the white space between
    // elements that hold no text is no text.
    if (sources_.flat && run_.find_first_not_of(" \t\r\n") == std::string::npos) {
        const Undo around = open_.empty() ? Undo::none : open_.back();
        if (around != Undo::paragraph && around != Undo::heading && around != Undo::span && around != Undo::link &&
            around != Undo::styled_link && around != Undo::reference && around != Undo::sequence &&
            around != Undo::hiding_paragraph) {
            run_.clear();
            return;
        }
    }
    if (mute_depth_ == 0) {
        w_.text(run_);
        if (!wrote_text_) wrote_text_ = run_.find_first_not_of(" \t\r\n") != std::string::npos;
    }
    if (index_title_open_) index_title_ += run_;
    if (heading_open_ && heading_text_.size() < 4096) heading_text_ += run_;
    run_.clear();
}

void Reader::add_picture(const char** attrs) {
    const char* href = attr_value(attrs, "xlink:href");
    if (href != nullptr && std::strstr(href, "ObjectReplacements/") != nullptr && !frame_formulas_.empty() &&
        !frame_formulas_.back()) {
        std::string_view entry = href;
        if (entry.starts_with("./")) entry.remove_prefix(2);
        add_replacement(entry);
        return;
    }
    if (href == nullptr || std::strstr(href, "Pictures/") == nullptr) {
        w_.linked_picture();
        return;
    }
    std::string_view ref = href;
    if (ref.starts_with("./")) ref.remove_prefix(2);
    std::string_view name = ref.substr(ref.find('/') + 1);
    if (refused_picture_name(name)) {
        w_.begin_omitted();
        w_.end_omitted();
        return;
    }
    add_picture_file(std::string(name));
}

void Reader::begin_binary_picture() {
    if (sources_.image_dir.empty()) return;  // nowhere to put it: the picture stays a placeholder
    // A name of the reader's own: nothing the document says reaches the
    // file system. Its extension is known once its first bytes are.
    binary_name_ = "picture-" + std::to_string(binary_count_ + 1);
    binary_ = std::make_unique<Base64File>(sources_.image_dir + "/" + binary_name_ + ".part");
}

void Reader::end_binary_picture() {
    if (!binary_) {
        w_.linked_picture();
        return;
    }
    const std::unique_ptr<Base64File> file = std::move(binary_);
    if (!file->finish()) {
        if (!file->error().empty()) {
            diagnostics_.problem("  !! Unable to open output file: " + file->error());
        } else {
            diagnostics_.problem("  !! Picture " + binary_name_ +
                                 (file->too_large() ? " is too large" : " does not decode") +
                                 ": a placeholder stands in its place");
        }
        w_.linked_picture();
        return;
    }
    // A picture the document gives again (a suite writes it out at each
    // place it stands) is the one written already.
    std::string name;
    const std::size_t key = file->in_file() ? 0 : std::hash<std::string_view>{}(file->held());
    if (!file->in_file()) {
        const auto [first, last] = held_pictures_.equal_range(key);
        for (auto it = first; it != last && name.empty(); ++it) {
            const std::string& bytes = it->second.bytes.empty()
                                           ? read_file_bytes(sources_.image_dir + "/" + it->second.name)
                                           : it->second.bytes;
            if (bytes == file->held()) name = it->second.name;
        }
    }
    if (name.empty()) {
        name = binary_name_ + "." + picture_extension(file->head(), binary_type_);
        const std::string path = sources_.image_dir + "/" + name;
        std::string why;
        if (file->in_file()) {
            std::error_code ec;
            std::filesystem::rename(path.substr(0, path.rfind('.')) + ".part", path, ec);
            if (ec) why = ec.message();
        } else {
            File out = open_for_writing(path);
            if (!out || std::fwrite(file->held().data(), 1, file->held().size(), out.get()) != file->held().size() ||
                std::fflush(out.get()) != 0) {
                why = std::strerror(errno);
            }
        }
        if (!why.empty()) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
            diagnostics_.problem("  !! Unable to open output file: " + why);
            w_.linked_picture();
            return;
        }
        ++binary_count_;
        if (!file->in_file()) {
            // Their bytes kept, up to a few megabytes, to compare them with.
            HeldPicture held{name, {}};
            if (held_bytes_ + file->held().size() <= kKeptPictureBytes) {
                held.bytes = file->held();
                held_bytes_ += held.bytes.size();
            }
            held_pictures_.emplace(key, std::move(held));
        }
        diagnostics_.progress("  >> Decoding office:binary-data to " + path);
        diagnostics_.progress("    >> " + std::to_string(file->written() / 1024) + "K written");
    }
    add_picture_file(name);
}

void Reader::add_picture_file(std::string name) {
    const double width = frame_widths_.empty() ? 0 : frame_widths_.back();
    // What the frame cuts off the picture (fo:clip of its graphic style).
    const ClipLengths clip = frame_clips_.empty() ? ClipLengths{} : frame_clips_.back();
    const double height = frame_heights_.empty() ? 0 : frame_heights_.back();
    write_picture(w_, sources_.image_dir, sources_.pictures, std::move(name), width, {}, clip, height);
}

// The picture an office suite stores beside an embedded object that is not
// a formula (a chart, a drawing, a text document): copied out of the
// package, under a name without blanks or folders.
void Reader::add_replacement(std::string_view entry) {
    if (sources_.archive == nullptr || sources_.image_dir.empty() || has_parent_segment(entry) ||
        entry.starts_with('/') || !has_entry(sources_.archive, std::string(entry).c_str())) {
        w_.linked_picture();
        return;
    }
    std::string name(entry);
    for (char& c : name) {
        if (c == '/' || c == ' ' || c == '\\' || c == '{' || c == '}' || c == '%' || c == '#' || c == '^') c = '_';
    }
    const std::string path = sources_.image_dir + "/" + name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (extract_entry(sources_.archive, std::string(entry).c_str(), path, diagnostics_) != 0) {
            w_.linked_picture();
            return;
        }
    }
    add_picture_file(std::move(name));
}

void Reader::table_column(const char** attrs) {
    const ColumnWidth width = styles_.column_width(attr_value(attrs, "table:style-name"));
    constexpr int kMostColumns = 1000;
    const int repeated = std::clamp(read_int(attr_value(attrs, "table:number-columns-repeated")), 1, kMostColumns);
    for (int i = 0; i < repeated; ++i) w_.table_column(width);
}

void Reader::anchor(char kind, const char** attrs, const char* attribute) {
    if (cited_.empty()) return;
    const char* name = attr_value(attrs, attribute);
    if (name == nullptr) return;
    std::string key = key_of(kind, name);
    if (cited_.contains(key)) w_.anchor(key);
}

// A reference whose target is in the document, in a form LaTeX can
// compute: begins it and gives true.
bool Reader::reference(Element element, const char** attrs) {
    const char* name = attr_value(attrs, "text:ref-name");
    if (name == nullptr || targets_.empty()) return false;
    const char kind = element == Element::sequence_ref ? 's' : element == Element::bookmark_ref ? 'b' : 'r';
    std::string key = key_of(kind, name);
    if (!targets_.contains(key)) return false;
    const char* format_value = attr_value(attrs, "text:reference-format");
    std::string_view format = format_value != nullptr ? format_value : "";
    RefForm form = RefForm::text;
    if (kind == 's') {
        if (format == "value")
            form = RefForm::number;
        else if (format == "category-and-value")
            form = RefForm::word_and_number;
    } else if (format == "chapter" || format == "number" || format == "number-all-superior" ||
               format == "number-no-superior") {
        form = RefForm::number;
    } else if (format == "page") {
        form = RefForm::page;
    }
    if (form == RefForm::text) return false;
    w_.begin_reference(form, key);
    return true;
}

// A link: to a bookmark of the document ("#Name"), else to the address it
// gives; its text in the character style it names (a link's usual look).
Reader::Undo Reader::link(const char** attrs) {
    const char* href = attr_value(attrs, "xlink:href");
    std::string_view target = href != nullptr ? href : "";
    if (target.starts_with('#'))
        w_.begin_internal_link(target.substr(1));
    else
        w_.begin_link(target);
    const char* style = attr_value(attrs, "text:style-name");
    if (style == nullptr) return Undo::link;
    w_.begin_span(styles_.text_look(style).text);
    return Undo::styled_link;
}

void Reader::start(std::string_view name, const char** attrs) {
    const Element element = element_of(name);
    if (mute_depth_ > 0) {
        if (pending_index_) {
            flush_run();
            index_title_open_ = name == "text:index-title-template";
            if (name == "text:index-body") write_pending_index();
            if (name == "text:table-of-content-entry-template") learn_entry_look(attrs);
        }
        open_.push_back(Undo::mute);
        ++mute_depth_;
        return;
    }
    const bool first_in_item = item_pending_;
    if (item_pending_) settle_item(element);
    Undo undo = Undo::none;
    switch (element) {
    case Element::heading: {
        const ParagraphStyle& style = styles_.paragraph_look(attr_value(attrs, "text:style-name")).style;
        TextStyle look = style.text;
        // A size the style sets over body text's stays inside the command.
        if (style.size >= kLargerText) look.size = style.size;
        page_at(attr_value(attrs, "text:style-name"), style.page_break_before);
        w_.begin_heading(read_int(attr_value(attrs, "text:outline-level")), look, heading_number(attrs, first_in_item));
        undo = Undo::heading;
        heading_open_ = !outline_links_.empty();
        heading_text_.clear();
        break;
    }
    case Element::paragraph: {
        const ParagraphLook& look = styles_.paragraph_look(attr_value(attrs, "text:style-name"));
        if (look.hidden) {
            undo = omit_element();
            break;
        }
        page_at(attr_value(attrs, "text:style-name"), false);
        w_.begin_paragraph(look.style);
        undo = Undo::paragraph;
        break;
    }
    case Element::span: {
        const TextLook& look = styles_.text_look(attr_value(attrs, "text:style-name"));
        if (look.hidden) {
            undo = omit_element();
            break;
        }
        w_.begin_span(look.text);
        undo = Undo::span;
        break;
    }
    case Element::list:
        begin_list(attrs);
        undo = Undo::list;
        break;
    case Element::placeholder: undo = omit_element(); break;
    case Element::hidden_text:
    case Element::section: {
        const bool hidden = element == Element::hidden_text
                                ? std::strcmp(
                                      attr_value(attrs, "text:is-hidden") ? attr_value(attrs, "text:is-hidden") : "",
                                      "true") == 0
                                : std::strcmp(
                                      attr_value(attrs, "text:display") ? attr_value(attrs, "text:display") : "",
                                      "none") == 0;
        if (hidden) {
            undo = omit_element();
        } else if (element == Element::section) {
            w_.begin_section();
            undo = begin_section_columns(attr_value(attrs, "text:style-name")) ? Undo::section_columns : Undo::section;
        }
        break;
    }
    case Element::hidden_paragraph: {
        w_.begin_omitted();
        undo = Undo::omitted;
        const char* is_hidden = attr_value(attrs, "text:is-hidden");
        // The rest of the paragraph is hidden: its end lifts the mute.
        if (is_hidden != nullptr && std::strcmp(is_hidden, "true") == 0) {
            for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
                if (*it == Undo::paragraph) {
                    *it = Undo::hiding_paragraph;
                    ++mute_depth_;
                    break;
                }
            }
        }
        break;
    }
    case Element::font_face: styles_.learn_font_face(attrs); break;
    case Element::paragraph_properties: styles_.learn_paragraph_properties(attrs); break;
    case Element::default_style: styles_.learn_style(attrs, true); break;
    case Element::list_item:
    case Element::list_header:
        item_pending_ = true;
        item_header_ = element == Element::list_header;
        item_start_.reset();
        // Some writers store a stray large number here; a label that long
        // is no label the document means.
        if (const char* value = attr_value(attrs, "text:start-value"); value != nullptr && !item_header_) {
            char* end = nullptr;
            const long start = std::strtol(value, &end, 10);
            if (end != value && start >= 0 && start <= 1000000) item_start_ = static_cast<int>(start);
        }
        undo = Undo::item;
        break;
    case Element::list_style: styles_.learn_list_style(attrs); break;
    case Element::outline_style: styles_.learn_outline_style(); break;
    case Element::list_level_bullet:
    case Element::list_level_number:
        styles_.learn_list_level(attrs,
                                 element == Element::list_level_number ? ListKind::enumerate : ListKind::itemize);
        break;
    case Element::style:
        styles_.learn_style(attrs);
        learn_section_style(attrs);
        break;
    case Element::columns:
    case Element::column_sep: learn_section_columns(element == Element::columns, attrs); break;
    case Element::text_properties:
        styles_.learn_text_properties(attrs);
        if (!embedded()) w_.document_language(styles_.default_language());
        break;
    case Element::image:
        // The picture stored for a formula written in its place is left
        // out; the formula then takes its display form.
        if (!frame_formulas_.empty() && frame_formulas_.back()) {
            if (sources_.flat && attr_value(attrs, "xlink:href") == nullptr) {
                undo = omit_element();  // its office:binary-data is not decoded
                break;
            }
            w_.begin_omitted();
            undo = Undo::omitted;
        }
        if (sources_.flat && attr_value(attrs, "xlink:href") == nullptr) {
            // The picture is the office:binary-data inside.
            const char* type = attr_value(attrs, "draw:mime-type");
            binary_type_ = type != nullptr ? type : "";
            break;
        }
        add_picture(attrs);
        break;
    case Element::binary_data:
        if (sources_.flat && !binary_) {
            begin_binary_picture();
            undo = Undo::binary_picture;
        }
        break;
    case Element::styles:
        // Text in styles (a date style's separators) is no text of the
        // document.
        ++styles_depth_;
        undo = Undo::styles;
        if (sources_.flat && name == "office:styles") {
            styles_.set_learning_shared(true);
            undo = Undo::shared_styles;
        }
        break;
    case Element::object:
        if (sources_.flat && attr_value(attrs, "xlink:href") == nullptr) {
            // The object stands inline: its MathML is gathered up to its end.
            w_.begin_omitted();
            w_.end_omitted();
            gathering_ = true;
            gathered_.clear();
            gathered_kind_ = Gathered::math;
            gather_depth_ = 0;
            undo = Undo::inline_object;
            break;
        }
        if (!frame_formulas_.empty())
            frame_formulas_.back() = embedded_object(attrs);
        else
            embedded_object(attrs);
        undo = Undo::mute;
        ++mute_depth_;
        break;
    case Element::frame:
        frame_widths_.push_back(length_in_mm(attr_value(attrs, "svg:width")));
        frame_heights_.push_back(length_in_mm(attr_value(attrs, "svg:height")));
        frame_clips_.push_back(styles_.clip(attr_value(attrs, "draw:style-name")));
        frame_formulas_.push_back(false);
        {
            const char* anchor = attr_value(attrs, "text:anchor-type");
            frame_as_char_.push_back(anchor != nullptr && std::strcmp(anchor, "as-char") == 0);
        }
        w_.begin_frame(frame_widths_.back(), frame_as_char_.back());
        undo = Undo::frame;
        break;
    case Element::table:
        w_.begin_table();
        undo = Undo::table;
        break;
    case Element::table_row:
        w_.begin_row();
        undo = Undo::row;
        break;
    case Element::table_cell:
    case Element::covered_cell:
        w_.begin_cell(read_int(attr_value(attrs, "table:number-columns-spanned")), element == Element::covered_cell,
                      styles_.cell_lines(attr_value(attrs, "table:style-name")));
        undo = Undo::cell;
        break;
    case Element::note_body:
        w_.begin_note(endnote_);
        undo = Undo::note;
        break;
    case Element::line_break: w_.line_break(); break;
    case Element::tab: w_.blank(4); break;
    case Element::space: {
        const int count = read_int(attr_value(attrs, "text:c"));
        w_.blank(count > 0 ? count : 1);
        break;
    }
    case Element::sequence:
        w_.begin_sequence();
        anchor('s', attrs, "text:ref-name");
        undo = Undo::sequence;
        break;
    case Element::sequence_ref:
    case Element::bookmark_ref:
    case Element::reference_ref:
        if (reference(element, attrs)) {
            undo = Undo::reference;
        } else {
            w_.begin_omitted();
            undo = Undo::omitted;
        }
        break;
    case Element::bookmark:
    case Element::reference_mark:
        w_.begin_omitted();
        undo = Undo::omitted;
        anchor(element == Element::bookmark ? 'b' : 'r', attrs, "text:name");
        if (element == Element::bookmark) {
            const char* name = attr_value(attrs, "text:name");
            if (name != nullptr && link_names_.contains(name)) w_.bookmark(name);
        }
        break;
    case Element::link: undo = link(attrs); break;
    case Element::contents:
    case Element::figure_index:
    case Element::table_index:
        // LaTeX makes the index with the right page numbers; the entries
        // the office suite froze in the document are left out.
        // Written once its title is known: at its frozen body, or its end.
        pending_index_ = element == Element::contents       ? IndexKind::contents
                         : element == Element::figure_index ? IndexKind::figures
                                                            : IndexKind::tables;
        index_title_.clear();
        index_look_ = {};
        w_.begin_omitted();
        undo = Undo::muted_omitted;
        ++mute_depth_;
        break;
    case Element::table_column: table_column(attrs); break;
    case Element::column_properties: styles_.learn_column_width(column_width_of(attrs)); break;
    case Element::cell_properties: styles_.learn_cell_lines(attrs); break;
    case Element::graphic_properties: styles_.learn_graphic_properties(attrs); break;
    case Element::muted:
        if (const auto lost = lost_of(name)) diagnostics_.count(*lost);
        w_.begin_omitted();
        undo = Undo::muted_omitted;
        ++mute_depth_;
        break;
    case Element::soft_page_break: w_.layout_page_end(); break;
    case Element::note:
        if (const char* kind = attr_value(attrs, "text:note-class")) endnote_ = std::strcmp(kind, "endnote") == 0;
        [[fallthrough]];
    case Element::other:
        if (const auto lost = lost_of(name)) diagnostics_.count(*lost);
        w_.begin_omitted();
        undo = Undo::omitted;
        break;
    }
    open_.push_back(undo);
}

// A heading is numbered by the list it opens an item of, else by the
// outline style; a heading that is a list header, or stands further on in
// an item, has no number.
std::optional<HeadingNumber> Reader::heading_number(const char** attrs, bool first_in_item) {
    const char* header = attr_value(attrs, "text:is-list-header");
    if ((header != nullptr && std::strcmp(header, "true") == 0) || (!lists_.empty() && !first_in_item)) {
        return HeadingNumber{};
    }
    if (!lists_.empty()) {
        HeadingNumber number{styles_.list_label(lists_.back().style.c_str(), static_cast<int>(lists_.size())),
                             lists_.back().next - 1};
        if (number.label.pieces.empty() && number.label.bullet.empty()) return std::nullopt;  // nothing said
        return number;
    }
    const int level = std::clamp(read_int(attr_value(attrs, "text:outline-level")), 1, 10);
    std::optional<ListLabel> label = styles_.outline_label(level);
    if (!label) return std::nullopt;
    const int count = ++outline_counts_[static_cast<std::size_t>(level - 1)];
    for (std::size_t below = static_cast<std::size_t>(level); below < outline_counts_.size(); ++below) {
        outline_counts_[below] = 0;
    }
    const int start = label->start;
    return HeadingNumber{std::move(*label), start + count - 1};
}

void Reader::begin_list(const char** attrs) {
    // A nested list without a style of its own takes its kinds and labels
    // from the list around it, at its own depth.
    const char* style = attr_value(attrs, "text:style-name");
    OpenList list;
    list.style = style != nullptr ? style : lists_.empty() ? "" : lists_.back().style;
    if (const char* id = attr_value(attrs, "xml:id")) list.id = id;
    const int depth = static_cast<int>(lists_.size()) + 1;
    ListLabel label = styles_.list_label(list.style.c_str(), depth);
    if (depth == 1) {
        // A list may go on counting where an earlier one stopped.
        const char* continued = attr_value(attrs, "text:continue-list");
        const char* numbering = attr_value(attrs, "text:continue-numbering");
        if (continued != nullptr) {
            if (auto it = next_by_id_.find(continued); it != next_by_id_.end()) label.start = it->second;
        } else if (numbering != nullptr && std::strcmp(numbering, "true") == 0) {
            auto it = next_by_style_.find(list.style);
            label.start = it != next_by_style_.end() ? it->second : last_next_ > 0 ? last_next_ : label.start;
        }
    }
    list.next = label.start;
    const ListKind kind = styles_.list_kind(list.style.c_str(), depth);
    lists_.push_back(std::move(list));
    w_.begin_list(kind, std::move(label));
}

void Reader::end_list() {
    if (!lists_.empty()) {
        const OpenList& list = lists_.back();
        if (lists_.size() == 1) {
            next_by_style_[list.style] = list.next;
            if (!list.id.empty()) next_by_id_[list.id] = list.next;
            last_next_ = list.next;
        }
        lists_.pop_back();
    }
    w_.end_list();
}

// An item's label is written at its first child: none before a nested
// list (the writer gives the item an empty label if it needs one) or a
// heading, which the list numbers but which is written as a heading.
void Reader::settle_item(Element element) {
    switch (element) {
    case Element::soft_page_break:
    case Element::bookmark:
    case Element::reference_mark: return;
    case Element::list: break;
    case Element::heading:
        if (item_start_ && !lists_.empty()) lists_.back().next = *item_start_;
        if (!item_header_ && !lists_.empty()) ++lists_.back().next;
        break;
    default:
        w_.begin_item(item_header_, item_start_);
        if (item_start_ && !lists_.empty()) lists_.back().next = *item_start_;
        if (!item_header_ && !lists_.empty()) ++lists_.back().next;
        break;
    }
    item_pending_ = false;
}

void Reader::end_element(Undo undo) {
    switch (undo) {
    case Undo::paragraph: w_.end_paragraph(); break;
    case Undo::heading:
        if (heading_open_) {
            // A link leads here by the heading's text: its label is the
            // heading's.
            flush_run();
            heading_open_ = false;
            std::string_view text = heading_text_;
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
            while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
            if (auto it = outline_links_.find(std::string(text)); it != outline_links_.end()) {
                w_.bookmark(it->second);
                outline_links_.erase(it);
            }
        }
        w_.end_heading();
        break;
    case Undo::span: w_.end_span(); break;
    case Undo::list: end_list(); break;
    case Undo::item:
        item_pending_ = false;  // an empty item shows nothing
        w_.end_item();
        break;
    case Undo::hiding_paragraph:
        --mute_depth_;
        w_.end_paragraph();
        break;
    case Undo::frame:
        if (!frame_widths_.empty()) frame_widths_.pop_back();
        if (!frame_heights_.empty()) frame_heights_.pop_back();
        if (!frame_clips_.empty()) frame_clips_.pop_back();
        if (!frame_formulas_.empty()) frame_formulas_.pop_back();
        if (!frame_as_char_.empty()) frame_as_char_.pop_back();
        w_.end_frame();
        break;
    case Undo::table: w_.end_table(); break;
    case Undo::row: w_.end_row(); break;
    case Undo::cell: w_.end_cell(); break;
    case Undo::note: w_.end_note(); break;
    case Undo::sequence: w_.end_sequence(); break;
    case Undo::reference: w_.end_reference(); break;
    case Undo::styled_link:
        w_.end_span();
        w_.end_link();
        break;
    case Undo::link: w_.end_link(); break;
    case Undo::none: break;
    case Undo::binary_picture: end_binary_picture(); break;
    case Undo::shared_styles:
        styles_.set_learning_shared(false);
        --styles_depth_;
        break;
    case Undo::styles: --styles_depth_; break;
    case Undo::inline_object: {
        gathering_ = false;
        const bool written = inline_formula();
        if (!frame_formulas_.empty()) frame_formulas_.back() = written;
        break;
    }
    case Undo::omitted: w_.end_omitted(); break;
    case Undo::section: w_.end_section(); break;
    case Undo::section_columns:
        w_.end_columns();
        w_.end_section();
        break;
    case Undo::mute:
    case Undo::muted_omitted:
        index_title_open_ = false;
        if (--mute_depth_ == 0) write_pending_index();
        if (undo == Undo::muted_omitted) w_.end_omitted();
        break;
    }
}

// The look of a table of contents' entries of one outline level.
void Reader::learn_entry_look(const char** attrs) {
    const char* level = attr_value(attrs, "text:outline-level");
    const char* style = attr_value(attrs, "text:style-name");
    if (level == nullptr || style == nullptr || level[0] < '1' || level[0] > '3' || level[1] != '\0') return;
    index_look_[static_cast<std::size_t>(level[0] - '1')] = styles_.paragraph_look(style).style.text.on;
}

void Reader::write_pending_index() {
    if (!pending_index_) return;
    // An index is the whole document's: one in an embedded document is left
    // out with its entries.
    if (!embedded()) w_.index(*pending_index_, index_title_, index_look_);
    index_look_ = {};
    pending_index_.reset();
    index_title_open_ = false;
}

void Reader::end() {
    if (open_.empty()) return;
    const Undo undo = open_.back();
    open_.pop_back();
    end_element(undo);
}

// ---- callbacks ---------------------------------------------------------------

namespace {

// A master page's header or footer (style:header, style:footer-left,
// style:header-first...) that the page shows.
bool page_part(std::string_view name, const char** attrs) {
    if (!name.starts_with("style:header") && !name.starts_with("style:footer")) return false;
    const std::string_view rest = name.substr(12);
    if (!rest.empty() && rest != "-left" && rest != "-first") return false;
    const char* display = attr_value(attrs, "style:display");
    return display == nullptr || std::strcmp(display, "false") != 0;
}

}  // namespace

void Callbacks::Styles::start(const char* name, const char** attrs) {
    if (page_part_depth > 0) {
        ++page_part_depth;
        return;
    }
    if (page_part(name, attrs)) {
        page_part_depth = 1;
        return;
    }
    switch (element_of(name)) {
    case Element::style: r.styles_.learn_style(attrs); break;
    case Element::default_style: r.styles_.learn_style(attrs, true); break;
    case Element::paragraph_properties: r.styles_.learn_paragraph_properties(attrs); break;
    case Element::font_face: r.styles_.learn_font_face(attrs); break;
    case Element::text_properties:
        r.styles_.learn_text_properties(attrs);
        if (!r.embedded()) r.w_.document_language(r.styles_.default_language());
        break;
    case Element::column_properties: r.styles_.learn_column_width(column_width_of(attrs)); break;
    case Element::cell_properties: r.styles_.learn_cell_lines(attrs); break;
    case Element::graphic_properties: r.styles_.learn_graphic_properties(attrs); break;
    case Element::list_style: r.styles_.learn_list_style(attrs); break;
    case Element::outline_style: r.styles_.learn_outline_style(); break;
    case Element::list_level_bullet: r.styles_.learn_list_level(attrs, ListKind::itemize); break;
    case Element::list_level_number: r.styles_.learn_list_level(attrs, ListKind::enumerate); break;
    default: break;
    }
}

ParseResult Reader::learn_shared_styles(std::string_view xml) {
    ParserPtr parser(XML_ParserCreate(nullptr));  // the encoding the document declares, UTF-8 by default
    Callbacks::Styles styles{*this};
    if (!parser) return {false, 0, "out of memory"};
    styles_.set_learning_shared(true);
    set_handler(parser.get(), styles);
    ParseResult result = parse_in_pieces(parser.get(), xml, 0, styles.failed);
    styles_.set_learning_shared(false);
    if (!embedded()) learn_page(xml);
    return result;
}

namespace {

// Internal links lead to bookmarks, which then need labels.
constexpr std::string_view kInternalLink = "xlink:href=\"#";

// Whether the text holds a reference element or an internal link. Both
// hold "ref" ("text:sequence-ref", "xlink:href"), rare in other names:
// one look for its 'r' and 'f', then at what stands around them.
bool has_reference_element(std::string_view xml) {
    static constexpr std::string_view kNames[] = {"text:sequence", "text:bookmark", "text:reference"};
    constexpr std::size_t kLinkR = 7;  // the 'r' of kInternalLink
    const auto found_at = [xml](std::size_t r) {
        if (xml.compare(r, 3, "ref") != 0) return false;
        if (r >= kLinkR && xml.compare(r - kLinkR, kInternalLink.size(), kInternalLink) == 0) return true;
        if (r == 0 || xml[r - 1] != '-') return false;
        for (std::string_view name : kNames) {
            if (r > name.size() && xml.substr(r - 1 - name.size(), name.size()) == name) return true;
        }
        return false;
    };
    std::size_t at = 0;
#if defined(__SSE2__)
    // 32 bytes a turn: a place with 'r' there and 'f' two bytes on.
    const auto pairs = [&xml](std::size_t from) {
        const char* base = xml.data() + from;
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base));
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 2));
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(r, _mm_set1_epi8('r')), _mm_cmpeq_epi8(f, _mm_set1_epi8('f')))));
    };
    for (; at + 32 + 2 <= xml.size(); at += 32) {
        for (std::uint32_t mask = pairs(at) | pairs(at + 16) << 16; mask != 0; mask &= mask - 1) {
            if (found_at(at + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
        }
    }
#endif
    for (; at < xml.size(); ++at) {
        if (found_at(at)) return true;
    }
    return false;
}

struct ReferenceScan {
    std::unordered_set<std::string>* targets = nullptr;
    std::unordered_set<std::string>* cited = nullptr;
    std::unordered_set<std::string>* link_names = nullptr;  // bookmarks internal links lead to
    int heading_depth = 0;
    int index_depth = 0;  // inside an index: LaTeX writes its entries, their links are gone
    bool failed = false;

    void start(const char* name, const char** attrs) {
        const Element element = element_of(name);
        switch (element) {
        case Element::heading: ++heading_depth; break;
        case Element::contents:
        case Element::figure_index:
        case Element::table_index: ++index_depth; break;
        case Element::sequence:
            if (const char* n = attr_value(attrs, "text:ref-name")) targets->insert(key_of('s', n));
            break;
        case Element::bookmark:
        case Element::reference_mark:
            if (const char* n = attr_value(attrs, "text:name"); n != nullptr && heading_depth > 0) {
                targets->insert(key_of(element == Element::bookmark ? 'b' : 'r', n));
            }
            break;
        case Element::link:
            if (const char* href = attr_value(attrs, "xlink:href");
                href != nullptr && href[0] == '#' && index_depth == 0) {
                link_names->insert(href + 1);
            }
            break;
        case Element::sequence_ref:
        case Element::bookmark_ref:
        case Element::reference_ref:
            if (const char* n = attr_value(attrs, "text:ref-name")) {
                const char kind = element == Element::sequence_ref ? 's' : element == Element::bookmark_ref ? 'b' : 'r';
                cited->insert(key_of(kind, n));
            }
            break;
        default: break;
        }
    }
    void end(const char* name) {
        const Element element = element_of(name);
        if (element == Element::heading) --heading_depth;
        if (element == Element::contents || element == Element::figure_index || element == Element::table_index) {
            --index_depth;
        }
    }
};

}  // namespace

namespace {

// The parts of a flat document that a package keeps beside content.xml,
// and its objects (a package keeps them in folders of their own; a
// formula's text is not the body's).
constexpr std::string_view kOtherParts[] = {"office:meta",          "office:settings", "office:scripts",
                                            "office:master-styles", "office:styles",   "draw:object"};
// Each found by a pair of its bytes that seldom stand together elsewhere.
struct Prefix {
    std::string_view text;
    std::size_t p, q;
};
constexpr Prefix kPrefixes[] = {{"<draw:object", 7, 8}, {"<office:", 2, 3}};
constexpr std::size_t kLongestOpening = 22;  // "<office:master-styles" and the byte after it

// The part whose start tag begins at data[at] ('<'): its name, or empty.
std::string_view other_part_at(std::string_view data, std::size_t at) {
    for (std::string_view part : kOtherParts) {
        const std::size_t end = at + 1 + part.size();
        if (end < data.size() && data.compare(at + 1, part.size(), part) == 0 &&
            std::strchr(" \t\r\n/>", data[end]) != nullptr) {
            return part;
        }
    }
    return {};
}

}  // namespace

bool FlatLook::operator()(std::string_view piece) {
    constexpr std::size_t npos = std::string_view::npos;
    std::string joined;
    std::string_view data = piece;
    if (!seam_.empty()) {
        joined = seam_ + std::string(piece);
        data = joined;
        seam_.clear();
    }
    std::size_t at = 0;
    while (at < data.size()) {
        if (closing_.empty()) {
            // Looking at text: up to the next start of another part. A tag
            // is told once its name has ended in the bytes at hand.
            const auto told = [data](std::size_t tag) {
                return tag + kLongestOpening <= data.size() || data.find_first_of(" \t\r\n/>", tag) != npos;
            };
            std::size_t open = npos;
            // Inside the body only objects are looked for: a part after it
            // is looked at (more is looked at, never less).
            for (const Prefix& prefix : std::span(kPrefixes).first(in_body_ ? 1 : 2)) {
                std::size_t found = find_by_pair(data, prefix.text, at, prefix.p, prefix.q);
                while (found != npos && found < open && told(found) && other_part_at(data, found).empty()) {
                    found = find_by_pair(data, prefix.text, found + 1, prefix.p, prefix.q);
                }
                open = std::min(open, found);
            }
            if (!in_body_) in_body_ = data.substr(0, std::min(open, data.size())).find("<office:body", at) != npos;
            if (open == npos || !told(open)) {
                // A tag that may start one, cut by the piece's end, waits
                // for the next piece.
                std::size_t keep = open == npos ? data.size() : open;
                const std::size_t last = data.rfind('<');
                if (open == npos && last != npos && last >= at && !told(last)) keep = last;
                if (keep > at && !look_(data.substr(at, keep - at))) return false;
                seam_.assign(data.substr(keep));
                return true;
            }
            if (open > at && !look_(data.substr(at, open - at))) return false;
            closing_ = "</";
            closing_ += other_part_at(data, open);
            // The start tag: an element closed in it holds nothing.
            const std::size_t close = data.find('>', open);
            if (close == std::string_view::npos) {
                // Its end is in a later piece: looked at again with it. A
                // start tag longer than any real one is taken to open an
                // element that holds something.
                constexpr std::size_t kLongestTag = std::size_t{64} << 10;
                if (data.size() - open < kLongestTag) {
                    closing_.clear();
                    seam_.assign(data.substr(open));
                    return true;
                }
                break;
            }
            if (data[close - 1] == '/') closing_.clear();
            at = close + 1;
        } else {
            const std::size_t end = data.find(closing_, at);
            if (end == std::string_view::npos) {
                const std::size_t keep = std::max(at, data.size() - std::min(data.size(), closing_.size() - 1));
                seam_.assign(data.substr(keep));
                return true;
            }
            closing_.clear();
            at = end;
        }
    }
    return true;
}

void BodyLook::look(std::string_view piece) {
    if (!references_) references_ = seams_.look(piece, has_reference_element);
}

// Targets may stand after the references that cite them: a quick parse
// first finds the sequences, the bookmarks and reference marks in headings,
// and the names cited.
void Reader::find_references(Body& body) {
    ParserPtr parser(XML_ParserCreate(nullptr));
    if (!parser) return;
    ReferenceScan scan{&targets_, &cited_, &link_names_};
    set_handler(parser.get(), scan);
    // A body that is not well-formed keeps what stands before the fault:
    // the parse that follows reports it.
    look_through(body,
                 [&parser](std::string_view piece) {
                     return XML_Parse(parser.get(), piece.data(), static_cast<int>(piece.size()), XML_FALSE) !=
                            XML_STATUS_ERROR;
                 }) &&
        XML_Parse(parser.get(), nullptr, 0, XML_TRUE) != XML_STATUS_ERROR;
    if (scan.failed) {
        targets_.clear();
        cited_.clear();
        link_names_.clear();
        return;
    }
    constexpr std::string_view kOutline = "|outline";
    for (const std::string& name : link_names_) {
        if (!name.ends_with(kOutline)) continue;
        std::string_view text(name.data(), name.size() - kOutline.size());
        outline_links_.try_emplace(std::string(text), name);
        while (!text.empty() && ((text.front() >= '0' && text.front() <= '9') || text.front() == '.'))
            text.remove_prefix(1);
        outline_links_.try_emplace(std::string(text), name);
    }
    // Only targets something cites matter, and only citations of targets.
    std::erase_if(targets_, [&](const std::string& key) { return !cited_.contains(key); });
    std::erase_if(cited_, [&](const std::string& key) { return !targets_.contains(key); });
}

// The encoding the document declares, UTF-8 by default.
ParserPtr Reader::make_parser() { return ParserPtr(XML_ParserCreate(nullptr)); }

ParseResult Reader::read(std::string_view xml, std::size_t chunk) {
    // Documents without references skip the quick parse.
    if (has_reference_element(xml)) {
        TextBody body(xml);
        find_references(body);
    }
    return parse(make_parser(), [&](XML_Parser parser) { return parse_in_pieces(parser, xml, chunk, failed_); });
}

ParseResult Reader::read_body(ParserPtr parser, Body& body, const BodyLook* looked) {
    BodyLook own;
    if (looked == nullptr) {
        look_through(body, [&own](std::string_view piece) {
            own.look(piece);
            return !own.references();
        });
        looked = &own;
    }
    if (looked->references()) find_references(body);
    return parse(std::move(parser), [&](XML_Parser p) { return parse_body(p, body, failed_); });
}

template <typename Feed>
ParseResult Reader::parse(ParserPtr parser, const Feed& feed) {
    ParseResult result;
    if (!parser) {
        result.ok = false;
        result.error_text = "out of memory";
        if (!embedded()) w_.finish();
        return result;
    }
    Callbacks::Body events{*this, failed_};
    set_handler(parser.get(), events);
    result = feed(parser.get());
    // Whatever the document left open is closed, innermost first; a
    // picture it cut off is not kept.
    if (binary_) binary_->cut();
    flush_run();
    while (!open_.empty()) end();
    // An embedded document ends inside its holder's frame.
    if (!embedded()) {
        finish_page();
        w_.finish();
    }
    return result;
}

}  // namespace skelvor::odt
