#include "docx/names.h"

#include <cstring>

namespace skelvor::docx {
namespace {

struct Uri {
    std::string_view uri;
    Ns ns;
};

constexpr Uri kUris[] = {
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", Ns::w},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", Ns::w},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", Ns::r},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", Ns::r},
    {"http://schemas.openxmlformats.org/officeDocument/2006/math", Ns::m},
    {"http://purl.oclc.org/ooxml/officeDocument/math", Ns::m},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", Ns::a},
    {"http://purl.oclc.org/ooxml/drawingml/main", Ns::a},
    {"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing", Ns::wp},
    {"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing", Ns::wp},
    {"http://schemas.openxmlformats.org/drawingml/2006/diagram", Ns::dgm},
    {"http://purl.oclc.org/ooxml/drawingml/diagram", Ns::dgm},
    {"urn:schemas-microsoft-com:vml", Ns::v},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", Ns::mc},
    {"http://schemas.openxmlformats.org/package/2006/relationships", Ns::package},
};

Ns ns_of(std::string_view uri) {
    for (const Uri& u : kUris) {
        if (u.uri == uri) return u.ns;
    }
    return Ns::other;
}

}  // namespace

Name split_name(const char* name) {
    std::string_view full = name;
    std::size_t sep = full.rfind(kNamespaceSeparator);
    if (sep == std::string_view::npos) return {Ns::none, full};
    return {ns_of(full.substr(0, sep)), full.substr(sep + 1)};
}

const char* attribute(const char** attrs, Ns ns, std::string_view local) {
    if (attrs == nullptr) return nullptr;
    for (; attrs[0] != nullptr; attrs += 2) {
        std::string_view full = attrs[0];
        if (full.size() < local.size() || full.substr(full.size() - local.size()) != local) continue;
        if (full.size() == local.size()) {
            if (ns == Ns::none) return attrs[1];
            continue;
        }
        if (full[full.size() - local.size() - 1] != kNamespaceSeparator) continue;
        // The local name has no separator, so this one is the last.
        if (ns_of(full.substr(0, full.size() - local.size() - 1)) == ns) return attrs[1];
    }
    return nullptr;
}

bool on_off(const char* value) {
    if (value == nullptr) return true;
    return !(std::strcmp(value, "0") == 0 || std::strcmp(value, "false") == 0 || std::strcmp(value, "off") == 0 ||
             std::strcmp(value, "none") == 0);
}

}  // namespace skelvor::docx
