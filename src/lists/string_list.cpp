/*
 * Builds, searches and prints singly linked lists in which a node owns the one after it, so
 * releasing the head releases the list. Appending needs the last node: the string functions take
 * it from the caller and return the new one, while StyleList keeps it itself and also indexes
 * names for its look-ups.
 */
#include "lists/string_list.h"

#include <cstdio>

namespace skelvor {

// Each step takes over the rest of the list before the old node is destroyed, so that node dies
// with an empty `next`.
StringNode::~StringNode() {
    while (next) next = std::move(next->next);
}

StyleNode::~StyleNode() {
    while (next) next = std::move(next->next);
}

StringList string_list_new() { return std::make_unique<StringNode>(); }

// `last` must be the final node, as any nodes after it would be destroyed by the assignment. A
// null `text` makes a node without text, which string_list_find passes over.
StringNode* string_list_append(StringNode* last, const char* text) {
    last->next = std::make_unique<StringNode>();
    if (text != nullptr) last->next->text = text;
    return last->next.get();
}

StringNode* string_list_find(StringNode* from, std::string_view text) {
    for (StringNode* n = from; n != nullptr; n = n->next.get()) {
        if (n->text && *n->text == text) return n;
    }
    return nullptr;
}

const char* string_list_value_of(StringNode* head, std::string_view key) {
    StringNode* found = string_list_find(head, key);
    if (found == nullptr || !found->next || !found->next->text) return nullptr;
    return found->next->text->c_str();
}

void string_list_free(StringList& list) { list.reset(); }

void string_list_dump(const StringNode* from) {
    int position = 0;
    for (const StringNode* n = from; n != nullptr; n = n->next.get(), ++position) {
        std::printf("[% 4d] %s\n", position, n->text ? n->text->c_str() : "(none)");
    }
}

// Counts from `from` itself: 0 gives `from`, 1 the node after it. A negative `n` or one past the
// end gives nullptr.
StringNode* string_list_nth(StringNode* from, int n) {
    for (; from != nullptr && n > 0; --n) from = from->next.get();
    return n == 0 ? from : nullptr;
}

// The tail starts at the empty head, so the first append needs no special case.
StyleList::StyleList() : head_(std::make_unique<StyleNode>()), tail_(head_.get()) {}

// A repeated name still gets its own node and becomes the tail, but look-ups keep returning the
// earlier one. A node without a name can be reached only by walking the list.
StyleNode* StyleList::append(const char* name, int flags) {
    tail_->next = std::make_unique<StyleNode>();
    tail_ = tail_->next.get();
    tail_->flags = flags;
    if (name != nullptr) {
        tail_->name = name;
        index_.try_emplace(*tail_->name, tail_);  // the first definition wins
    }
    return tail_;
}

StyleNode* StyleList::find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

StyleNode* StyleList::find(const char* name) const { return name == nullptr ? nullptr : find(std::string_view(name)); }

StyleNode* style_list_append(StyleList& list, const char* name, int flags) { return list.append(name, flags); }

StyleNode* style_list_find(const StyleList& list, const char* name) { return list.find(name); }

void style_list_dump(const StyleNode* from) {
    int position = 0;
    for (const StyleNode* n = from; n != nullptr; n = n->next.get(), ++position) {
        std::printf("[% 4d] %s => %d\n", position, n->name ? n->name->c_str() : "(none)", n->flags);
    }
}

}  // namespace skelvor
