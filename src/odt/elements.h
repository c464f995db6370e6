// Element names the translation acts on, resolved once per event.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/diagnostics.h"

namespace skelvor {

enum class Element : std::uint8_t {
    other,
    heading,               // text:h
    paragraph,             // text:p
    span,                  // text:span
    list,                  // text:list
    list_item,             // text:list-item
    list_header,           // text:list-header
    soft_page_break,       // text:soft-page-break
    list_style,            // text:list-style
    list_level_bullet,     // text:list-level-style-bullet, -image
    list_level_number,     // text:list-level-style-number, text:outline-level-style
    outline_style,         // text:outline-style
    image,                 // draw:image
    object,                // draw:object
    frame,                 // draw:frame
    style,                 // style:style
    text_properties,       // style:text-properties
    table,                 // table:table
    table_row,             // table:table-row
    table_cell,            // table:table-cell
    covered_cell,          // table:covered-table-cell
    note,                  // text:note
    note_body,             // text:note-body
    line_break,            // text:line-break
    tab,                   // text:tab
    space,                 // text:s
    sequence,              // text:sequence
    sequence_ref,          // text:sequence-ref
    bookmark_ref,          // text:bookmark-ref
    reference_ref,         // text:reference-ref
    bookmark,              // text:bookmark, text:bookmark-start
    reference_mark,        // text:reference-mark, text:reference-mark-start
    table_column,          // table:table-column
    column_properties,     // style:table-column-properties
    cell_properties,       // style:table-cell-properties
    graphic_properties,    // style:graphic-properties
    muted,                 // subtrees whose text no reader sees
    placeholder,           // text:placeholder: a hint for the author
    hidden_paragraph,      // text:hidden-paragraph
    hidden_text,           // text:hidden-text
    section,               // text:section
    font_face,             // style:font-face
    paragraph_properties,  // style:paragraph-properties
    default_style,         // style:default-style
    link,                  // text:a
    contents,              // text:table-of-content
    figure_index,          // text:illustration-index
    table_index,           // text:table-index
    binary_data,           // office:binary-data: a flat document's picture
    styles,                // office:styles (a flat document's shared styles), office:automatic-styles
    columns,               // style:columns
    column_sep,            // style:column-sep
};

Element element_of(std::string_view name);

// What an element the translation does not act on stands for that the
// output loses (a comment, a drawn shape, a field); none for the rest.
std::optional<Lost> lost_of(std::string_view name);

}  // namespace skelvor
