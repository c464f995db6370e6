#pragma once

namespace skelvor {

// The whole run, from the command line to the exit status: 0 once the
// content document has been parsed, -1 for a usage error and for every
// failure before the parse.
int run(int argc, const char* const* argv);

}  // namespace skelvor
