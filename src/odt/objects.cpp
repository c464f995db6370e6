// Embedded objects: a draw:object names a folder of the package whose
// content.xml is the object's own document. A MathML document is a
// formula, which the formula translation turns into an IEEEeqnarray
// environment, or $...$ where no display can stand. A text or drawing
// document is read by a reader of its own, with its own styles, into the
// frame that holds the object.
#include <expat.h>

#include <algorithm>
#include <cinttypes>
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "formula/formula.h"
#include "odt/reader.h"
#include "package/attributes.h"
#include "package/body.h"
#include "package/package.h"
#include "package/path_segments.h"
#include "package/xml.h"

namespace skelvor::odt {
namespace {

constexpr std::uint64_t kLargestObject = UINT32_MAX;

// Entry names that climb out of the object's directory or start at the
// root of the package are refused.
bool entry_name_safe(std::string_view entry) { return !entry.starts_with('/') && !has_parent_segment(entry); }

std::string encountered(const std::string& entry, long size) {
    return "  >> Ecountered draw:object " + entry + " of size " + std::to_string(size);
}

// The folder of a content document's entry, as one name: "a/./b//" and
// "a/b/" are the same folder.
std::string folder_of(std::string_view entry) {
    constexpr std::string_view kContent = "content.xml";
    if (entry.ends_with(kContent)) entry.remove_suffix(kContent.size());
    std::string folder;
    std::size_t at = 0;
    while (at < entry.size()) {
        std::size_t end = entry.find('/', at);
        if (end == std::string_view::npos) end = entry.size();
        const std::string_view segment = entry.substr(at, end - at);
        if (!segment.empty() && segment != ".") {
            folder.append(segment);
            folder.push_back('/');
        }
        at = end + 1;
    }
    return folder;
}

// Looks at a content document only as far as its kind shows: the root,
// then the first child of office:body.
struct KindLook {
    XML_Parser parser = nullptr;
    bool failed = false;
    int depth = 0;
    bool office_root = false;
    bool in_body = false;
    std::optional<ObjectKind> kind;

    void found(ObjectKind k) {
        kind = k;
        XML_StopParser(parser, XML_FALSE);
    }
    void start(const char* name, const char** /*attrs*/) {
        const std::string_view n = name;
        ++depth;
        if (depth == 1) {
            if (n == "office:document-content" || n == "office:document")
                office_root = true;
            else
                found(ObjectKind::formula);
        } else if (depth == 2 && n == "office:body") {
            in_body = true;
        } else if (depth == 3 && in_body) {
            found(n == "office:text"      ? ObjectKind::text
                  : n == "office:drawing" ? ObjectKind::drawing
                  : n == "office:chart"   ? ObjectKind::chart
                                          : ObjectKind::other_document);
        }
    }
    void end(const char* /*name*/) {
        if (depth == 2 && in_body) found(ObjectKind::other_document);  // an empty body
        --depth;
    }
};

}  // namespace

ObjectKind object_kind(zip_t* archive, const std::string& entry, std::string* whole) {
    EntryBody body;
    std::string error;
    if (archive == nullptr || body.open(archive, entry.c_str(), error, kLargestObject) != ReadStatus::ok)
        return ObjectKind::formula;
    ParserPtr parser(XML_ParserCreate(nullptr));
    if (!parser) return ObjectKind::formula;
    KindLook look;
    look.parser = parser.get();
    set_handler(parser.get(), look);
    bool first = true;
    look_through(body, [&](std::string_view piece) {
        // The first piece is the whole entry when nothing is left after it.
        if (whole != nullptr && first && body.left() == 0) whole->assign(piece);
        first = false;
        return XML_Parse(parser.get(), piece.data(), static_cast<int>(piece.size()), XML_FALSE) == XML_STATUS_OK &&
               !look.kind;
    });
    if (look.kind) return *look.kind;
    return look.office_root ? ObjectKind::other_document : ObjectKind::formula;
}

SeenObjects see_objects(zip_t* archive, const std::function<bool(std::string_view)>* text) {
    SeenObjects seen;
    std::size_t kept = 0;
    const zip_int64_t count = zip_get_num_entries(archive, ZIP_FL_UNCHANGED);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED);
        if (name == nullptr) continue;
        std::string entry = name;
        if (!entry.ends_with("/content.xml")) continue;
        std::string whole;
        const ObjectKind kind = object_kind(archive, entry, &whole);
        if (text != nullptr && (kind == ObjectKind::text || kind == ObjectKind::drawing)) {
            EntryBody body;
            std::string error;
            if (body.open(archive, name, error) == ReadStatus::ok) look_through(body, *text);
        }
        if (kind == ObjectKind::formula && !whole.empty() && kept + whole.size() <= kSeenFormulaBytes) {
            kept += whole.size();
            seen.formulas.emplace(entry, std::move(whole));
        }
        seen.kinds.emplace(std::move(entry), kind);
    }
    return seen;
}

std::string formula_entry_path(std::string_view href) {
    if (href.starts_with("./")) href.remove_prefix(2);
    std::string entry(href);
    if (!entry.ends_with('/')) entry.push_back('/');
    entry += "content.xml";
    return entry;
}

