// The command line: key=value arguments split into a list of key and value
// nodes, and the settings looked up among the keys.
#pragma once

#include <string>

#include "lists/string_list.h"

namespace skelvor {

// Appends a key node and a value node for each of the first `argc`
// arguments; gives argc when positive, else 0.
int parse_arguments(int argc, const char* const* argv, StringNode* head);

// The value given for `key`: only key nodes are compared, the first wins;
// nullptr when the key is absent or its value empty.
const char* setting_value(StringNode* head, const char* key);

// A whole number in [0, limit), read as atoi reads it; `fallback` otherwise.
int numeric_setting(StringNode* head, const char* key, int limit, int fallback);

void print_usage(const char* program);
void print_banner();

}  // namespace skelvor
