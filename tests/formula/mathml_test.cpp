// MathML to LaTeX: the shapes of every construct in both vocabularies, rows
// and alignment, annotations, vocabulary detection, pieces and depth.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "formula/mathml_parse.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

// IEEEeqnarray is opened with three columns, which is why a row may hold at most two "&". The line
// breaks around the body belong to these two strings, so an expected body has none at its ends.
const std::string kBegin = "\\begin{IEEEeqnarray}{rCl}\n";
const std::string kEnd = "\n\\end{IEEEeqnarray}\n";

std::string unprefixed(const std::string& inner) {
    return "<math xmlns=\"http://www.w3.org/1998/Math/MathML\">" + inner + "</math>";
}

// The same document with every element name in the "mml:" vocabulary.
std::string prefixed(const std::string& inner) {
    // Puts "mml:" after "<" or "</" when a lowercase letter follows, so "<mi>" becomes "<mml:mi>"
    // and "</mi>" becomes "</mml:mi>". Attributes and text stay as they are, because a literal "<"
    // in text has to be written as an entity.
    std::string names = std::regex_replace(inner, std::regex("<(/?)([a-z])"), "<$1mml:$2");
    return "<mml:math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\">" + names + "</mml:math>";
}

// The translators append to the string they are given, so each call starts from an empty one. The
// flavour is dropped here: an undetected document simply shows up as empty text.
std::string display(const std::string& xml) {
    std::string latex;
    translate_mathml(xml, latex);
    return latex;
}

std::string inline_form(const std::string& xml) {
    std::string latex;
    translate_mathml_inline(xml, latex);
    return latex;
}

// The body of the environment, or the whole text when there is none.
std::string body(const std::string& latex) {
    if (!latex.starts_with(kBegin) || !latex.ends_with(kEnd)) return latex;
    return latex.substr(kBegin.size(), latex.size() - kBegin.size() - kEnd.size());
}

// The name must end where the command ends. Without the letter test "\leftarrow" would count as
// "\left" and "\rightarrow" as "\right", and formulas with arrows would seem to have unpaired
// fences.
bool is_command(std::string_view text, std::string_view command) {
    return text.starts_with(command) && (text.size() == command.size() || !std::isalpha(text[command.size()]));
}

// What pdflatex needs of every body: balanced braces, \left paired with
// \right, at most two "&" between row ends outside arrays.
void expect_compilable_shape(const std::string& latex) {
    int braces = 0;
    int fences = 0;
    int arrays = 0;
    int ampersands = 0;
    for (std::size_t i = 0; i < latex.size(); ++i) {
        std::string_view rest = std::string_view(latex).substr(i);
        if (rest.starts_with("\\begin{array}")) ++arrays;
        if (rest.starts_with("\\end{array}")) --arrays;
        if (is_command(rest, "\\left")) ++fences;
        if (is_command(rest, "\\right")) --fences;
        // A row end starts a new count of "&", but only outside arrays, whose own "\\" and "&" say
        // nothing about the three columns of the environment.
        if (rest.starts_with("\\\\") && arrays == 0) ampersands = 0;
        // This has to follow the command checks, which need to see the backslash. Skipping the
        // next character keeps "\{" and "\&" out of the counts, and keeps the second half of "\\"
        // from being read as the start of another command.
        if (rest.starts_with("\\") && rest.size() > 1) {
            ++i;  // an escaped character counts for nothing
            continue;
        }
        if (latex[i] == '{') ++braces;
        if (latex[i] == '}') --braces;
        if (latex[i] == '&' && arrays == 0) ++ampersands;
        // Checked at every step and not just at the end, since "}{" adds up to zero and is still
        // broken.
        ASSERT_GE(braces, 0) << latex;
        ASSERT_LE(ampersands, 2) << latex;
    }
    EXPECT_EQ(braces, 0) << latex;
    EXPECT_EQ(fences, 0) << latex;
    EXPECT_EQ(arrays, 0) << latex;
}

// The name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores only.
struct Case {
    const char* name;
    const char* mathml;  // children of the math element, unprefixed
    const char* latex;   // the body of the environment
};

