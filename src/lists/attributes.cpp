/*
 * Looks up an attribute in a null-terminated array of alternating names and values; the first
 * match wins.
 */
#include "lists/attributes.h"

namespace skelvor {

const char* attr_value(const char** attrs, std::string_view name) {
    if (attrs == nullptr) return nullptr;
    for (; attrs[0] != nullptr; attrs += 2) {
        if (name == attrs[0]) return attrs[1];
    }
    return nullptr;
}

}  // namespace skelvor
