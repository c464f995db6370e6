// Writer cases: events played on a fresh writer, and what it wrote.
#pragma once

#include <functional>
#include <string>

#include "kit/diagnostics.h"
#include "latex/output.h"
#include "latex/writer.h"

namespace skelvor::test {

// What a writer with `settings` writes for `events`, finished; the needs
// its body has of the preamble too, where asked.
inline std::string written(const std::function<void(Writer&)>& events, const Settings& settings = {},
                           Needs* needs = nullptr) {
    Output out;
    Diagnostics diagnostics;
    Writer w(out, settings, diagnostics);
    events(w);
    w.finish();
    if (needs != nullptr) *needs = w.needs();
    return out.text();
}

// One case of a table: what it shows, its events, the LaTeX expected.
struct WriterCase {
    const char* what;
    std::function<void(Writer&)> events;
    const char* latex;
};

}  // namespace skelvor::test