// Comparison is exact, down to the spaces around operators. Several entries pin down groups that
// TeX needs: "{x_{1}}_{2}" avoids a double subscript, the braces in "\sqrt[{}{...}]" keep a "]"
// inside from ending the index, and "{}" before "[" at the start of a row keeps "\\" from taking
// it as an optional argument. Missing operands become "{}", as in "x_{}", and extra ones follow in
// a group of their own, as in "y_{1}{2}". A table standing alone supplies the rows of the
// environment, while one beside other content or in a cell becomes an array.
const std::vector<Case> kCases = {
    // Operands are child elements, each braced once.
    {"tokens_outside_constructs", "<mi>x</mi><mo>+</mo><mn>1</mn>", "x + 1"},
    {"fraction_of_a_sum", "<mfrac><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow><mi>c</mi></mfrac>", "\\frac{a + b}{c}"},
    {"root_over_token", "<mfrac><msqrt><mi>x</mi></msqrt><mi>y</mi></mfrac>", "\\frac{\\sqrt{x}}{y}"},
    {"fraction_over_token", "<mfrac><mfrac><mi>a</mi><mi>b</mi></mfrac><mi>c</mi></mfrac>", "\\frac{\\frac{a}{b}}{c}"},
    {"fraction_in_subscript", "<msub><mi>x</mi><mfrac><mi>a</mi><mi>b</mi></mfrac></msub>", "x_{\\frac{a}{b}}"},
    {"script_in_fraction", "<mfrac><mi>a</mi><msub><mi>b</mi><mi>c</mi></msub></mfrac>", "\\frac{a}{b_{c}}"},
    {"row_operands", "<msub><mrow><mi>x</mi></mrow><mrow><mn>1</mn></mrow></msub>", "x_{1}"},
    {"superscript_of_a_row", "<msup><mi>e</mi><mrow><mi>i</mi><mo>+</mo><mn>1</mn></mrow></msup>", "e^{i + 1}"},
    {"script_of_a_script", "<msub><msub><mi>x</mi><mn>1</mn></msub><mn>2</mn></msub>", "{x_{1}}_{2}"},
    {"base_of_several_atoms", "<msup><mn>10</mn><mn>2</mn></msup><msubsup><mo>'</mo><mn>1</mn><mn>2</mn></msubsup>",
     "{10}^{2}{ {}' }_{1}^{2}"},
    {"missing_and_extra_operands",
     "<msub><mi>x</mi></msub><msup><mi/><mn>2</mn></msup><msub><mi>y</mi><mn>1</mn><mn>2</mn></msub>",
     "x_{}{}^{2}y_{1}{2}"},
    {"accent_with_scripts_as_a_base",
     "<msub><msub><mover><mi>x</mi><mo>^</mo></mover><mn>1</mn></msub><mn>2</mn></msub>",
     "{{}\\hat{x}_{1}}_{2}"},  // TeX would take {\hat{x}_{1}} as the accent itself
    {"prime_after_a_superscript", "<msup><mi>x</mi><mn>2</mn></msup><mi>'</mi>", "x^{2}{}'"},
    {"subsup", "<msubsup><mi>x</mi><mi>i</mi><mn>2</mn></msubsup>", "x_{i}^{2}"},
    {"root_with_index", "<mroot><mi>x</mi><mi>n</mi></mroot>", "\\sqrt[n]{x}"},
    {"root_index_that_could_end_it",
     "<mroot><mi>x</mi><msqrt><mn>3</mn></msqrt></mroot><mroot><mi>y</mi><mo stretchy=\"false\">]</mo></mroot>",
     "\\sqrt[{}{\\sqrt{3}}]{x}\\sqrt[{}{ ] }]{y}"},
    {"array_as_root_index",
     "<mroot><mi>x</mi><mtable><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd></mtr></mtable></mroot>",
     "\\sqrt[{}{\\begin{array}{cc} a & b \\end{array}}]{x}"},
    {"binomial", "<mfrac linethickness=\"0\"><mi>n</mi><mi>k</mi></mfrac>", "{{n} \\atop {k}}"},
    // Limits and accents.
    {"sum_with_limits", "<munderover><mo>\u2211</mo><mrow><mi>i</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover>",
     " \\sum  _{i = 1}^{n}"},
    {"lim_below", "<munder><mi>lim</mi><mrow><mi>x</mi><mo>\u2192</mo><mn>0</mn></mrow></munder>",
     "\\lim _{x \\rightarrow  0}"},
    {"limits_on_an_ordinary_base", "<mover><mi>x</mi><mi>y</mi></mover><munder><mo>\u222B</mo><mi>D</mi></munder>",
     "\\mathop{x}\\limits^{y}\\mathop{ \\int  }\\limits_{D}"},
    {"accents",
     "<mover accent=\"true\"><mi>a</mi><mo>\u00AF</mo></mover><mover><mi>x</mi><mo>^</mo></mover>"
     "<mover><mi>v</mi><mo>\u2192</mo></mover><mover><mi>p</mi><mo>\u02D9</mo></mover>"
     "<mover><mi>n</mi><mo>~</mo></mover><munder><mrow><mi>a</mi><mi>b</mi></mrow><mo>_</mo></munder>",
     "\\overline{a}\\hat{x}\\vec{v}\\dot{p}\\tilde{n}\\underline{ab}"},
    {"accent_refused", "<mover accent=\"false\"><mi>x</mi><mo>^</mo></mover>", "\\mathop{x}\\limits^{ \\hat{} }"},
    {"multiscripts",
     "<mmultiscripts><mi>F</mi><mn>1</mn><none/><mi>a</mi><mi>b</mi><mprescripts/><mn>0</mn><mn>2</mn></mmultiscripts>",
     "{}_{0}^{2}F_{1}^{}{}_{a}^{b}"},
    // Tokens.
    {"characters_through_the_map", "<mi>\u03B1</mi><mo>\u2264</mo><mi>\u221E</mi>", "\\alpha  \\leq  \\infty "},
    {"dot_operator", "<mi>a</mi><mo>\u22C5</mo><mi>b</mi><mi>a\u22C5b</mi>", "a \\cdot b\\mathrm{a\\cdot b}"},
    {"reserved_characters", "<mi>a_b%&amp;#$</mi><mo>{</mo>", "\\mathrm{a\\_b\\%\\&\\#\\$} \\left\\{  \\right."},
    {"identifiers", "<mi>sin</mi><mi>ab</mi><mi mathvariant=\"italic\">ab</mi><mi mathvariant=\"bold\">v</mi>",
     "\\sin \\mathrm{ab}ab\\mathbf{v}"},
    {"text", "<mtext>if x&lt;0 &amp; 50%</mtext>", "\\mbox{if x\\textless{}0 \\& 50\\%}"},
    {"token_whitespace", "<mi>\n  x\n</mi><mtext> a \n b </mtext>", "x\\mbox{ a b }"},
    {"spaces", "<mspace width=\"1em\"/><mspace width=\"0.1em\"/><mspace/>", "\\quad \\,\\ "},
    {"action_shows_its_first_child", "<maction><mi>a</mi><mo>(</mo><mi>b</mi></maction>", "a"},
    {"transparent_and_phantom", "<mstyle><mpadded><mi>x</mi></mpadded></mstyle><mphantom><mi>y</mi></mphantom>",
     "x\\phantom{y}"},
    // Fences.
    {"stretchy_fences", "<mo>(</mo><mfrac><mi>a</mi><mi>b</mi></mfrac><mo>)</mo>", " \\left( \\frac{a}{b} \\right) "},
    {"plain_fences", "<mo stretchy=\"false\">{</mo><mi>x</mi><mo stretchy=\"false\">}</mo>", " \\{ x \\} "},
    {"bars_pair_up", "<mo>|</mo><mi>x</mi><mo>|</mo>", " \\left| x \\right| "},
    {"unmatched_left", "<mrow><mo>[</mo><mi>x</mi></mrow>", " \\left[ x \\right."},
    {"unmatched_right", "<mrow><mi>x</mi><mo>)</mo></mrow>", "\\left. x \\right) "},
    {"fenced",
     "<mfenced><mi>a</mi><mi>b</mi></mfenced><mfenced open=\"{\" close=\"\" "
     "separators=\";\"><mi>x</mi><mi>y</mi></mfenced>",
     "\\left( a, b \\right)\\left\\{ x; y \\right."},
    // Alignment: one "&" pair per row, at the top level only.
    {"second_equals", "<mi>x</mi><mo>=</mo><mi>y</mi><mo>=</mo><mi>z</mi>", "x & = & y = z"},
    {"equals_in_a_construct", "<msqrt><mi>a</mi><mo>=</mo><mi>b</mi></msqrt><mo>=</mo><mi>c</mi>",
     "\\sqrt{a = b} & = & c"},
    {"equals_between_fences", "<mo>(</mo><mi>a</mi><mo>=</mo><mi>b</mi><mo>)</mo><mo>=</mo><mi>c</mi>",
     " \\left( a = b \\right)  & = & c"},
    // Tables.
    {"rows",
     "<mtable><mtr><mtd><mi>a</mi></mtd></mtr><mtr><mtd><mi>b</mi></mtd></mtr><mtr><mtd><mi>c</mi></mtd></mtr></"
     "mtable>",
     "a \\\\\nb \\\\\nc"},
    {"row_beginning_with_a_bracket",
     "<mtable><mtr><mtd><mi>a</mi></mtd></mtr><mtr><mtd><mo stretchy=\"false\">[</mo></mtd></mtr></mtable>",
     "a \\\\\n{} [ "},
    {"empty_last_row", "<mtable><mtr><mtd><mi>a</mi></mtd></mtr><mtr/></mtable>", "a \\\\\n{}"},
    {"equals_in_each_row",
     "<mtable><mtr><mtd><mi>a</mi><mo>=</mo><mi>b</mi><mo>=</mo><mi>c</mi></mtd></mtr><mtr><mtd><mi>d</mi><mo>=</"
     "mo><mi>e</mi></mtd></mtr></mtable>",
     "a & = & b = c \\\\\nd & = & e"},
    {"blank_last_row", "<mtable><mtr><mtd><mi>a</mi></mtd></mtr><mtr><mtd><mo></mo></mtd></mtr></mtable>",
     "a \\\\\n  {}"},
    {"row_outside_a_table", "<mfrac><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd></mtr><mi>c</mi></mfrac>",
     "\\frac{a \\quad b}{c}"},
    {"cells_of_a_row", "<mtable><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd></mtr></mtable>", "a \\quad b"},
    {"matrix",
     "<mi>A</mi><mo>=</mo><mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>0</mn></mtd></mtr><mtr><mtd><mn>0</mn></mtd></"
     "mtr></mtable>",
     "A & = & \\begin{array}{cc} 1 & 0 \\\\ 0 \\end{array}"},
    {"matrix_in_a_cell", "<mtable><mtr><mtd><mtable><mtr><mtd><mi>x</mi></mtd></mtr></mtable></mtd></mtr></mtable>",
     "\\begin{array}{c} x \\end{array}"},
};

