/*
 * Steps through the name and value pairs and returns the first matching name's value; null for a
 * null array or no match.
 */
#include "package/attributes.h"

#include <cstring>

namespace skelvor {

const char* attr_value(const char** attrs, std::string_view name) {
    if (attrs == nullptr) return nullptr;
    for (; attrs[0] != nullptr; attrs += 2) {
        // compares without measuring every name first
        if (std::strncmp(attrs[0], name.data(), name.size()) == 0 && attrs[0][name.size()] == '\0') {
            return attrs[1];
        }
    }
    return nullptr;
}

}  // namespace skelvor
