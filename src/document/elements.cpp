/*
 * Maps the qualified name of an XML element to the Element value that tells callers how to treat
 * it. The lookup walks one constant table and keeps no state, so it can be called in any order.
 * Names are matched with their prefix as written, and whatever the table lacks comes back as
 * Element::other.
 */
#include "document/elements.h"

#include <array>
#include <utility>

namespace skelvor {
namespace {

// The size must match the number of rows: a surplus row does not compile, but a missing one leaves
// an empty name at the end. Several names share Element::muted.
constexpr std::array<std::pair<std::string_view, Element>, 36> kNames{{
    {"text:h", Element::heading},
    {"text:p", Element::paragraph},
    {"text:span", Element::span},
    {"text:list", Element::list},
    {"text:list-item", Element::list_item},
    {"text:list-header", Element::list_header},
    {"text:soft-page-break", Element::soft_page_break},
    {"text:list-style", Element::list_style},
    {"text:list-level-style-bullet", Element::list_level_bullet},
    {"text:list-level-style-number", Element::list_level_number},
    {"draw:image", Element::image},
    {"draw:object", Element::object},
    {"draw:frame", Element::frame},
    {"style:style", Element::style},
    {"style:text-properties", Element::text_properties},
    {"table:table", Element::table},
    {"table:table-row", Element::table_row},
    {"table:table-cell", Element::table_cell},
    {"table:covered-table-cell", Element::covered_cell},
    {"text:note", Element::note},
    {"text:note-body", Element::note_body},
    {"text:line-break", Element::line_break},
    {"text:tab", Element::tab},
    {"text:s", Element::space},
    {"text:sequence", Element::sequence},
    {"text:tracked-changes", Element::muted},
    {"text:note-citation", Element::muted},
    {"text:sequence-decls", Element::muted},
    {"text:variable-decls", Element::muted},
    {"text:user-field-decls", Element::muted},
    {"office:annotation", Element::muted},
    {"office:annotation-end", Element::muted},
    {"svg:desc", Element::muted},
    {"svg:title", Element::muted},
    {"draw:object-ole", Element::muted},
    {"office:forms", Element::muted},
}};

}  // namespace

Element element_of(std::string_view name) {
    // Every name acted on has a prefix of 4 to 6 letters; compare the few
    // candidates of the same length and first letter only.
    for (const auto& [n, e] : kNames) {
        // The length test guards the indexing: no listed name is empty, so an empty `name` never
        // reaches name[0]. For "text:note", only "text:span" and "text:list" pass the two quick
        // tests before the match.
        if (n.size() == name.size() && n[0] == name[0] && n == name) return e;
    }
    return Element::other;
}

}  // namespace skelvor
