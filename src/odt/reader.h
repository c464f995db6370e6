// The OpenDocument reader: parses content.xml with expat and calls the
// LaTeX writer's events. It reads element names, attributes and styles;
// what the events become in LaTeX is the writer's business.
#pragma once

#include <zip.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kit/diagnostics.h"
#include "latex/writer.h"
#include "package/xml.h"
#include "odt/elements.h"
#include "odt/page.h"
#include "odt/styles.h"
#include "package/picture_convert.h"
#include "package/search.h"
#include "package/flat.h"

namespace skelvor::odt {

using ParseResult = skelvor::ParseResult;

// What the package gives the reader besides content.xml.
struct SeenObjects;

struct Sources {
    zip_t* archive = nullptr;  // embedded objects; none in tests that read XML only
    // Where pictures were copied; empty: every picture counts as copied.
    std::string image_dir;
    // Turns pictures pdflatex cannot include into ones it can; none: only
    // PNG, JPEG and PDF are included.
    PictureConverter* pictures = nullptr;
    // For a document embedded in the package: its folder ("Object 1/"),
    // which its own objects' names start from, and the folders of the
    // documents that hold it, outermost ("") first. Empty for the
    // package's own document.
    std::string folder = {};
    std::vector<std::string> holders = {};
    // The objects as a look before the body found them; none: each is
    // looked at when the body names it.
    SeenObjects* seen = nullptr;
    // A flat document (office:document): styles, pictures and formulas
    // stand in the one file, and white space laid out between its elements
    // is no text.
    bool flat = false;
};

// Looks at the text of a flat document (office:document) as the looks
// before the body see a package's content.xml: without what the package
// keeps in other parts (office:meta, office:settings, office:scripts,
// office:master-styles, office:styles), whose text is never written.
// Each piece's parts outside those go to `look`, in order.
class FlatLook {
public:
    explicit FlatLook(std::function<bool(std::string_view)> look) : look_(std::move(look)) {}
    bool operator()(std::string_view piece);

private:
    std::function<bool(std::string_view)> look_;
    std::string seam_;      // the end of the last piece, where a tag may have begun
    std::string closing_;   // the end tag being looked for; empty: looking at text
    bool in_body_ = false;  // office:body has begun
};

// Entry name of a formula object's content document: "./Object 1" ->
// "Object 1/content.xml".
std::string formula_entry_path(std::string_view href);

// What an embedded object's content document is, told by its root and the
// first child of its office:body: a document the reader converts (text,
// drawing), a chart or another office document (a spreadsheet: both shown
// by the picture stored beside them), or anything else, which is taken for a
// formula. An entry that cannot be read is taken for a formula too: the
// formula's reading reports why. `whole`, when given, receives the
// entry's bytes when the look read all of them (an entry of one piece).
enum class ObjectKind : std::uint8_t { formula, text, drawing, chart, other_document };
ObjectKind object_kind(zip_t* archive, const std::string& entry, std::string* whole = nullptr);

// Bytes of formulas a look at the package's objects keeps for the reader.
inline constexpr std::size_t kSeenFormulaBytes = std::size_t{8} << 20;

// The package's objects as one look before the body found them: the kind
// of every "FOLDER/content.xml", and the bytes of the formulas it read
// whole on the way (up to kSeenFormulaBytes in all), which the reader
// then takes instead of reading them again.
struct SeenObjects {
    std::unordered_map<std::string, ObjectKind> kinds;
    std::unordered_map<std::string, std::string> formulas;
};

// Looks at every object of the package; `text`, when given, is handed the
// text and drawing documents among them, each from its start, in pieces.
SeenObjects see_objects(zip_t* archive, const std::function<bool(std::string_view)>* text);

// How deep documents may stand inside one another: the package's own
// document holds objects of depth 1.
inline constexpr std::size_t kDeepestObject = 4;

// What the reader needs to know of content.xml before it parses it:
// whether it holds reference elements (then a quick parse first finds
// their targets). Taken over the pieces of the body in order, as part of
// a look the program takes anyway.
class BodyLook {
public:
    void look(std::string_view piece);
    bool references() const { return references_; }

private:
    Seams seams_{18};  // "text:reference-ref"
    bool references_ = false;
};

class Reader {
public:
    Reader(Writer& writer, Diagnostics& diagnostics, Sources sources = {});