bool Reader::embedded_object(const char** attrs) {
    // The object as stored is left out: what it holds is written in its
    // place.
    w_.begin_omitted();
    w_.end_omitted();
    const char* href = attr_value(attrs, "xlink:href");
    if (href == nullptr) {
        diagnostics_.problem("  !! draw:object without xlink:href skipped");
        return false;
    }
    // Names inside an embedded document start from its own folder.
    const std::string entry = sources_.folder + formula_entry_path(href);
    if (!entry_name_safe(entry)) {
        diagnostics_.problem("  !! Refusing object path " + entry + " (" + href + ")");
        return false;
    }
    if (sources_.archive == nullptr) {
        diagnostics_.problem("  !! Unable to open " + entry + " (" + href + "): no package open");
        return false;
    }
    // An object that is the document it stands in, or one holding it,
    // would be read without end. (The package's own document is never an
    // object: the names that would lead to it are refused above or name no
    // entry.)
    const std::string folder = folder_of(entry);
    if (embedded() && (folder == folder_of(sources_.folder) ||
                       std::any_of(sources_.holders.begin(), sources_.holders.end(),
                                   [&](const std::string& holder) { return folder == folder_of(holder); }))) {
        diagnostics_.problem("  !! Refusing object path " + entry + " (" + href +
                             "): it is the document it stands in, or holds it");
        return false;
    }
    // A formula's bytes, read whole by the look at its kind, are read once.
    std::string read;
    if (!formulas_.contains(entry)) {
        auto kind = object_kinds_.find(entry);
        if (kind == object_kinds_.end()) {
            if (sources_.seen != nullptr && sources_.seen->kinds.contains(entry)) {
                kind = object_kinds_.emplace(entry, sources_.seen->kinds.at(entry)).first;
                if (auto held = sources_.seen->formulas.extract(entry)) read = std::move(held.mapped());
            } else {
                kind = object_kinds_.emplace(entry, object_kind(sources_.archive, entry, &read)).first;
            }
        }
        if (kind->second != ObjectKind::formula) return embedded_document(entry, href);
    }
    return formula_object(entry, href, read);
}

bool Reader::formula_object(const std::string& entry, const char* href, std::string_view read) {
    if (auto it = formulas_.find(entry); it != formulas_.end()) {
        // An object translated before, with the same console lines.
        diagnostics_.progress(encountered(entry, it->second.size));
        if (!it->second.translated)
            diagnostics_.problem("  !! ERROR: Math flavour not detected");
        else
            write_formula(it->second);
        return it->second.translated;
    }
    EntryData xml;
    std::string error;
    switch (read.empty() ? read_entry(sources_.archive, entry.c_str(), xml, error, kLargestObject) : ReadStatus::ok) {
    case ReadStatus::ok: break;
    case ReadStatus::cannot_open:
        diagnostics_.problem("  !! Unable to open " + entry + " (" + href + "): " + error);
        return false;
    case ReadStatus::too_large:
        diagnostics_.problem("  !! Formula object " + entry + " is too large (" + std::to_string(xml.claimed) +
                             " bytes)");
        return false;
    case ReadStatus::no_memory:
        diagnostics_.progress(encountered(entry, static_cast<long>(xml.claimed)));
        diagnostics_.problem("  !! Out of memory reading " + entry + " (" + std::to_string(xml.claimed) + " bytes)");
        return false;
    case ReadStatus::short_read:
        diagnostics_.progress(encountered(entry, static_cast<long>(xml.claimed)));
        diagnostics_.problem("  !! Content fragmented");
        return false;
    }
    const std::string_view text = read.empty() ? xml.view() : read;
    diagnostics_.progress(encountered(entry, static_cast<long>(text.size())));
    Formula formula;
    formula.size = static_cast<long>(text.size());
    try {
        // Both forms: where it stands decides, and the same object may
        // stand in several places.
        formula.translated = translate_mathml_both(text, formula.display, formula.in_line) !=
                             FormulaFlavour::undetected;
    } catch (const std::bad_alloc&) {
        diagnostics_.problem("  !! Out of memory translating " + entry);
        return false;
    }
    const Formula& cached = formulas_.emplace(entry, std::move(formula)).first->second;
    if (!cached.translated) {
        diagnostics_.problem("  !! ERROR: Math flavour not detected");
        return false;
    }
    write_formula(cached);
    return true;
}

