// Office Math (the math of Word documents) to LaTeX through the formula
// writer, the same LaTeX as the MathML objects of the same formula.
//
// The reader takes the element events of one formula: an m:oMathPara (a
// display, one row per m:oMath) or one m:oMath, names as expat gives them
// without namespace processing, prefix and all ("m:oMath", "m:r", "m:t").
// The prefix of the math vocabulary is "m:" unless the constructor is told
// another (the Word reader learns it from the xmlns declarations of the
// document's root, see declared_omml_prefix); an element fed to the reader
// that declares the math namespace itself switches to the prefix it declares.
// Elements of other vocabularies (w:rPr and the like) write nothing of their
// own: their math children are read in place, except under property
// elements ("...Pr") and w:del, which write nothing at all.
//
// Every open element has a frame on an explicit stack: nesting has no limit
// but memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formula/formula_writer.h"

namespace skelvor::formula {

inline constexpr std::string_view kOfficeMathNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/math";

// The prefix ("m:", or "" for a default namespace) that expat-style
// attributes (name, value, ..., nullptr) declare for the math namespace.
std::optional<std::string> declared_omml_prefix(const char** attrs);

enum class OmmlKind : std::uint8_t;
enum class OmmlSlot : std::uint8_t;
struct OmmlSettings;

struct OmmlFrame {
    OmmlKind kind{};
    OmmlSlot slot{};             // arguments: the operand they are
    bool alignable = false;      // an "=" directly inside may become the row's "&"
    bool function_name = false;  // letters are a function's name
    bool in_rows = false;        // inside an m:eqArr, where "&" marks alignment
    bool row_table = false;      // an m:eqArr whose rows are the formula's rows
    bool aligned = false;        // holds "&" or row ends
    std::uint32_t children = 0;
    Traits single;  // the traits of the only child so far
    PieceList::Chain out;
    std::string text;                        // m:t text of a run, or stray text of a container
    std::unique_ptr<OmmlSettings> settings;  // constructs and runs
};

class OmmlReader {
public:
    explicit OmmlReader(Layout layout, std::string prefix = "m:");
    ~OmmlReader();
    OmmlReader(const OmmlReader&) = delete;
    OmmlReader& operator=(const OmmlReader&) = delete;

    // attrs as expat gives them: name, value, ..., nullptr (or nullptr).
    void start(std::string_view name, const char** attrs);
    // Ends the innermost open element; the name is not compared.
    void end(std::string_view name = {});
    void text(std::string_view piece);
    // Closes whatever is still open and appends the whole formula: the
    // IEEEeqnarray environment (display) or "$...$" (inline).
    void finish(std::string& latex);

private:
    OmmlFrame make_frame(std::string_view name, const char** attrs);
    void apply_property(OmmlFrame& owner, std::string_view name, const char** attrs);
    std::string_view attribute(const char** attrs, std::string_view local) const;
    void flush_text(OmmlFrame& frame);
    void add_token(OmmlFrame& frame, Operand operand);
    void tokenize(OmmlFrame& frame, std::string_view text);
    Operand finish_frame(OmmlFrame& frame);
    Operand finish_construct(OmmlFrame& frame);
    Operand compose_nary(OmmlFrame& frame);
    Operand compose_fence(OmmlFrame& frame);
    Operand compose_matrix(OmmlFrame& frame);
    void deliver(OmmlFrame& parent, const OmmlFrame& child, Operand operand);
    void link_into(OmmlFrame& parent, Operand& operand);

    std::string prefix_;
    FormulaWriter writer_;
    std::vector<OmmlFrame> stack_;
};

// Parses a standalone fragment (its root an m:oMathPara or m:oMath, which
// may declare the math namespace) and appends its LaTeX. False when the
// fragment is not well-formed; what came before the fault is still written.
bool translate_omml(std::string_view xml, Layout layout, std::string& latex);

}  // namespace skelvor::formula
