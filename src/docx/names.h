// Names of the Word vocabulary as the parser gives them: with namespace
// processing on, "URI local"; without, "prefix:local", read through the
// prefixes the document declares (Prefixes). Transitional and Strict
// namespaces map to the same vocabulary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The namespaces a part's prefixes are bound to where the parser stands,
// for names read without namespace processing: the declarations of each
// element (xmlns, xmlns:p) hold until its end.
class Prefixes {
public:
    // An element begins with these attributes; an element ends.
    void enter(const char** attrs) {
        ++depth_;
        for (const char** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
            if (is_declaration(a[0])) return declare(a);
        }
    }
    void leave() {
        if (!made_.empty() && made_[made_.size() - 2] == depth_) unbind();
        if (depth_ > 0) --depth_;
    }
    // The namespace `prefix` is bound to ("" for the default namespace);
    // Ns::other when it is bound to none the reader knows, or to none.
    Ns ns_of(std::string_view prefix) const {
        if (prefix.size() == last_size_) {
            std::size_t i = 0;
            while (i < last_size_ && prefix[i] == last_[i]) ++i;
            if (i == last_size_) return last_ns_;
        }
        return look_up(prefix);
    }
    // An element's name read without namespace processing: its prefix
    // ends at the first colon.
    Name split(const char* name) const {
        // Most names stand under the prefix asked last: its namespace is
        // known once the name is seen to begin with it.
        if (last_size_ <= kCached) {
            std::size_t i = 0;
            while (i < last_size_ && name[i] == last_[i]) ++i;
            if (i == last_size_ && name[i] == ':') {
                const char* local = name + i + 1;
                const char* e = local;
                while (*e != '\0') ++e;
                return {last_ns_, std::string_view(local, static_cast<std::size_t>(e - local))};
            }
        }
        const char* c = name;
        while (*c != '\0' && *c != ':') ++c;
        if (*c == '\0') return {ns_of({}), std::string_view(name, static_cast<std::size_t>(c - name))};
        const char* local = c + 1;
        const char* e = local;
        while (*e != '\0') ++e;
        return {ns_of(std::string_view(name, static_cast<std::size_t>(c - name))),
                std::string_view(local, static_cast<std::size_t>(e - local))};
    }
    // Whether `prefix` is declared where the parser stands ("xml" always
    // is): a name with a prefix bound to none is no name at all.
    bool binds(std::string_view prefix) const;
    // An attribute's name that declares a prefix or the default namespace.
    static bool is_declaration(const char* name) {
        return name[0] == 'x' && name[1] == 'm' && name[2] == 'l' && name[3] == 'n' && name[4] == 's' &&
               (name[5] == '\0' || name[5] == ':');
    }

private:
    struct Binding {
        std::string prefix;
        Ns ns;
    };
    void declare(const char** attrs);  // from the first declaration among `attrs`
    void unbind();
    Ns look_up(std::string_view prefix) const;

    std::vector<Binding> bound_;       // innermost last
    std::vector<std::uint32_t> made_;  // per open element that bound any: the depth, then how many
    std::uint32_t depth_ = 0;
    // The prefix asked last and its namespace, while the bindings stand as
    // they were: most names of a part share one prefix. A size above
    // kCached matches none.
    static constexpr std::size_t kCached = 15;
    mutable char last_[kCached] = {};
    mutable std::size_t last_size_ = kCached + 1;
    mutable Ns last_ns_ = Ns::none;
};

// An element's name as the parser gives it: "URI local" with namespace
// processing (no `prefixes`), else "prefix:local" through `prefixes`.
Name split_name(const char* name, const Prefixes* prefixes = nullptr);

// The value of the attribute `local` in namespace `ns`, or nullptr;
// `prefixes` as for split_name (an attribute without a prefix has no
// namespace).
const char* attribute(const char** attrs, Ns ns, std::string_view local, const Prefixes* prefixes = nullptr);

// Word's on/off values: absent or "1", "true", "on" mean on; "0",
// "false", "off", "none" mean off.
bool on_off(const char* value);

}  // namespace skelvor::docx
