// Formula objects: a draw:object names a directory of the package whose
// content.xml is a MathML document; the formula translation turns it into
// an IEEEeqnarray environment, or $...$ where no display can stand.
#include <cinttypes>
#include <new>
#include <optional>

#include "formula/formula.h"
#include "odt/reader.h"
#include "package/attributes.h"
#include "package/package.h"
#include "package/path_segments.h"

namespace skelvor::odt {
namespace {

constexpr std::uint64_t kLargestObject = UINT32_MAX;

// Entry names that climb out of the object's directory or start at the
// root of the package are refused.
bool entry_name_safe(std::string_view entry) { return !entry.starts_with('/') && !has_parent_segment(entry); }

std::string encountered(const std::string& entry, long size) {
    return "  >> Ecountered draw:object " + entry + " of size " + std::to_string(size);
}

}  // namespace

std::string formula_entry_path(std::string_view href) {
    if (href.starts_with("./")) href.remove_prefix(2);
    std::string entry(href);
    if (!entry.ends_with('/')) entry.push_back('/');
    entry += "content.xml";
    return entry;
}

bool Reader::formula_object(const char** attrs) {
    // The object as stored is left out: a formula is written in its place.
    w_.begin_omitted();
    w_.end_omitted();
    const char* href = attr_value(attrs, "xlink:href");
    if (href == nullptr) {
        diagnostics_.problem("  !! draw:object without xlink:href skipped");
        return false;
    }
    const std::string entry = formula_entry_path(href);
    if (!entry_name_safe(entry)) {
        diagnostics_.problem("  !! Refusing object path " + entry + " (" + href + ")");
        return false;
    }
    if (sources_.archive == nullptr) {
        diagnostics_.problem("  !! Unable to open " + entry + " (" + href + "): no package open");
        return false;
    }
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
    switch (read_entry(sources_.archive, entry.c_str(), xml, error, kLargestObject)) {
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
    diagnostics_.progress(encountered(entry, static_cast<long>(xml.size)));
    Formula formula;
    formula.size = static_cast<long>(xml.size);
    try {
        // Both forms: where it stands decides, and the same object may
        // stand in several places.
        formula.translated = translate_mathml(xml.view(), formula.display) != FormulaFlavour::undetected &&
                             translate_mathml_inline(xml.view(), formula.in_line) != FormulaFlavour::undetected;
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

// A formula anchored as a character in a paragraph is inline when text
// stands around it; alone in its paragraph it is a display.
void Reader::write_formula(const Formula& f) {
    if (!w_.may_stand(Block::display_formula)) {
        w_.formula(f.in_line);
    } else if (!frame_as_char_.empty() && frame_as_char_.back()) {
        w_.formula_in_text(f.display, f.in_line);
    } else {
        w_.formula(f.display);
    }
}

}  // namespace skelvor::odt