class Construct : public testing::TestWithParam<Case> {};

TEST_P(Construct, SameInBothVocabularies) {
    const Case& c = GetParam();
    // One expected text serves both vocabularies, so a construct handled in only one of them fails
    // here. The shape check gets the bare body, since the wrapper strings are the same for every
    // case.
    std::string expected = kBegin + c.latex + kEnd;
    EXPECT_EQ(display(unprefixed(c.mathml)), expected);
    EXPECT_EQ(display(prefixed(c.mathml)), expected);
    expect_compilable_shape(c.latex);
}

// The generator turns the case name into the test's suffix, so a failure reads
// "Formula/Construct.SameInBothVocabularies/subsup" and not a bare index that shifts whenever an
// entry is added.
INSTANTIATE_TEST_SUITE_P(Formula, Construct, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The formula x_1 = a/b, y = 0 as office suites write it in each vocabulary.
const std::string kPrefixedExample =
    "<mml:math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\"><mml:mtable><mml:mtr><mml:mtd><mml:mrow>"
    "<mml:msub><mml:mrow><mml:mi>x</mml:mi></mml:mrow><mml:mrow><mml:mn>1</mml:mn></mml:mrow></mml:msub>"
    "<mml:mo>=</mml:mo><mml:mfrac><mml:mrow><mml:mi>a</mml:mi></mml:mrow><mml:mrow><mml:mi>b</mml:mi></mml:mrow>"
    "</mml:mfrac></mml:mrow></mml:mtd></mml:mtr><mml:mtr><mml:mtd><mml:mrow><mml:mi>y</mml:mi><mml:mo>=</mml:mo>"
    "<mml:mn>0</mml:mn></mml:mrow></mml:mtd></mml:mtr></mml:mtable></mml:math>";
// Unlike the prefixed example, this one has no mrow around its operands and carries a semantics
// element with an annotation. Neither difference may show in the LaTeX.
const std::string kUnprefixedExample =
    "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><semantics><mtable><mtr><mtd><msub><mi>x</mi><mn>1</mn>"
    "</msub><mo>=</mo><mfrac><mi>a</mi><mi>b</mi></mfrac></mtd></mtr><mtr><mtd><mi>y</mi><mo>=</mo><mn>0</mn>"
    "</mtd></mtr></mtable><annotation encoding=\"StarMath 5.0\">x_1 = a over b newline y = 0</annotation>"
    "</semantics></math>";
// Each row has its own pair of "&" around its first equals sign, and the row break stands between
// rows only, with none after the last.
const std::string kExampleLatex = kBegin + "x_{1} & = & \\frac{a}{b} \\\\\ny & = & 0" + kEnd;

TEST(Formula, WorkedExamples) {
    // Text already in the string has to survive, which shows that the translation appends and does
    // not assign.
    std::string latex = "before ";
    EXPECT_EQ(translate_mathml(kPrefixedExample, latex), FormulaFlavour::prefixed);
    EXPECT_EQ(latex, "before " + kExampleLatex);
    latex.clear();
    EXPECT_EQ(translate_mathml(kUnprefixedExample, latex), FormulaFlavour::unprefixed);
    EXPECT_EQ(latex, kExampleLatex);
}

TEST(Formula, AnnotationsAreNeverWritten) {
    // The second annotation holds an mi element, which would be written anywhere else. Skipping
    // the annotation's own text is therefore not enough: everything nested in it has to be ignored
    // as well.
    std::string xml = unprefixed(
        "<semantics><mi>x</mi><annotation encoding=\"StarMath 5.0\">x = {a} over b</annotation>"
        "<annotation-xml encoding=\"MathML-Content\"><apply><ci>x</ci><mi>y</mi></apply></annotation-xml>"
        "</semantics>");
    EXPECT_EQ(body(display(xml)), "x");
    EXPECT_EQ(body(display(prefixed("<semantics><mi>x</mi><annotation>x_1</annotation></semantics>"))), "x");
}

TEST(Formula, InlineFormHasNoAlignmentAndRowsSideBySide) {
    // The row break turns into "\quad " and the "&" signs vanish, since neither has a place inside
    // "$...$".
    EXPECT_EQ(inline_form(kUnprefixedExample), "$x_{1} = \\frac{a}{b}\\quad y = 0$");
    EXPECT_EQ(inline_form(kPrefixedExample), "$x_{1} = \\frac{a}{b}\\quad y = 0$");
    EXPECT_EQ(inline_form(unprefixed("")), "${}$");  // "$$" would open display math
}

// The opening string ends with a line break and the closing one starts with one, so an empty body
// would leave a blank line between them. TeX reads that as a paragraph end, which is an error
// inside the environment; "{}" fills the line.
TEST(Formula, EmptyFormulaKeepsTheEnvironmentFreeOfBlankLines) {
    EXPECT_EQ(display(unprefixed("")), kBegin + "{}" + kEnd);
}

TEST(Formula, VocabularyComesFromTheRootElement) {
    struct Root {
        const char* xml;
        FormulaFlavour flavour;
    };
    // A bare "math" and the prefix "mml:" are recognised without any namespace declaration.
    // Another prefix has to be bound to the MathML namespace, on the element or through the
    // document type, and then counts as unprefixed because it is stripped before names are
    // compared.
    const Root roots[] = {
        {"<math><mi>x</mi></math>", FormulaFlavour::unprefixed},
        {"<mml:math><mml:mi>x</mml:mi></mml:math>", FormulaFlavour::prefixed},
        {"<math:math xmlns:math=\"http://www.w3.org/1998/Math/MathML\"><math:mi>x</math:mi></math:math>",
         FormulaFlavour::unprefixed},
        {"<m:math xmlns:m=\"http://www.w3.org/1998/Math/MathML\"><m:mi>x</m:mi></m:math>", FormulaFlavour::unprefixed},
        // declared by the document type rather than on the element
        {"<!DOCTYPE math:math [<!ATTLIST math:math xmlns:math CDATA #FIXED "
         "\"http://www.w3.org/1998/Math/MathML\">]><math:math><math:mi>x</math:mi></math:math>",
         FormulaFlavour::unprefixed},
    };
    for (const Root& root : roots) {
        std::string latex;
        EXPECT_EQ(translate_mathml(root.xml, latex), root.flavour) << root.xml;
        EXPECT_EQ(latex, kBegin + "x" + kEnd) << root.xml;
    }
}

// The annotation is here to show that stripping applies below the root too: if "math:annotation"
// kept its prefix it would not be recognised, and "a over b" could reach the output.
TEST(Formula, OldStylePrefixIsStrippedFromEveryElement) {
    std::string old_style =
        "<math:math xmlns:math=\"http://www.w3.org/1998/Math/MathML\"><math:semantics><math:mfrac>"
        "<math:mi>a</math:mi><math:mi>b</math:mi></math:mfrac><math:annotation>a over b</math:annotation>"
        "</math:semantics></math:math>";
    EXPECT_EQ(display(old_style), kBegin + "\\frac{a}{b}" + kEnd);
}

TEST(Formula, UndetectedVocabularyAppendsNothing) {
    const char* documents[] = {
        "<math:math><math:mi>x</math:mi></math:math>",                           // prefix not declared
        "<math:math xmlns:math=\"urn:other\"><math:mi>x</math:mi></math:math>",  // declared as another
        "<m:math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\"><m:mi>x</m:mi></m:math>",
        "<office:document><math><mi>x</mi></math></office:document>",  // math is not the root
        "",
        "not xml",
    };
    // All three entry points see the same string, which already holds text, so a single comparison
    // at the end shows that none of them appended even an opening line. Passing it as both outputs
    // of the last call is fine for that reason.
    for (const char* xml : documents) {
        std::string latex = "kept";
        EXPECT_EQ(translate_mathml(xml, latex), FormulaFlavour::undetected) << xml;
        EXPECT_EQ(translate_mathml_inline(xml, latex), FormulaFlavour::undetected) << xml;
        EXPECT_EQ(translate_mathml_both(xml, latex, latex), FormulaFlavour::undetected) << xml;
        EXPECT_EQ(latex, "kept") << xml;
    }
}

TEST(Formula, BrokenDocumentStillClosesEverything) {
    std::string broken = unprefixed(
        "<mtable><mtr><mtd><mi>a</mi><mo>=</mo><mfrac><mi>b</mi><mrow><mo>(</mo><mi>c</mi>");
    // With the closing tag cut off, the input ends inside a fence, a row, a fraction, a cell and a
    // table. They are closed from the inside out: first "\right.", then the brace of the second
    // operand, then the environment.
    broken.resize(broken.size() - std::string("</math>").size());
    EXPECT_EQ(display(broken), kBegin + "a & = & \\frac{b}{ \\left( c \\right.}" + kEnd);
    // Here the damage is a closing tag that does not match. What was read before it is kept, and
    // the open root still gets its brace.
    EXPECT_EQ(display(unprefixed("<msqrt><mi>x</mi></mfrac></msqrt>")), kBegin + "\\sqrt{x}" + kEnd);
}

TEST(Formula, PreScanCountsTheRowsOfTheVocabulary) {
    EXPECT_EQ(formula::scan_formula(kPrefixedExample).rows, 2);
    EXPECT_EQ(formula::scan_formula(kUnprefixedExample).rows, 2);
    // The prefix is kept with its colon, ready to be compared with the start of an element name,
    // and an empty mtr counts as a row like any other.
    formula::FormulaScan old_style = formula::scan_formula(
        "<math:math xmlns:math=\"http://www.w3.org/1998/Math/MathML\"><math:mtable><math:mtr/></math:mtable>"
        "</math:math>");
    EXPECT_EQ(old_style.rows, 1);
    EXPECT_EQ(old_style.prefix, "math:");
}

// Text and tags split at every place a network or a buffered reader could
// split them give the same LaTeX as the whole document.
TEST(Formula, PiecesGiveTheSameAsTheWhole) {
    std::string xml = unprefixed(
        "<semantics><mrow><mi>\u03B1</mi><mo>\u22C5</mo><mi>sin</mi><mo>=</mo><mfenced><mtext>a &amp; b</mtext>"
        "<mn>12</mn></mfenced><mover><mi>x</mi><mo>\u00AF</mo></mover></mrow><annotation>alpha</annotation>"
        "</semantics>");
    std::string whole = display(xml);
    ASSERT_EQ(body(whole), "\\alpha  \\cdot \\sin  & = & \\left( \\mbox{a \\& b}, 12 \\right)\\overline{x}");
    // The scan needs the whole document, because its result is handed to the parser before the
    // first piece. It is not tied to one parse, so every size below reuses it.
    formula::FormulaScan scan = formula::scan_formula(xml);
    // Pieces of one byte cut through the two bytes of the alpha, the three of the dot operator and
    // the "&amp;" entity. The other sizes move the cuts to different places in tags and text.
    for (std::size_t size : {1, 2, 3, 7}) {
        // A fresh parser for each size, as it carries the state of its document from one piece to
        // the next until finish.
        formula::FormulaParser parser(scan, formula::Layout::display);
        for (std::size_t at = 0; at < xml.size(); at += size) {
            std::string_view piece = std::string_view(xml).substr(at, size);
            // The second argument marks the last piece. It becomes true exactly when this piece
            // reaches the end, also when the piece is shorter than the chosen size.
            ASSERT_TRUE(parser.feed(piece, at + size >= xml.size())) << size;
        }
        std::string latex;
        parser.finish(latex);
        EXPECT_EQ(latex, whole) << size;
    }
}

// The closing text is repeated as it stands, so it has to list its tags from the innermost
// outwards. It may also hold content: in the test below it carries the second operand,
// "<mn>1</mn>", which can only come after the nested first one.
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int depth) {
    std::string xml;
    xml.reserve((open.size() + close.size()) * depth + inner.size() + 64);
    for (int i = 0; i < depth; ++i) xml += open;
    xml += inner;
    for (int i = 0; i < depth; ++i) xml += close;
    return unprefixed(xml);
}

