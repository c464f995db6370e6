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

void Prefixes::enter(const char** attrs) {
    ++depth_;
    std::uint32_t count = 0;
    for (const char** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
        std::string_view name = a[0];
        if (!name.starts_with("xmlns")) continue;
        if (name.size() == 5) {
            bound_.push_back({std::string(), ns_of_uri(a[1])});
        } else if (name[5] == ':') {
            bound_.push_back({std::string(name.substr(6)), ns_of_uri(a[1])});
        } else {
            continue;
        }
        ++count;
    }
    if (count > 0) {
        last_known_ = false;
        made_.push_back(depth_);
        made_.push_back(count);
    }
}

void Prefixes::leave() {
    if (depth_ == 0) return;
    if (!made_.empty() && made_[made_.size() - 2] == depth_) {
        bound_.resize(bound_.size() - made_.back());
        last_known_ = false;
        made_.resize(made_.size() - 2);
    }
    --depth_;
}

Ns Prefixes::ns_of(std::string_view prefix) const {
    if (last_known_ && prefix == last_prefix_) return last_ns_;
    Ns ns = prefix.empty() ? Ns::none : Ns::other;
    for (auto b = bound_.rbegin(); b != bound_.rend(); ++b) {
        if (b->prefix == prefix) {
            ns = b->ns;
            break;
        }
    }
    last_prefix_.assign(prefix);
    last_ns_ = ns;
    last_known_ = true;
    return ns;
}

bool Prefixes::binds(std::string_view prefix) const {
    if (prefix == "xml") return true;
    for (const Binding& b : bound_) {
        if (b.prefix == prefix) return true;
    }
    return false;
}

Name split_name(const char* name, const Prefixes* prefixes) {
    std::string_view full = name;
    const std::size_t sep = full.rfind(kNamespaceSeparator);
    if (sep != std::string_view::npos) return {ns_of_uri(full.substr(0, sep)), full.substr(sep + 1)};
    if (prefixes == nullptr) return {Ns::none, full};
    const std::size_t colon = full.find(':');
    if (colon == std::string_view::npos) return {prefixes->ns_of({}), full};
    return {prefixes->ns_of(full.substr(0, colon)), full.substr(colon + 1)};
}

const char* attribute(const char** attrs, Ns ns, std::string_view local, const Prefixes* prefixes) {
    if (attrs == nullptr) return nullptr;
    for (; attrs[0] != nullptr; attrs += 2) {
        std::string_view full = attrs[0];
        if (full.size() < local.size() || full.substr(full.size() - local.size()) != local) continue;
        if (full.size() == local.size()) {
            if (ns == Ns::none) return attrs[1];
            continue;
        }
        // The local name holds no separator, so the one before it is the
        // last: the namespace processing's, or a prefix's colon.
        const char separator = full[full.size() - local.size() - 1];
        std::string_view space = full.substr(0, full.size() - local.size() - 1);
        if (separator == kNamespaceSeparator) {
            if (ns_of_uri(space) == ns) return attrs[1];
        } else if (separator == ':' && prefixes != nullptr &&
                   space.find(kNamespaceSeparator) == std::string_view::npos) {
            if (prefixes->ns_of(space) == ns) return attrs[1];
        }
    }
    return nullptr;
}

bool on_off(const char* value) {
    if (value == nullptr) return true;
    return !(std::strcmp(value, "0") == 0 || std::strcmp(value, "false") == 0 || std::strcmp(value, "off") == 0 ||
             std::strcmp(value, "none") == 0);
}

}  // namespace skelvor::docx
