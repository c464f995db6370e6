/*
 * Turns base64 characters into bytes through a 256-entry lookup table and a bit buffer that
 * outlives each call, so a group may be split between calls to feed. feed writes whole groups;
 * finish writes the bytes of a short last group. A failure sticks in broken_, which neither of
 * them clears.
 */
#include "package/base64.h"

#include <array>

namespace skelvor {
namespace {

// Digits take 0 to 63, so the marks for other characters begin at 64.
constexpr std::uint8_t kSpace = 64;
constexpr std::uint8_t kPad = 65;
constexpr std::uint8_t kJunk = 66;

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = kJunk;
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    for (char c : {' ', '\t', '\r', '\n'}) t[static_cast<unsigned char>(c)] = kSpace;
    t['='] = kPad;
    return t;
}
constexpr std::array<std::uint8_t, 256> kTable = make_table();

}  // namespace

bool Base64Decoder::feed(std::string_view text, std::string& out) {
    if (broken_) return false;
    for (const char c : text) {
        const std::uint8_t v = kTable[static_cast<unsigned char>(c)];
        if (v == kSpace) continue;
        if (v == kPad) {
            // Padding ends a group of two or three characters.
            if (padding_ == 0 && count_ < 2) return !(broken_ = true);
            // Characters and padding fill at most four places: TWE== makes 3 + 2 = 5 and fails.
            if (++padding_ + count_ > 4) return !(broken_ = true);
            continue;
        }
        if (v == kJunk || padding_ > 0) return !(broken_ = true);
        bits_ = bits_ << 6 | v;
        if (++count_ == 4) {
            out.push_back(static_cast<char>(bits_ >> 16));
            out.push_back(static_cast<char>(bits_ >> 8 & 0xFF));
            out.push_back(static_cast<char>(bits_ & 0xFF));
            bits_ = 0;
            count_ = 0;
        }
    }
    return true;
}

bool Base64Decoder::finish(std::string& out) {
    // One character holds 6 bits, too few for a byte; TQ= fills only 2 + 1 = 3 places and fails
    // too.
    if (broken_ || count_ == 1 || (padding_ > 0 && padding_ + count_ != 4)) return !(broken_ = true);
    if (count_ == 2) {
        out.push_back(static_cast<char>(bits_ >> 4));
    } else if (count_ == 3) {
        // Three characters hold 18 bits: TWE gives 79236, whose top eight bits are 77 (M) and next
        // eight 97 (a).
        out.push_back(static_cast<char>(bits_ >> 10));
        out.push_back(static_cast<char>(bits_ >> 2 & 0xFF));
    }
    bits_ = 0;
    count_ = 0;
    padding_ = 0;
    return true;
}

}  // namespace skelvor