    // Learns list and character styles from a styles document (styles.xml).
    // A styles document that is not well-formed gives the styles before
    // the fault.
    ParseResult learn_shared_styles(std::string_view xml);
    // Learns what a styles document says of the page (page.cpp): page
    // layouts, master pages, the body's and headings' look. Called by
    // learn_shared_styles.
    void learn_page(std::string_view styles_xml);
    // A flat document's styles up to its body: learnt for the page once
    // the parse has learnt the styles, at the body's first paragraph.
    void flat_page_styles(std::string xml) { flat_page_styles_ = std::move(xml); }
    // Parses `xml` in pieces of `chunk` bytes (0: all at once), then ends
    // whatever the document left open and finishes the writer.
    ParseResult read(std::string_view xml, std::size_t chunk = 0);
    // The same with content.xml read in pieces from `body` and parsed with
    // `parser`, one of make_parser()'s kind. `looked` is what a look over
    // the body already found; without it the reader takes that look itself.
    static ParserPtr make_parser();
    ParseResult read_body(ParserPtr parser, Body& body, const BodyLook* looked = nullptr);

private:
    // Parses with `parser` through `feed` (which parses the document and
    // says how that ended), then ends whatever the document left open.
    template <typename Feed>
    ParseResult parse(ParserPtr parser, const Feed& feed);

    friend struct Callbacks;

    // What an open element asks of the writer at its end.
    enum class Undo : std::uint8_t {
        none,     // nothing: the writer was not told of its start
        omitted,  // content left out of the LaTeX
        section,
        section_columns,  // a section set in columns of its own
        paragraph,
        heading,
        span,
        list,
        item,
        frame,
        table,
        row,
        cell,
        note,
        sequence,
        reference,
        mute,
        muted_omitted,  // left out, and so is all it holds
        link,
        styled_link,       // a link and the span of its style
        hiding_paragraph,  // a paragraph whose rest a hidden-paragraph field hides
        binary_picture,    // office:binary-data being decoded
        shared_styles,     // office:styles of a flat document
        styles,            // office:automatic-styles
        inline_object,     // a flat document's draw:object, its content gathered
    };

    void flush_run();
    void start(std::string_view name, const char** attrs);
    void end();
    void end_element(Undo undo);
    void add_picture(const char** attrs);
    // A flat document's picture: its office:binary-data decoded into the
    // image directory under a name of its own.
    void begin_binary_picture();
    void end_binary_picture();
    // A flat document's formula object: the MathML the draw:object holds,
    // gathered as text and translated at its end.
    void gather_start(std::string_view name, const char** attrs);
    void gather_text(std::string_view text);
    bool inline_formula();
    void add_picture_file(std::string name);
    void add_replacement(std::string_view entry);
    // True when the object was written: a formula, or an embedded
    // document that gave some text.
    bool embedded_object(const char** attrs);
    // `read`: the object's bytes when they were read already, else empty.
    bool formula_object(const std::string& entry, const char* href, std::string_view read = {});
    bool embedded_document(const std::string& entry, const char* href);
    // Whether this reader reads a document embedded in another one: it
    // then writes inside the holder's frame and leaves what is the whole
    // document's (its language, its end, indexes, cross-references) alone.
    bool embedded() const { return !sources_.holders.empty(); }
    // Leaves the element out, with all it holds.
    Undo omit_element() {
        w_.begin_omitted();
        ++mute_depth_;
        return Undo::muted_omitted;
    }
    // Targets cited by references before they stand: found by a quick
    // parse of the body when it holds reference elements.
    void find_references(Body& body);
    void table_column(const char** attrs);
    bool reference(Element element, const char** attrs);
    Undo link(const char** attrs);
    void anchor(char kind, const char** attrs, const char* attribute);