TEST(Formula, DeepNestingHasNoLimit) {
    // A translator that called itself once for each element would need 210000 stack frames here.
    constexpr int kLevels = 70000;  // three elements a level: 210000 deep
    std::string latex = body(
        display(nested("<msub><mrow><msqrt>", "<mi>x</mi>", "</msqrt></mrow><mn>1</mn></msub>", kLevels)));
    std::string expected;
    // Each level wraps the one inside it in "\sqrt{" and "}_{1}", so two levels would read
    // "\sqrt{\sqrt{x}_{1}}_{1}". The full text is 70000 times 11 characters plus the "x", 770001
    // in all.
    for (int i = 0; i < kLevels; ++i) expected += "\\sqrt{";
    expected += "x";
    for (int i = 0; i < kLevels; ++i) expected += "}_{1}";
    // Compared inside EXPECT_TRUE so that a failure prints just the two ends of the text and not
    // both strings in full.
    EXPECT_TRUE(latex == expected) << latex.substr(0, 40) << "..." << latex.substr(latex.size() - 40);
}

// Every shape above, the worked examples, and inputs made to break the
// LaTeX, compiled under the preamble main.tex has.
TEST(Formula, CompilesWithPdflatex) {
    std::vector<std::string> documents{kPrefixedExample, kUnprefixedExample};
    for (const Case& c : kCases) documents.push_back(unprefixed(c.mathml));
    const char* hostile[] = {
        "<mtable><mtr><mtd><mo>(</mo><mi>a</mi><mo>=</mo></mtd></mtr><mtr><mtd><mo stretchy=\"false\">[</mo>"
        "</mtd></mtr><mtr><mtd><mo>*</mo><mo>)</mo></mtd></mtr></mtable><mo>}</mo>",
        "<mo>)</mo><mo>]</mo><mi>x</mi><mo>=</mo><mo>\u27E9</mo>",
        "<mtable><mtr/><mtr/></mtable><mi>\\^~{}&amp;%$#_</mi><mtext>\\^~{}&amp;%$#_[]</mtext>",
        "<msub><msub><mi>x</mi></msub></msub><msup><mo>|</mo><mo>|</mo></msup><mroot><mi>x</mi><mi>]</mi></mroot>",
        "<mfrac linethickness=\"0\"><mfrac linethickness=\"0pt\"><mi>a</mi><mi>b</mi></mfrac><mi>c</mi></mfrac>",
        "<munderover><mi>x</mi></munderover><mover><mo>\u2192</mo><mtext>f</mtext></mover><mmultiscripts/>",
        "<mfenced open=\"&lt;\" close=\"\u27E9\" separators=\"\"><mi>a</mi><mo>=</mo><mi>b</mi></mfenced>",
        "<mi>f\u2032</mi><mi>f'</mi><msub><mi>f'</mi><mn>1</mn></msub><msubsup><mi>f'</mi><mn>1</mn><mn>2</mn></"
        "msubsup>",
    };
    for (const char* xml : hostile) documents.push_back(unprefixed(xml));
    // Adding 5 keeps "<mo>=" and drops the rest, so the document stops inside a token whose text
    // has been read but whose element has not ended.
    std::string broken = kUnprefixedExample.substr(0, kUnprefixedExample.find("<mo>=</mo>") + 5);
    documents.push_back(broken);

    std::string tex = "\\documentclass{report}\n\n\\usepackage[utf8]{inputenc}\n\\usepackage{graphicx}\n"
                      "\\usepackage{float}\n\\usepackage{textcomp}\n\\usepackage[retainorgcmds]{IEEEtrantools}\n"
                      "\\usepackage[english]{babel}\n\n\\begin{document}\n\n";
    for (const std::string& xml : documents) {
        std::string latex;
        // An undetected formula would add nothing to the document and still compile, so it has to
        // be caught here.
        ASSERT_NE(translate_mathml(xml, latex), FormulaFlavour::undetected) << xml;
        std::string in_line;
        translate_mathml_inline(xml, in_line);
        // One parse for both forms writes each as its own parse does.
        std::string both_display;
        std::string both_in_line;
        std::string again;
        // The extra string takes a translation that is needed only for its flavour; writing into
        // the earlier one would append a second copy and upset the comparison that follows.
        EXPECT_EQ(translate_mathml_both(xml, both_display, both_in_line), translate_mathml(xml, again)) << xml;
        EXPECT_EQ(both_display, latex) << xml;
        EXPECT_EQ(both_in_line, in_line) << xml;
        // The blank line ends the paragraph, so each formula is set apart from the next. All of
        // them go into one document, which needs only one run of pdflatex.
        tex += latex + "\nIn a line: " + in_line + "\n\n";
    }
    tex += "\\end{document}\n";

    TempDir dir;
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // file has to be complete before pdflatex opens it.
    std::ofstream(dir / "main.tex", std::ios::binary) << tex;
    std::string log;
    bool skipped = false;
    bool compiled = compile_latex(dir.path(), log, &skipped);
    // Asked before the result is judged, because a missing pdflatex says nothing about the LaTeX.
    // The comparisons in the loop above have already run by then and still count.
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    EXPECT_TRUE(compiled) << log << "\n" << tex;
}

}  // namespace
}  // namespace skelvor::test
