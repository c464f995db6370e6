// The lines that end a run whose document lost something on the way:
// one per kind, with its count.
#pragma once

#include <string>
#include <vector>

#include "kit/diagnostics.h"

namespace skelvor {

// The lines for what `d` counted, in a fixed order. None for a document
// that lost nothing.
std::vector<std::string> lost_lines(const Diagnostics& d);

}  // namespace skelvor
