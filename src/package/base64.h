// Base64 as office suites store binary data inside XML: decoded as it
// arrives, in pieces cut anywhere, with white space between the groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skelvor {

class Base64Decoder {
public:
    // Appends the bytes `text` decodes to to `out`; false at a character
    // that is neither of the alphabet nor white space, or at data after
    // the padding. Once false, every later call is false.
    bool feed(std::string_view text, std::string& out);
    // Whether what was fed ends where data may end: after whole groups,
    // their padding, or an unpadded last group of two or three characters
    // (whose bytes `finish` appends).
    bool finish(std::string& out);
    bool broken() const { return broken_; }

private:
    std::uint32_t bits_ = 0;
    int count_ = 0;    // characters in the group being read
    int padding_ = 0;  // '=' seen
    bool broken_ = false;
};

// The number of bytes at most that `characters` base64 characters give.
inline std::uint64_t base64_bound(std::uint64_t characters) { return characters / 4 * 3 + 3; }

}  // namespace skelvor
