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

// The program's version, as the banner and --version say it.
inline constexpr const char* kVersion = "0.0.14";
inline constexpr const char* kVersionName = "Quon";
inline constexpr const char* kVersionDate = "2016-12-20";

void print_usage(const char* program);
void print_banner();
// What --help and -h print: every key with its default and range, the
// formats read, an example and where the README is.
void print_help(const char* program);
void print_version();

}  // namespace skelvor
