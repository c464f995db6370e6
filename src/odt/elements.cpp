/*
 * Classifies the prefixed names of OpenDocument XML elements in two independent ways: element_of()
 * says which kind of element a name is, and lost_of() says what the output loses by it, if
 * anything. Both only read constant tables, so they share no changing state and may be called in
 * any order. element_of() picks a table from the first letters of the name and find() scans it for
 * the full name, while lost_of() strips the prefix and compares the rest. One name can have an
 * answer from both: "draw:object-ole" is muted as an element and also counts as a lost object
 * picture.
 */
#include "odt/elements.h"

namespace skelvor {
namespace {

// Holds the full name, prefix included, as a view of a string literal, so an entry owns nothing
// and stays valid for the whole run.
struct Name {
    std::string_view name;
    Element element;
};

// Names by prefix; each prefix's table is searched by length first.
constexpr Name kText[] = {
    {"text:a", Element::link},
    {"text:h", Element::heading},
    {"text:p", Element::paragraph},
    {"text:s", Element::space},
    {"text:tab", Element::tab},
    {"text:span", Element::span},
    {"text:list", Element::list},
    {"text:note", Element::note},
    {"text:sequence", Element::sequence},
    {"text:bookmark", Element::bookmark},
    {"text:sequence-ref", Element::sequence_ref},
    {"text:bookmark-ref", Element::bookmark_ref},
    {"text:reference-ref", Element::reference_ref},
    {"text:bookmark-start", Element::bookmark},
    {"text:reference-mark", Element::reference_mark},
    {"text:reference-mark-start", Element::reference_mark},
    {"text:list-item", Element::list_item},
    {"text:note-body", Element::note_body},
    {"text:line-break", Element::line_break},
    {"text:list-style", Element::list_style},
    {"text:list-header", Element::list_header},
    {"text:note-citation", Element::muted},
    {"text:placeholder", Element::placeholder},
    {"text:hidden-text", Element::hidden_text},
    {"text:section", Element::section},
    {"text:hidden-paragraph", Element::hidden_paragraph},
    {"text:sequence-decls", Element::muted},
    {"text:variable-decls", Element::muted},
    {"text:soft-page-break", Element::soft_page_break},
    {"text:tracked-changes", Element::muted},
    {"text:table-of-content", Element::contents},
    {"text:illustration-index", Element::figure_index},
    {"text:table-index", Element::table_index},
    // Templates of indexes: how entries look, not entries.
    {"text:table-of-content-source", Element::muted},
    {"text:illustration-index-source", Element::muted},
    {"text:alphabetical-index-source", Element::muted},
    {"text:table-index-source", Element::muted},
    {"text:object-index-source", Element::muted},
    {"text:user-index-source", Element::muted},
    {"text:bibliography-source", Element::muted},
    {"text:user-field-decls", Element::muted},
    {"text:list-level-style-bullet", Element::list_level_bullet},
    {"text:list-level-style-number", Element::list_level_number},
    {"text:list-level-style-image", Element::list_level_bullet},
    {"text:outline-style", Element::outline_style},
    {"text:outline-level-style", Element::list_level_number},
};

// "draw:object-ole" is listed here and, without its prefix, in kLostDraw as well. The two tables
// are read separately, so a change to one does not carry over to the other.
constexpr Name kDraw[] = {
    {"draw:image", Element::image},
    {"draw:frame", Element::frame},
    {"draw:object", Element::object},
    {"draw:object-ole", Element::muted},
};

constexpr Name kTable[] = {
    {"table:table", Element::table},
    {"table:table-row", Element::table_row},
    {"table:table-column", Element::table_column},
    {"table:table-cell", Element::table_cell},
    {"table:covered-table-cell", Element::covered_cell},
};

// Reached only by names that begin with "st". An entry with another prefix placed here would not
// be found.
constexpr Name kStyle[] = {
    {"style:style", Element::style},
    {"style:text-properties", Element::text_properties},
    {"style:font-face", Element::font_face},
    {"style:default-style", Element::default_style},
    {"style:paragraph-properties", Element::paragraph_properties},
    {"style:table-column-properties", Element::column_properties},
    {"style:table-cell-properties", Element::cell_properties},
    {"style:graphic-properties", Element::graphic_properties},
    {"style:columns", Element::columns},
    {"style:column-sep", Element::column_sep},
};

// Shared by the prefixes svg, office and presentation. An entry with a new prefix also needs a
// case in element_of() that leads here, unless its first letter already does.
constexpr Name kOther[] = {
    {"svg:desc", Element::muted},
    {"svg:title", Element::muted},
    {"office:forms", Element::muted},
    {"office:styles", Element::styles},
    {"office:automatic-styles", Element::styles},
    {"office:binary-data", Element::binary_data},
    // A flat document's other parts: what the package keeps in meta.xml,
    // settings.xml and styles.xml (headers and footers), and its macros.
    {"office:meta", Element::muted},
    {"office:scripts", Element::muted},
    {"office:settings", Element::muted},
    {"office:master-styles", Element::muted},
    {"office:annotation", Element::muted},
    {"office:annotation-end", Element::muted},
    // A drawing's notes pages: not on the drawing itself.
    {"presentation:notes", Element::muted},
};

// The table's length is deduced, so entries can be added without touching a count. `name` must not
// be empty, because its last letter is read; element_of() guarantees that by its length check.
template <std::size_t N>
Element find(const Name (&names)[N], std::string_view name) {
    // Names of one length mostly differ in their last letter: it is
    // compared before the whole name.
    for (const Name& n : names) {
        // Length and last letter only rule entries out cheaply; the full comparison decides.
        // "draw:image" and "draw:frame" both have ten letters and end in "e", so the first two
        // tests alone would confuse them.
        if (n.name.size() == name.size() && n.name.back() == name.back() && n.name == name) return n.element;
    }
    // A name that no entry matches is an ordinary result, not an error.
    return Element::other;
}

// Unlike Name, this holds the name without its prefix: "draw:rect" is stored as "rect".
struct LostName {
    std::string_view name;
    Lost lost;
};

// Elements that stand for something the output loses, past the prefix
// they share.
constexpr LostName kLostDraw[] = {
    {"custom-shape", Lost::shape},   {"rect", Lost::shape},
    {"line", Lost::shape},           {"polyline", Lost::shape},
    {"polygon", Lost::shape},        {"regular-polygon", Lost::shape},
    {"path", Lost::shape},           {"circle", Lost::shape},
    {"ellipse", Lost::shape},        {"connector", Lost::shape},
    {"measure", Lost::shape},        {"caption", Lost::shape},
    {"control", Lost::form_control}, {"object-ole", Lost::object_picture},
};
// Fields: text the office suite computed and froze at its last value.
constexpr std::string_view kFields[] = {
    "date",
    "time",
    "page-number",
    "page-continuation",
    "page-count",
    "paragraph-count",
    "word-count",
    "character-count",
    "table-count",
    "image-count",
    "object-count",
    "author-name",
    "author-initials",
    "creator",
    "initial-creator",
    "title",
    "subject",
    "description",
    "keywords",
    "creation-date",
    "creation-time",
    "modification-date",
    "modification-time",
    "print-date",
    "print-time",
    "printed-by",
    "editing-cycles",
    "editing-duration",
    "file-name",
    "template-name",
    "chapter",
    "variable-get",
    "variable-set",
    "variable-input",
    "user-field-get",
    "user-field-input",
    "user-defined",
    "expression",
    "text-input",
    "page-variable-get",
    "page-variable-set",
    "database-display",
    "database-name",
    "database-row-number",
    "conditional-text",
    "drop-down",
};

}  // namespace

// Returns nullopt for a name that stands for no loss. The annotation is tested by its full name
// first, since the other two branches accept only "draw:" and "text:" names.
std::optional<Lost> lost_of(std::string_view name) {
    if (name == "office:annotation") return Lost::comment;
    if (name.starts_with("draw:")) {
        // Both "draw:" and "text:" are five characters long, hence the 5 here and below.
        // "draw:circle" becomes "circle", which the table gives as a shape.
        const std::string_view local = name.substr(5);
        for (const LostName& n : kLostDraw) {
            if (n.name == local) return n.lost;
        }
        // Drawing elements missing from the table, such as "draw:frame" and "draw:image", end here
        // and count as no loss.
        return std::nullopt;
    }
    if (!name.starts_with("text:")) return std::nullopt;
    const std::string_view local = name.substr(5);
    // Changes stand in the body as marks, the text as if accepted.
    if (local == "change" || local == "change-start") return Lost::tracked_change;
    // Covers the whole family of sender fields by prefix, so names like "text:sender-city" need no
    // entries in kFields.
    if (local.starts_with("sender-")) return Lost::field;
    for (std::string_view field : kFields) {
        // The whole local name has to match: "text:page-count" is a field, while "text:p" is not,
        // although "page-count" begins with the same letter.
        if (field == local) return Lost::field;
    }
    return std::nullopt;
}

Element element_of(std::string_view name) {
    // Six is the length of the shortest names listed, such as "text:a". The check also keeps the
    // reads of name[0], name[1] and name[4] below within the name.
    if (name.size() < 6) return Element::other;
    switch (name[0]) {
    case 't':
        // The second letter parts "text:" from "table:". These tests only choose a table and need
        // not prove the prefix, because find() compares the full name afterwards.
        if (name[1] == 'e' && name[4] == ':') return find(kText, name);
        if (name[1] == 'a') return find(kTable, name);
        return Element::other;
    // Other prefixes with this first letter land here too. "dr3d:scene" has the length and last
    // letter of "draw:frame" but fails the full comparison, so it comes out as Element::other.
    case 'd': return find(kDraw, name);
    // "style:" has "t" as its second letter and "svg:" does not, which is enough to choose between
    // the two tables.
    case 's': return name[1] == 't' ? find(kStyle, name) : find(kOther, name);
    case 'o':
    case 'p': return find(kOther, name);
    default: return Element::other;
    }
}

}  // namespace skelvor
