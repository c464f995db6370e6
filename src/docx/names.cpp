/*
 * Turns element and attribute names into a namespace and a local name, in either of the two forms
 * a parser gives. Names holding a full URI are looked up in the table directly; prefixed ones go
 * through the bindings in Prefixes, which work as a stack that grows and shrinks with the open
 * elements. A one-entry cache in front of that stack must be dropped whenever the bindings change.
 */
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

Ns ns_of_uri(std::string_view uri) {
    for (const Uri& u : kUris) {
        if (u.uri == uri) return u.ns;
    }
    return Ns::other;
}

}  // namespace

void Prefixes::declare(const char** attrs) {
    std::uint32_t count = 0;
    for (const char** a = attrs; a[0] != nullptr; a += 2) {
        if (!is_declaration(a[0])) continue;
        const std::string_view name = a[0];
        // "xmlns" alone has 5 characters and binds the empty prefix; otherwise the 6 of "xmlns:"
        // are cut off, so "xmlns:w" binds "w". The prefix is copied, as the binding has to last
        // until the element ends.
        bound_.push_back({std::string(name.size() == 5 ? std::string_view() : name.substr(6)), ns_of_uri(a[1])});
        ++count;
    }
    // A new binding may shadow the cached prefix, so the cache is emptied: no prefix it could
    // answer for has this size.
    last_size_ = kCached + 1;
    // The depth goes first and the count last, the order leave() and unbind() rely on. An element
    // at depth 3 with two declarations pushes 3, 2; when it ends, two bindings and both numbers
    // go.
    made_.push_back(depth_);
    made_.push_back(count);
}

void Prefixes::unbind() {
    bound_.resize(bound_.size() - made_.back());
    last_size_ = kCached + 1;
    made_.resize(made_.size() - 2);
}

Ns Prefixes::look_up(std::string_view prefix) const {
    Ns ns = prefix.empty() ? Ns::none : Ns::other;
    // Searched from the innermost binding outwards, so a redeclared prefix hides the outer one
    // until its element ends.
    for (auto b = bound_.rbegin(); b != bound_.rend(); ++b) {
        if (b->prefix == prefix) {
            ns = b->ns;
            break;
        }
    }
    // A longer prefix does not fit the buffer; the earlier entry then stays, and is still right
    // because the bindings have not changed.
    if (prefix.size() <= kCached) {
        std::char_traits<char>::copy(last_, prefix.data(), prefix.size());
        last_size_ = prefix.size();
        last_ns_ = ns;
    }
    return ns;
}

// Tells apart two cases for which ns_of gives Ns::other: a prefix bound to an unknown URI, which
// counts as bound here, and one not declared at all.
bool Prefixes::binds(std::string_view prefix) const {
    if (prefix == "xml") return true;
    for (const Binding& b : bound_) {
        if (b.prefix == prefix) return true;
    }
    return false;
}

// The local name is a view into `name`, so it is good only as long as that string is.
Name split_name(const char* name, const Prefixes* prefixes) {
    if (prefixes == nullptr) {
        std::string_view full = name;
        const std::size_t sep = full.rfind(kNamespaceSeparator);
        if (sep != std::string_view::npos) return {ns_of_uri(full.substr(0, sep)), full.substr(sep + 1)};
        return {Ns::none, full};
    }
    return prefixes->split(name);
}

namespace {

// `name` ends with `local`, NUL-terminated, from `at` on.
bool is_at(const char* name, std::string_view local) {
    for (char c : local) {
        // If `name` is the shorter one, its NUL differs from `c` and ends the loop before anything
        // past it is read.
        if (*name++ != c) return false;
    }
    return *name == '\0';
}

}  // namespace

const char* attribute(const char** attrs, Ns ns, std::string_view local, const Prefixes* prefixes) {
    if (attrs == nullptr) return nullptr;
    if (prefixes != nullptr) {
        // "prefix:local", or "local" without a namespace.
        for (; attrs[0] != nullptr; attrs += 2) {
            const char* name = attrs[0];
            const char* c = name;
            while (*c != '\0' && *c != ':') ++c;
            if (*c == '\0') {
                // The default namespace is not consulted, since it applies to elements and not to
                // attributes.
                if (ns == Ns::none && is_at(name, local)) return attrs[1];
            } else if (is_at(c + 1, local) &&
                       prefixes->ns_of(std::string_view(name, static_cast<std::size_t>(c - name))) == ns) {
                return attrs[1];
            }
        }
        return nullptr;
    }
    for (; attrs[0] != nullptr; attrs += 2) {
        std::string_view full = attrs[0];
        // A cheap test of the ending comes first. For local "id", "URI bid" passes it too, but is
        // turned down below because a "b" and not the separator stands before the ending.
        if (full.size() < local.size() || full.substr(full.size() - local.size()) != local) continue;
        if (full.size() == local.size()) {
            if (ns == Ns::none) return attrs[1];
            continue;
        }
        // The local name holds no separator, so the one before it is the
        // namespace processing's.
        if (full[full.size() - local.size() - 1] == kNamespaceSeparator &&
            ns_of_uri(full.substr(0, full.size() - local.size() - 1)) == ns) {
            return attrs[1];
        }
    }
    return nullptr;
}

bool on_off(const char* value) {
    if (value == nullptr) return true;
    // The comparison is exact, so any other text, even an empty value or "FALSE", reads as on.
    return !(std::strcmp(value, "0") == 0 || std::strcmp(value, "false") == 0 || std::strcmp(value, "off") == 0 ||
             std::strcmp(value, "none") == 0);
}

}  // namespace skelvor::docx