// A text or drawing document embedded in this one: converted by a reader
// of its own (its styles are its own, not this document's) into the frame
// that holds the object. Its faults are reported and leave this document's
// conversion going.
bool Reader::embedded_document(const std::string& entry, const char* href) {
    EntryBody body;
    std::string error;
    if (body.open(sources_.archive, entry.c_str(), error, kLargestObject) != ReadStatus::ok) {
        diagnostics_.problem("  !! Unable to open " + entry + " (" + href + "): " + error);
        return false;
    }
    diagnostics_.progress(encountered(entry, static_cast<long>(body.left())));
    // Another kind of document is shown by the picture stored beside it.
    if (const ObjectKind kind = object_kinds_.at(entry);
        kind == ObjectKind::chart || kind == ObjectKind::other_document) {
        diagnostics_.count(kind == ObjectKind::chart ? Lost::chart_picture : Lost::object_picture);
        return false;
    }
    if (sources_.holders.size() + 1 > kDeepestObject) {
        diagnostics_.problem("  !! Refusing object path " + entry + " (" + href + "): objects nested deeper than " +
                             std::to_string(kDeepestObject));
        return false;
    }
    Sources inner{sources_.archive, sources_.image_dir, sources_.pictures, entry.substr(0, entry.rfind('/') + 1),
                  sources_.holders, sources_.seen};
    inner.holders.push_back(sources_.folder);
    const std::string styles_entry = inner.folder + "styles.xml";
    try {
        auto reader = std::make_unique<Reader>(w_, diagnostics_, std::move(inner));
        if (has_entry(sources_.archive, styles_entry.c_str())) {
            EntryData styles;
            if (read_entry(sources_.archive, styles_entry.c_str(), styles, error) != ReadStatus::ok) {
                diagnostics_.problem("  !! Unable to read " + styles_entry + ": the object's text takes no styles");
            } else if (ParseResult learnt = reader->learn_shared_styles(styles.view()); !learnt.ok) {
                diagnostics_.problem("  !! Parse Failed in " + styles_entry + ": " + std::to_string(learnt.error_code) +
                                     " " + learnt.error_text);
            }
        }
        // Cross-references are the whole document's: an embedded one's
        // keep the text they show.
        const BodyLook no_references;
        ParseResult parsed = reader->read_body(make_parser(), body, &no_references);
        if (!parsed.ok) {
            diagnostics_.problem("  !! Parse Failed in " + entry + ": " + std::to_string(parsed.error_code) + " " +
                                 parsed.error_text);
        }
        return reader->wrote_text_;
    } catch (const std::bad_alloc&) {
        diagnostics_.problem("  !! Out of memory reading " + entry);
        return false;
    } catch (const std::exception& e) {
        diagnostics_.problem("  !! Unable to convert " + entry + ": " + e.what());
        return false;
    }
}

namespace {

// The most text of MathML gathered from one object of a flat document.
constexpr std::size_t kLargestInlineFormula = std::size_t{64} << 20;

bool is_math(std::string_view name) { return name == "math" || name.ends_with(":math"); }

}  // namespace

void Reader::gather_start(std::string_view name, const char** attrs) {
    // Only MathML is gathered, from the object's first child on: another
    // document given inline (a chart) is shown by the picture stored
    // beside it.
    if (gather_depth_++ == 0) {
        if (!gathered_.empty() || !is_math(name)) gathered_kind_ = Gathered::other;
    }
    if (!gathering_math()) return;
    gathered_ += '<';
    gathered_ += name;
    for (const char** a = attrs; *a != nullptr; a += 2) {
        gathered_ += ' ';
        gathered_ += a[0];
        gathered_ += "=\"";
        for (const char* c = a[1]; *c != '\0'; ++c) {
            switch (*c) {
            case '&': gathered_ += "&amp;"; break;
            case '<': gathered_ += "&lt;"; break;
            case '"': gathered_ += "&quot;"; break;
            default: gathered_ += *c; break;
            }
        }
        gathered_ += '"';
    }
    gathered_ += '>';
    gather_text({});
}

void Reader::gather_text(std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&': gathered_ += "&amp;"; break;
        case '<': gathered_ += "&lt;"; break;
        default: gathered_ += c; break;
        }
    }
    if (gathered_.size() > kLargestInlineFormula) {
        gathered_kind_ = Gathered::too_large;
        gathered_.clear();
        gathered_.shrink_to_fit();
    }
}

bool Reader::inline_formula() {
    std::string text = std::move(gathered_);
    gathered_.clear();
    // A formula given again is the one translated already.
    if (gathered_kind_ == Gathered::math) {
        if (auto it = inline_formulas_.find(text); it != inline_formulas_.end()) {
            return formula_object(it->second, it->second.c_str(), text);
        }
    }
    const std::string entry = "draw:object " + std::to_string(++inline_count_) + " (inline)";
    if (gathered_kind_ == Gathered::too_large) {
        diagnostics_.problem("  !! Formula object " + entry + " is too large (over " +
                             std::to_string(kLargestInlineFormula) + " bytes)");
        return false;
    }
    if (gathered_kind_ != Gathered::math || text.empty()) {
        diagnostics_.progress(encountered(entry, static_cast<long>(text.size())));
        return false;
    }
    inline_formulas_.emplace(text, entry);
    return formula_object(entry, entry.c_str(), text);
}

// A formula anchored as a character in a paragraph is inline when text
// stands around it; alone in its paragraph it is a display.
void Reader::write_formula(const Formula& f) {
    wrote_text_ = true;
    if (!w_.may_stand(Block::display_formula)) {
        w_.formula(f.in_line);
    } else if (!frame_as_char_.empty() && frame_as_char_.back()) {
        w_.formula_in_text(f.display, f.in_line);
    } else {
        w_.formula(f.display);
    }
}

}  // namespace skelvor::odt
