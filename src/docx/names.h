// Names of the Word vocabulary as the parser gives them with namespace
// processing on: "URI local". Transitional and Strict namespaces map to
// the same vocabulary; prefixes play no part.
#pragma once

#include <cstdint>
#include <string_view>

namespace skelvor::docx {

// The separator between namespace and local name in parser names.
inline constexpr char kNamespaceSeparator = ' ';

enum class Ns : std::uint8_t {
    none,     // no namespace (attributes such as Id, Target, cx)
    w,        // wordprocessingml main
    r,        // relationships
    m,        // Office Math
    a,        // drawingml main
    wp,       // wordprocessing drawing
    v,        // VML
    mc,       // markup compatibility
    dgm,      // drawingml diagrams (SmartArt)
    package,  // package relationships (_rels files)
    other,
};

struct Name {
    Ns ns = Ns::none;
    std::string_view local;
};

Name split_name(const char* name);

// The value of the attribute `local` in namespace `ns`, or nullptr.
const char* attribute(const char** attrs, Ns ns, std::string_view local);

// Word's on/off values: absent or "1", "true", "on" mean on; "0",
// "false", "off", "none" mean off.
bool on_off(const char* value);

}  // namespace skelvor::docx
