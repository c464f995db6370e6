/*
 * Checks the linked lists of strings and styles and the lookup in an attribute array. The string
 * tests build a list through list_of and then query it from its head, a node that stands before
 * the first text. Throughout, a missing match is reported as a null pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "package/attributes.h"
#include "lists/string_list.h"

namespace skelvor {
namespace {

// Each append returns the new node, which the next append takes, so the list is never walked from
// its head.
StringList list_of(std::initializer_list<const char*> texts) {
    StringList head = string_list_new();
    StringNode* last = head.get();
    for (const char* t : texts) last = string_list_append(last, t);
    return head;
}

TEST(StringList, KeepsTextsWholeAndTellsEmptyFromNone) {
    std::string long_text(300, 'x');
    StringList head = list_of({long_text.c_str(), "", nullptr});
    StringNode* first = head->next.get();
    EXPECT_EQ(*first->text, long_text);
    // The empty text is found at the second node; the third, made from nullptr, holds no text and
    // is a different thing.
    EXPECT_EQ(string_list_find(head.get(), ""), first->next.get());
    EXPECT_FALSE(first->next->next->text.has_value());
    // The head counts as 0, so 3 is the last of three texts and 4 is past the end.
    EXPECT_EQ(string_list_nth(head.get(), 3), first->next->next.get());
    EXPECT_EQ(string_list_nth(head.get(), 4), nullptr);
}

TEST(StringList, ValueOfTakesTheNodeAfterTheFirstMatch) {
    struct Case {
        std::initializer_list<const char*> nodes;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {{"out", "in", "in", "doc.odt"}, "in", "in"},
        {{"in"}, "in", nullptr},
        {{"in", nullptr}, "in", nullptr},
        {{"a", "b"}, "c", nullptr},
        {{}, "in", nullptr},
    };
    for (const Case& c : cases) {
        StringList head = list_of(c.nodes);
        const char* v = string_list_value_of(head.get(), c.key);
        if (c.expected == nullptr) {
            EXPECT_EQ(v, nullptr) << c.key;
        } else {
            ASSERT_NE(v, nullptr);
            EXPECT_STREQ(v, c.expected);
        }
    }
}

TEST(StringList, AMillionNodesAreReleasedWithoutRecursion) {
    StringList head = string_list_new();
    StringNode* last = head.get();
    // Nodes own their successors, so plain nested destruction of this chain would go a million
    // calls deep.
    for (int i = 0; i < 1000000; ++i) last = string_list_append(last, "cell");
    string_list_free(head);
    EXPECT_EQ(head, nullptr);
}

TEST(StyleList, FindsTheFirstNodeOfAWholeName) {
    StyleList styles;
    EXPECT_EQ(styles.find("x"), nullptr);
    StyleNode* first = style_list_append(styles, "Heading1", 1);
    style_list_append(styles, "Heading1", 2);
    style_list_append(styles, nullptr, 4);
    EXPECT_EQ(style_list_find(styles, "Heading1"), first);
    EXPECT_EQ(style_list_find(styles, "Heading"), nullptr);
    // A null name finds nothing, even though a node without a name was appended above.
    EXPECT_EQ(style_list_find(styles, nullptr), nullptr);
    EXPECT_EQ(styles.tail()->flags, 4);
    EXPECT_EQ(styles.head()->flags, -1);
}

TEST(Attributes, ComparesNamesOnly) {
    // Names and values alternate up to the null. "b" is first the value of "a" and then a name, so
    // the search must step in pairs to answer "c".
    const char* attrs[] = {"a", "b", "b", "c", nullptr};
    EXPECT_STREQ(attr_value(attrs, "b"), "c");
    EXPECT_STREQ(attr_value(attrs, "a"), "b");
    EXPECT_EQ(attr_value(attrs, "c"), nullptr);
    const char* empty[] = {nullptr};
    EXPECT_EQ(attr_value(empty, "a"), nullptr);
    EXPECT_EQ(attr_value(nullptr, "a"), nullptr);
}

}  // namespace
}  // namespace skelvor
