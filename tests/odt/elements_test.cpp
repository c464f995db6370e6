/*
 * Checks that element_of recognises an XML name with its prefix only when the whole name matches,
 * letter case included, and answers Element::other for the unknown names tried.
 */
#include <gtest/gtest.h>

#include "odt/elements.h"

namespace skelvor {
namespace {

TEST(Elements, NamesAreComparedWhole) {
    // text:list begins several longer known names, and text:pp adds one letter to text:p, so
    // matching by prefix would fail here.
    const std::pair<const char*, Element> cases[] = {
        {"text:h", Element::heading},
        {"text:p", Element::paragraph},
        {"text:list-item", Element::list_item},
        {"text:list", Element::list},
        {"text:list-level-style-number", Element::list_level_number},
        {"table:covered-table-cell", Element::covered_cell},
        {"draw:object", Element::object},
        {"style:text-properties", Element::text_properties},
        {"office:annotation", Element::muted},
        {"svg:desc", Element::muted},
        {"text:pp", Element::other},
        {"text:", Element::other},
        {"p", Element::other},
        {"TEXT:P", Element::other},
        {"text:list-items", Element::other},
        {"mml:math", Element::other},
        {"", Element::other},
    };
    for (const auto& [name, element] : cases) EXPECT_EQ(element_of(name), element) << name;
}

}  // namespace
}  // namespace skelvor
