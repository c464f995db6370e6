// Singly linked lists of owned texts and of named style flags, each starting
// with a head node that holds nothing. Texts and names are kept whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace skelvor {

struct StringNode {
    std::optional<std::string> text;
    std::unique_ptr<StringNode> next;

    StringNode() = default;
    StringNode(const StringNode&) = delete;
    StringNode& operator=(const StringNode&) = delete;
    ~StringNode();  // unlinks iteratively: long lists never recurse
};

using StringList = std::unique_ptr<StringNode>;

StringList string_list_new();
StringNode* string_list_append(StringNode* last, const char* text);
StringNode* string_list_find(StringNode* from, std::string_view text);
// Text of the node that follows the first node, from the head, whose text
// equals `key`; nullptr when there is none or it holds no text.
const char* string_list_value_of(StringNode* head, std::string_view key);
void string_list_free(StringList& list);
void string_list_dump(const StringNode* from);
StringNode* string_list_nth(StringNode* from, int n);

struct StyleNode {
    std::optional<std::string> name;
    int flags = -1;
    std::unique_ptr<StyleNode> next;

    StyleNode() = default;
    StyleNode(const StyleNode&) = delete;
    StyleNode& operator=(const StyleNode&) = delete;
    ~StyleNode();
};

// Hashes std::string and std::string_view alike, so that look-ups by view
// need no copy of the name.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using NameMap = std::unordered_map<std::string, StyleNode*, NameHash, std::equal_to<>>;

// A style list owns its head, remembers its last node and indexes names so
// that a look-up does not walk the list (documents carry thousands of styles).
class StyleList {
public:
    StyleList();
    StyleNode* head() { return head_.get(); }
    StyleNode* tail() { return tail_; }
    StyleNode* append(const char* name, int flags);
    // The first node, in list order, whose name equals `name`.
    StyleNode* find(const char* name) const;
    StyleNode* find(std::string_view name) const;

private:
    std::unique_ptr<StyleNode> head_;
    StyleNode* tail_;
    NameMap index_;
};

StyleNode* style_list_append(StyleList& list, const char* name, int flags);
StyleNode* style_list_find(const StyleList& list, const char* name);
void style_list_dump(const StyleNode* from);

}  // namespace skelvor