    Writer& w_;
    Diagnostics& diagnostics_;
    Sources sources_;
    Styles styles_;
    std::string run_;  // text between two element events, written once
    std::vector<Undo> open_;
    std::vector<double> frame_widths_;  // of the open frames
    std::vector<double> frame_heights_;
    std::vector<ClipLengths> frame_clips_;  // what each cuts off its picture
    std::vector<bool> frame_formulas_;      // whether each open frame's object was written in its place
    std::vector<bool> frame_as_char_;       // whether each open frame is anchored as a character
    // Open lists: the list style each takes its kinds and labels from,
    // and the number its next item takes.
    struct OpenList {
        std::string style;
        std::string id;  // xml:id, which a later list may continue
        int next = 1;
    };
    std::vector<OpenList> lists_;
    // A list item whose first child decides whether it gets a label: an
    // item that holds a heading or only a nested list has none.
    bool item_pending_ = false;
    bool item_header_ = false;
    std::optional<int> item_start_;  // text:start-value of the item: its number, which the next ones count on from
    // Where lists that ended would go on counting, for lists that continue
    // them: by list style, by xml:id, and the last one.
    std::unordered_map<std::string, int> next_by_style_;
    std::unordered_map<std::string, int> next_by_id_;
    int last_next_ = 0;
    // Headings counted by outline level, for the numbers the outline gives.
    std::array<int, 10> outline_counts_{};
    std::optional<HeadingNumber> heading_number(const char** attrs, bool first_in_item);
    void begin_list(const char** attrs);
    void end_list();
    void settle_item(Element element);
    int mute_depth_ = 0;    // open elements whose text nobody reads
    int styles_depth_ = 0;  // open office:styles and office:automatic-styles
    bool endnote_ = false;  // the note being read is an endnote
    // An index waiting for its title (the text of its title template).
    std::optional<IndexKind> pending_index_;
    std::string index_title_;
    ContentsLook index_look_{};  // of the entries, from their templates' styles
    bool index_title_open_ = false;
    void write_pending_index();
    void learn_entry_look(const char** attrs);
    // A flat document's pictures: the one being decoded, its media type
    // and how many were named so far.
    std::unique_ptr<Base64File> binary_;
    std::string binary_name_;
    std::string binary_type_;
    int binary_count_ = 0;
    // The pictures held whole before they were written (the small ones),
    // by a hash of their bytes: a picture given again is not written twice.
    struct HeldPicture {
        std::string name;
        std::string bytes;  // empty once too many were kept: the file is read again
    };
    std::unordered_multimap<std::size_t, HeldPicture> held_pictures_;
    std::size_t held_bytes_ = 0;
    // A flat document's draw:object being gathered: its MathML as text
    // (`gathering_`), how deep inside it the parser is, and how many there were.
    bool gathering_ = false;
    enum class Gathered : std::uint8_t { math, other, too_large } gathered_kind_ = Gathered::math;
    bool gathering_math() const { return gathering_ && gathered_kind_ == Gathered::math && gather_depth_ > 0; }
    std::string gathered_;
    int gather_depth_ = 0;
    int inline_count_ = 0;
    std::unordered_map<std::string, std::string> inline_formulas_;  // entry names, by the MathML's text
    bool failed_ = false;                                           // a callback met an exception: the parse stops
    // The master pages' headers and footers, which are not converted:
    // styles.xml's, or in a flat document the body's (muted there).
    bool wrote_text_ = false;  // some text other than blanks was written

    // Formula objects already translated, by entry name and form (inline
    // or display): documents cite the same object many times.
    struct Formula {
        long size = 0;
        bool translated = false;  // false: the flavour was not detected
        std::string display;
        std::string in_line;
    };
    void write_formula(const Formula& f);
    std::unordered_map<std::string, Formula> formulas_;
    std::unordered_map<std::string, ObjectKind> object_kinds_;  // by entry name, once looked at

    // Cross-references, found before the document is read: the targets
    // the document holds ("s:" a sequence's name, "b:" a bookmark and "r:"
    // a reference mark in a heading) and the names references cite.
    std::unordered_set<std::string> targets_;
    std::unordered_set<std::string> cited_;
    std::unordered_set<std::string> link_names_;  // bookmarks links lead to
    // Links to a heading by its text ("#1.2.Intro|outline", the number as
    // the document showed it then): by the heading's text, without and
    // with that number, the name the links lead to.
    std::unordered_map<std::string, std::string> outline_links_;
    std::string heading_text_;  // of the open heading, while outline_links_ waits for one
    bool heading_open_ = false;

    // The page (page.cpp): where a paragraph of `style` starts, the
    // document's first page style, another master page, or (`breaks`) a
    // new page; the body's look at the end, by the paragraph style most of
    // its paragraphs derive from.
    void page_at(const char* style, bool breaks);
    void finish_page();
    // Sections in columns: the columns of section styles, by name.
    void learn_section_style(const char** attrs);
    void learn_section_columns(bool columns, const char** attrs);
    bool begin_section_columns(const char* style);
    struct SectionColumns {
        int count = 1;
        double gap = 0;
        bool rule = false;
    };
    std::unordered_map<std::string, SectionColumns> section_columns_;
    SectionColumns* learning_section_ = nullptr;
    PageStyles pages_;
    std::string flat_page_styles_;
    bool page_started_ = false;
    std::size_t body_text_paragraphs_ = 0;  // deriving from the body text style
    std::size_t other_paragraphs_ = 0;
};

}  // namespace skelvor::odt
