// LaTeX under construction as a linked list of text pieces. Every open
// MathML element owns a chain of pieces; a finished chain is linked into its
// parent's in constant time, or wrapped, or put in another order, so that no
// text is copied again however deep the elements nest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skelvor::formula {

class PieceList {
public:
    using Index = std::uint32_t;
    static constexpr Index none = UINT32_MAX;

    struct Chain {
        Index head = none;
        Index tail = none;
        bool empty() const { return head == none; }
    };

    void append(Chain& chain, std::string_view text);
    void prepend(Chain& chain, std::string_view text);
    void wrap(Chain& chain, std::string_view before, std::string_view after);
    // Moves `next` to the end of `chain`.
    void link(Chain& chain, Chain next);
    // Up to `count` characters from the start of the chain, leading blanks
    // and opening braces left out.
    std::string visible_start(Chain chain, std::size_t count) const;
    void write(Chain chain, std::string& out) const;

private:
    struct Piece {
        std::string text;
        Index next = none;
    };
    Index add(std::string_view text);
    std::vector<Piece> pieces_;
};

}  // namespace skelvor::formula
