// Look-up in the parser's attribute array: name, value, name, value, ...,
// ended by a null in a name's place.
#pragma once

#include <string_view>

namespace skelvor {

const char* attr_value(const char** attrs, std::string_view name);

}  // namespace skelvor
