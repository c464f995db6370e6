// Office Math to LaTeX: every construct beside the MathML of the same
// formula, the constructs MathML has no form for, rows and layouts, the
// vocabulary's prefix, and input made to break the LaTeX.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "formula/formula.h"
#include "formula/omml_reader.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

using formula::Layout;

// The expected strings in the tables hold just the formula body; the tests wrap it in these two
// constants. The three columns rCl are what a row's "& = &" steps through: left side, relation,
// right side.
const std::string kBegin = "\\begin{IEEEeqnarray}{rCl}\n";
const std::string kEnd = "\n\\end{IEEEeqnarray}\n";
// Goes on the outermost element of a fragment, so the pieces built by the helpers below can use
// the m: prefix without declaring it themselves.
const std::string kDeclaration = "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";

std::string para(const std::string& maths) { return "<m:oMathPara " + kDeclaration + ">" + maths + "</m:oMathPara>"; }
std::string one_math(const std::string& inner) { return para("<m:oMath>" + inner + "</m:oMath>"); }

// A run of italic math text.
std::string r(const std::string& text) { return "<m:r><m:t>" + text + "</m:t></m:r>"; }
// The plain style changes the LaTeX and not just the look: upright("d") is expected as \mathrm{d},
// and upright("sin") as the operator \sin.
std::string upright(const std::string& text) {
    return "<m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>" + text + "</m:t></m:r>";
}
// The name comes without its prefix, and inner may be empty: arg("e", "") gives an operand that is
// present but has no content, which differs from leaving the element out.
std::string arg(const std::string& name, const std::string& inner) {
    return "<m:" + name + ">" + inner + "</m:" + name + ">";
}

// Uses EXPECT and not ASSERT because a fatal assertion cannot sit in a function that returns a
// value. After a failed translation the caller still gets whatever LaTeX was written, so its own
// comparison shows how far the reader came.
std::string omml(const std::string& xml, Layout layout = Layout::display) {
    std::string latex;
    EXPECT_TRUE(formula::translate_omml(xml, layout, latex)) << xml;
    return latex;
}

// The result of the call is not checked here; a failed translation shows up when the caller
// compares the returned text.
std::string mathml(const std::string& inner) {
    std::string latex;
    translate_mathml("<math xmlns=\"http://www.w3.org/1998/Math/MathML\">" + inner + "</math>", latex);
    return latex;
}

// The depth may not fall below zero on the way, so "}{" is refused although its counts match. An
// empty string balances.
bool braces_balance(const std::string& latex) {
    long depth = 0;
    for (std::size_t i = 0; i < latex.size(); ++i) {
        if (latex[i] == '\\') {
            ++i;
        } else if (latex[i] == '{') {
            ++depth;
        } else if (latex[i] == '}' && --depth < 0) {
            return false;
        }
    }
    return depth == 0;
}

// One formula in two vocabularies with a single expected result, so the two readers are held to
// the same text and not merely to similar output.
struct Pair {
    // Becomes the last part of the test's name, so it must be unique in its table and use just
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::string omml;    // children of one m:oMath
    std::string mathml;  // children of the math element
    std::string latex;   // the body of the environment
};

// Spaces count, since the comparison is exact: mapped symbols carry a trailing space, hence
// "\alpha  \leq  \infty ". In "y=2.5x=z" the first equals sign becomes "& = &" and the second
// stays plain, because a row has one relation column; 2.5 stays one number beside x. A base that
// already has a script is put in braces, as in {x_{1}}_{2}, since TeX rejects a double subscript.
const std::vector<Pair> kPairs = {
    // Runs become the tokens a MathML formula has.
    {"letters_numbers_operators", r("x+1"), "<mi>x</mi><mo>+</mo><mn>1</mn>", "x + 1"},
    {"first_equals_aligned", r("y=2.5x=z"), "<mi>y</mi><mo>=</mo><mn>2.5</mn><mi>x</mi><mo>=</mo><mi>z</mi>",
     "y & = & 2.5x = z"},
    {"symbols_through_the_map", r("\u03B1\u2264\u221E"), "<mi>\u03B1</mi><mo>\u2264</mo><mi>\u221E</mi>",
     "\\alpha  \\leq  \\infty "},
    {"parentheses_in_a_run_do_not_stretch", r("(a)"),
     "<mo stretchy=\"false\">(</mo><mi>a</mi><mo stretchy=\"false\">)</mo>", " ( a ) "},
    {"upright_names", upright("sin") + upright("d"),
     "<mi mathvariant=\"normal\">sin</mi><mi mathvariant=\"normal\">d</mi>", "\\sin \\mathrm{d}"},
    {"bold", "<m:r><m:rPr><m:sty m:val=\"b\"/></m:rPr><m:t>v</m:t></m:r>", "<mi mathvariant=\"bold\">v</mi>",
     "\\mathbf{v}"},
    {"normal_text", "<m:r><m:rPr><m:nor/></m:rPr><m:t xml:space=\"preserve\">if x&lt;0</m:t></m:r>",
     "<mtext>if x&lt;0</mtext>", "\\mbox{if x\\textless{}0}"},
    // Constructs.
    {"fraction", "<m:f>" + arg("num", r("a+b")) + arg("den", r("c")) + "</m:f>",
     "<mfrac><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow><mi>c</mi></mfrac>", "\\frac{a + b}{c}"},
    {"fraction_without_bar",
     "<m:f><m:fPr><m:type m:val=\"noBar\"/></m:fPr>" + arg("num", r("n")) + arg("den", r("k")) + "</m:f>",
     "<mfrac linethickness=\"0\"><mi>n</mi><mi>k</mi></mfrac>", "{{n} \\atop {k}}"},
    {"scripts",
     "<m:sSub>" + arg("e", r("x")) + arg("sub", r("1")) + "</m:sSub><m:sSup>" + arg("e", r("e")) +
         arg("sup", r("i+1")) + "</m:sSup><m:sSubSup>" + arg("e", r("y")) + arg("sub", r("i")) + arg("sup", r("2")) +
         "</m:sSubSup>",
     "<msub><mi>x</mi><mn>1</mn></msub><msup><mi>e</mi><mrow><mi>i</mi><mo>+</mo><mn>1</mn></mrow></msup>"
     "<msubsup><mi>y</mi><mi>i</mi><mn>2</mn></msubsup>",
     "x_{1}e^{i + 1}y_{i}^{2}"},
    {"script_of_a_script_and_of_a_number",
     "<m:sSub>" + arg("e", "<m:sSub>" + arg("e", r("x")) + arg("sub", r("1")) + "</m:sSub>") + arg("sub", r("2")) +
         "</m:sSub><m:sSup>" + arg("e", r("10")) + arg("sup", r("2")) + "</m:sSup>",
     "<msub><msub><mi>x</mi><mn>1</mn></msub><mn>2</mn></msub><msup><mn>10</mn><mn>2</mn></msup>",
     "{x_{1}}_{2}{10}^{2}"},
    {"prescripts", "<m:sPre>" + arg("sub", r("0")) + arg("sup", r("2")) + arg("e", r("F")) + "</m:sPre>",
     "<mmultiscripts><mi>F</mi><mprescripts/><mn>0</mn><mn>2</mn></mmultiscripts>", "{}_{0}^{2}F"},
    {"square_root", "<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>" + arg("e", r("x")) + "</m:rad>",
     "<msqrt><mi>x</mi></msqrt>", "\\sqrt{x}"},
    {"root_with_index", "<m:rad>" + arg("deg", r("n")) + arg("e", r("x")) + "</m:rad>",
     "<mroot><mi>x</mi><mi>n</mi></mroot>", "\\sqrt[n]{x}"},
    {"sum_with_limits",
     "<m:nary><m:naryPr><m:chr m:val=\"\u2211\"/></m:naryPr>" + arg("sub", r("i=1")) + arg("sup", r("n")) +
         arg("e", r("i")) + "</m:nary>",
     "<munderover><mo>\u2211</mo><mrow><mi>i</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover><mi>i</mi>",
     " \\sum  _{i = 1}^{n}i"},
    {"integral_by_default", "<m:nary>" + arg("sub", r("0")) + arg("sup", r("1")) + arg("e", r("f")) + "</m:nary>",
     "<msubsup><mo>\u222B</mo><mn>0</mn><mn>1</mn></msubsup><mi>f</mi>", " \\int  _{0}^{1}f"},
    {"fence_with_separators", "<m:d>" + arg("e", r("a")) + arg("e", r("b")) + "</m:d>",
     "<mfenced separators=\"|\"><mi>a</mi><mi>b</mi></mfenced>", "\\left( a| b \\right)"},
    {"fence_with_an_empty_side",
     "<m:d><m:dPr><m:begChr m:val=\"{\"/><m:endChr m:val=\"\"/></m:dPr>" + arg("e", r("x")) + "</m:d>",
     "<mfenced open=\"{\" close=\"\"><mi>x</mi></mfenced>", "\\left\\{ x \\right."},
    {"matrix",
     r("A=") + "<m:m><m:mr>" + arg("e", r("1")) + arg("e", r("0")) + "</m:mr><m:mr>" + arg("e", r("0")) +
         arg("e", r("1")) + "</m:mr></m:m>",
     "<mi>A</mi><mo>=</mo><mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>0</mn></mtd></mtr><mtr><mtd><mn>0</mn></mtd>"
     "<mtd><mn>1</mn></mtd></mtr></mtable>",
     "A & = & \\begin{array}{cc} 1 & 0 \\\\ 0 & 1 \\end{array}"},
    {"equation_array_rows", "<m:eqArr>" + arg("e", r("a=b=c")) + arg("e", r("d=e")) + "</m:eqArr>",
     "<mtable><mtr><mtd><mi>a</mi><mo>=</mo><mi>b</mi><mo>=</mo><mi>c</mi></mtd></mtr><mtr><mtd><mi>d</mi>"
     "<mo>=</mo><mi>e</mi></mtd></mtr></mtable>",
     "a & = & b = c \\\\\nd & = & e"},
    {"accents",
     "<m:acc>" + arg("e", r("x")) + "</m:acc><m:acc><m:accPr><m:chr m:val=\"\u20D7\"/></m:accPr>" + arg("e", r("v")) +
         "</m:acc><m:acc><m:accPr><m:chr m:val=\"\u0303\"/></m:accPr>" + arg("e", r("n")) +
         "</m:acc><m:acc><m:accPr><m:chr m:val=\"\u0307\"/></m:accPr>" + arg("e", r("p")) +
         "</m:acc><m:acc><m:accPr><m:chr m:val=\"\u0308\"/></m:accPr>" + arg("e", r("q")) + "</m:acc>",
     "<mover><mi>x</mi><mo>\u0302</mo></mover><mover><mi>v</mi><mo>\u20D7</mo></mover>"
     "<mover><mi>n</mi><mo>\u0303</mo></mover><mover><mi>p</mi><mo>\u0307</mo></mover>"
     "<mover><mi>q</mi><mo>\u0308</mo></mover>",
     "\\hat{x}\\vec{v}\\tilde{n}\\dot{p}\\ddot{q}"},
    {"accent_with_scripts_as_a_base",
     "<m:sSub>" +
         arg("e", "<m:sSub>" + arg("e", "<m:acc>" + arg("e", r("x")) + "</m:acc>") + arg("sub", r("1")) + "</m:sSub>") +
         arg("sub", r("2")) + "</m:sSub>",
     "<msub><msub><mover><mi>x</mi><mo>^</mo></mover><mn>1</mn></msub><mn>2</mn></msub>", "{{}\\hat{x}_{1}}_{2}"},
    {"bars",
     "<m:bar><m:barPr><m:pos m:val=\"top\"/></m:barPr>" + arg("e", r("a")) + "</m:bar><m:bar>" + arg("e", r("ab")) +
         "</m:bar>",
     "<mover><mi>a</mi><mo>\u00AF</mo></mover><munder><mrow><mi>a</mi><mi>b</mi></mrow><mo>_</mo></munder>",
     "\\overline{a}\\underline{ab}"},
    {"braces_under_and_over",
     "<m:groupChr>" + arg("e", r("a+b")) +
         "</m:groupChr><m:groupChr><m:groupChrPr><m:chr m:val=\"\u23DE\"/>"
         "<m:pos m:val=\"top\"/></m:groupChrPr>" +
         arg("e", r("c")) + "</m:groupChr>",
     "<munder><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow><mo>\u23DF</mo></munder>"
     "<mover><mi>c</mi><mo>\u23DE</mo></mover>",
     "\\underbrace{a + b}\\overbrace{c}"},
    {"function", "<m:func>" + arg("fName", upright("sin")) + arg("e", r("x")) + "</m:func>", "<mi>sin</mi><mi>x</mi>",
     "\\sin x"},
    {"limit_as_a_function_name",
     "<m:func><m:fName><m:limLow>" + arg("e", r("lim")) + arg("lim", r("x\u21920")) + "</m:limLow></m:fName>" +
         arg("e", r("f")) + "</m:func>",
     "<munder><mi>lim</mi><mrow><mi>x</mi><mo>\u2192</mo><mn>0</mn></mrow></munder><mi>f</mi>",
     "\\lim _{x \\rightarrow  0}f"},
    {"limit_over_an_ordinary_base", "<m:limUpp>" + arg("e", r("x")) + arg("lim", r("y")) + "</m:limUpp>",
     "<mover><mi>x</mi><mi>y</mi></mover>", "\\mathop{x}\\limits^{y}"},
    {"hidden_phantom", "<m:phant><m:phantPr><m:show m:val=\"0\"/></m:phantPr>" + arg("e", r("y")) + "</m:phant>",
     "<mphantom><mi>y</mi></mphantom>", "\\phantom{y}"},
};

class OfficeMath : public testing::TestWithParam<Pair> {};

// Both readers are checked against the expected text and not against each other, so a failure
// tells which of the two moved, and a mistake they share is still caught.
TEST_P(OfficeMath, SameAsMathML) {
    const Pair& c = GetParam();
    // For the row "fraction" this is the opening line of the environment, then \frac{a + b}{c},
    // then a newline and the closing line.
    std::string expected = kBegin + c.latex + kEnd;
    EXPECT_EQ(omml(one_math(c.omml)), expected);
    EXPECT_EQ(mathml(c.mathml), expected);
}

// The third argument names each instance after its row, so a failure reads as
// SameAsMathML/fraction and not as an index that shifts when rows are inserted.
INSTANTIATE_TEST_SUITE_P(Formula, OfficeMath, testing::ValuesIn(kPairs),
                         [](const testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

// Has no MathML column: these shapes are pinned to their LaTeX alone.
struct Case {
    const char* name;
    std::string omml;   // children of one m:oMath
    std::string latex;  // the body of the environment
};

// Position and context decide several rows. An m:eqArr that comes first gives rows of the
// environment, but after content or inside a fence it becomes an array. A matrix row with one cell
// of two is padded, giving "3 &  ". Inserted text is kept while the content of w:del is dropped,
// so a, b, c comes out as "ab". A hidden limit writes no script at all, whereas a missing one on a
// script construct leaves an empty group such as {}_{}^{}.
const std::vector<Case> kOwnCases = {
    {"linear_fraction",
     "<m:f><m:fPr><m:type m:val=\"lin\"/></m:fPr>" + arg("num", r("a+1")) + arg("den", r("b")) + "</m:f>",
     "{a + 1}/{b}"},
    {"unknown_function_name", "<m:func>" + arg("fName", r("sn")) + arg("e", r("u")) + "</m:func>",
     "\\mathop{\\mathrm{sn}}\\nolimits u"},
    {"function_name_with_a_power",
     "<m:func><m:fName><m:sSup>" + arg("e", upright("cos")) + arg("sup", r("2")) + "</m:sSup></m:fName>" +
         arg("e", r("x")) + "</m:func>",
     "\\cos ^{2}x"},
    {"limits_placed_and_hidden",
     "<m:nary><m:naryPr><m:chr m:val=\"\u2211\"/><m:limLoc m:val=\"subSup\"/><m:supHide m:val=\"1\"/></m:naryPr>" +
         arg("sub", r("i")) + "<m:sup/>" + arg("e", r("a")) +
         "</m:nary><m:nary><m:naryPr><m:limLoc m:val=\"undOvr\"/>"
         "<m:subHide m:val=\"on\"/><m:supHide m:val=\"on\"/></m:naryPr><m:sub/><m:sup/>" +
         arg("e", r("g")) + "</m:nary>",
     " \\sum  _{i}a \\int  g"},
    {"boxes_and_shown_phantom",
     "<m:box>" + arg("e", r("a")) + "</m:box><m:borderBox>" + arg("e", r("b")) + "</m:borderBox><m:phant>" +
         arg("e", r("c")) + "</m:phant>",
     "a\\fbox{$b$}c"},
    {"ragged_matrix_is_padded",
     "<m:m><m:mr>" + arg("e", r("1")) + arg("e", r("2")) + "</m:mr><m:mr>" + arg("e", r("3")) + "</m:mr></m:m>",
     "\\begin{array}{cc} 1 & 2 \\\\ 3 &  \\end{array}"},
    {"equation_array_inside_a_construct_is_an_array",
     "<m:d>" + arg("e", "<m:eqArr>" + arg("e", r("a&amp;=b")) + arg("e", r("c")) + "</m:eqArr>") + "</m:d>",
     "\\left( \\begin{array}{c} a = b \\\\ c \\end{array} \\right)"},
    {"equation_array_after_content_is_an_array",
     r("x") + "<m:eqArr>" + arg("e", r("a")) + arg("e", r("b")) + "</m:eqArr>",
     "x\\begin{array}{c} a \\\\ b \\end{array}"},
    {"properties_write_nothing",
     "<m:r><w:rPr xmlns:w=\"urn:w\"><w:rFonts w:ascii=\"Cambria Math\"/><w:t>no</w:t></w:rPr><m:t>x</m:t></m:r>"
     "<m:f><m:fPr><m:ctrlPr><w:rPr xmlns:w=\"urn:w\"><w:i/></w:rPr></m:ctrlPr></m:fPr>" +
         arg("num", r("1")) + arg("den", r("2")) + "</m:f>",
     "x\\frac{1}{2}"},
    {"unknown_and_foreign_elements_keep_their_content",
     "<m:future>" + r("a") + "</m:future><w:ins xmlns:w=\"urn:w\">" + r("b") + "</w:ins><w:del xmlns:w=\"urn:w\">" +
         r("c") + "</w:del>",
     "ab"},
    {"matrix_row_outside_a_matrix", "<m:mr>" + arg("e", r("a")) + arg("e", r("b")) + "</m:mr>", "ab"},
    {"text_outside_runs", "<m:e>x<m:t>1</m:t></m:e>", "x1"},
    // Missing and empty operands still give groups that compile.
    {"empties",
     "<m:f/><m:f>" + arg("num", r("a")) + "</m:f><m:sSub/><m:sSubSup>" + arg("e", "") +
         "</m:sSubSup><m:sPre/>"
         "<m:rad/><m:nary/><m:d/><m:acc/><m:bar/><m:groupChr/><m:func/><m:limLow/><m:m/><m:m><m:mr/></m:m>"
         "<m:eqArr/><m:phant/><m:borderBox/>",
     "\\frac{}{}\\frac{a}{}{}_{}{}_{}^{}{}_{}^{}{}\\sqrt{} \\int  \\left(  \\right)\\hat{}\\underline{}"
     "\\underbrace{}\\mathop{{}}\\limits_{}\\begin{array}{c}  \\end{array}\\begin{array}{c}  \\end{array}"
     "\\begin{array}{c}  \\end{array}\\fbox{$$}"},
};

// A separate fixture is needed because the parameter type belongs to the fixture class.
class OfficeMathOnly : public testing::TestWithParam<Case> {};

TEST_P(OfficeMathOnly, Shape) {
    const Case& c = GetParam();
    std::string latex = omml(one_math(c.omml));
    EXPECT_EQ(latex, kBegin + c.latex + kEnd);
    // Independent of the expected text: it also fails when a row of the table itself was written
    // with an unmatched brace, which the comparison above would accept.
    EXPECT_TRUE(braces_balance(latex)) << latex;
}

INSTANTIATE_TEST_SUITE_P(Formula, OfficeMathOnly, testing::ValuesIn(kOwnCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Each m:oMath of a paragraph is a row in display and is joined by \quad in a line; the
// paragraph's properties between them add neither a row nor a gap.
TEST(OfficeMathLayout, RowsOfAParagraphAndTheInlineForm) {
    std::string two = para("<m:oMath>" + r("x=1") + "</m:oMath><m:oMathParaPr/><m:oMath>" + r("[y]=2") + "</m:oMath>");
    EXPECT_EQ(omml(two), kBegin + "x & = & 1 \\\\\n{} [ y ]  & = & 2" + kEnd);
    // The inline form has no columns, so the equals signs lose their ampersands; a bare & between
    // dollar signs would not compile.
    EXPECT_EQ(omml(two, Layout::in_line), "$x = 1\\quad  [ y ]  = 2$");
    // Rows can also come from an equation array in one m:oMath, and they are joined in the same
    // way as separate formulas.
    std::string array = one_math("<m:eqArr>" + arg("e", r("a=b")) + arg("e", r("c")) + "</m:eqArr>");
    EXPECT_EQ(omml(array, Layout::in_line), "$a = b\\quad c$");
    // A lone m:oMath, the form of math in a line of text.
    EXPECT_EQ(omml("<m:oMath " + kDeclaration + ">" + r("a=b") + "</m:oMath>", Layout::in_line), "$a = b$");
    // An empty formula needs the {} because a bare $$ would open display math in LaTeX and swallow
    // the text after it.
    EXPECT_EQ(omml(para(""), Layout::in_line), "${}$");
    EXPECT_EQ(omml(para("")), kBegin + "{}" + kEnd);
}

// The prefix is whatever the document binds to the namespace. Tried here are another prefix, a
// default declaration with no prefix, and a prefix handed in by a caller that saw the declaration
// earlier.
TEST(OfficeMathLayout, PrefixFromTheDeclarationOrTheCaller) {
    const char* ns = "http://schemas.openxmlformats.org/officeDocument/2006/math";
    std::string other = std::string("<mm:oMath xmlns:mm=\"") + ns +
                        "\"><mm:sSup><mm:e><mm:r><mm:t>x</mm:t></mm:r></mm:e><mm:sup><mm:r><mm:t>2</mm:t></mm:r>"
                        "</mm:sup></mm:sSup></mm:oMath>";
    EXPECT_EQ(omml(other, Layout::in_line), "$x^{2}$");
    std::string plain = std::string("<oMath xmlns=\"") + ns +
                        "\"><sSup><e><r><t>x</t></r></e><sup><r><t>2</t>"
                        "</r></sup></sSup></oMath>";
    EXPECT_EQ(omml(plain, Layout::in_line), "$x^{2}$");

    // Events from a document whose root declared "q:", text in pieces.
    const char* attrs[] = {"q:val", "p", nullptr};
    // The prefix is passed with its colon, the same form that declared_omml_prefix returns below,
    // so the one can be fed to the other.
    formula::OmmlReader reader(Layout::in_line, "q:");
    reader.start("q:oMath", nullptr);
    reader.start("q:r", nullptr);
    reader.start("q:rPr", nullptr);
    // Attributes arrive as a flat list of names and values ended by a null pointer; a null list,
    // as in the other calls, means there are none.
    reader.start("q:sty", attrs);
    reader.end("q:sty");
    reader.end("q:rPr");
    reader.start("q:t", nullptr);
    // A streaming parser may split text at any point, so the reader has to join pieces before it
    // forms tokens: s, i, n must become \sin and 1, 0 the number 10, not five separate symbols.
    for (const char* piece : {"s", "i", "n", "1", "0"}) reader.text(piece);
    // not closed: finish closes the rest
    std::string latex;
    // The text element, its run and the m:oMath are still open at this point, yet the result must
    // contain the pending text and the closing dollar sign.
    reader.finish(latex);
    EXPECT_EQ(latex, "$\\sin 10$");

    // The first pair declares another namespace, so the search has to go by the value and go on
    // past a declaration that does not match.
    const char* declaring[] = {"xmlns:w", "urn:w", "xmlns:q", ns, nullptr};
    EXPECT_EQ(formula::declared_omml_prefix(declaring), "q:");
    // This list has an attribute with the q: prefix but no declaration, and use of a prefix alone
    // is not enough to identify it.
    EXPECT_EQ(formula::declared_omml_prefix(attrs), std::nullopt);
}

TEST(OfficeMathLayout, BrokenFragmentStillClosesEverything) {
    // The fraction, its denominator, the fence and the fence's operand are left open on purpose;
    // one_math then adds its two closing tags, which the next line cuts off again.
    std::string broken = one_math("<m:f><m:num>" + r("a") + "</m:num><m:den><m:d><m:e>" + r("b="));
    // The literal has to match what one_math and para append. If they change, this would cut into
    // the fragment itself or leave a closing tag behind.
    broken.resize(broken.size() - std::string("</m:oMath></m:oMathPara>").size());
    std::string latex;
    // A false return does not mean empty output: the reader reports the broken XML and still
    // closes the fence, the denominator and the environment, so the LaTeX can stand in a larger
    // document.
    EXPECT_FALSE(formula::translate_omml(broken, Layout::display, latex));
    EXPECT_EQ(latex, kBegin + "\\frac{a}{\\left( b =  \\right)}" + kEnd);
}

// Wraps inner in depth copies of open and close. Passing an empty close leaves the levels
// unclosed. The space is reserved up front because the loops append up to 100000 times each; depth
// must not be negative, since it is multiplied as an unsigned size.
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int depth) {
    std::string xml;
    xml.reserve((open.size() + close.size()) * depth + inner.size() + 64);
    for (int i = 0; i < depth; ++i) xml += open;
    xml += inner;
    for (int i = 0; i < depth; ++i) xml += close;
    return one_math(xml);
}

// Nesting is meant to cost heap and not call stack. A reader that recursed once per element would
// need some 400000 frames for the first input here.
TEST(OfficeMathLayout, DeepNestingHasNoLimit) {
    constexpr int kLevels = 100000;  // four elements a level
    // Two levels would give \sqrt{\sqrt{x}_{1}}_{1}: the openings come first, then x, then one
    // "}_{1}" per level, which is how the expected text is built below.
    std::string latex = omml(nested("<m:sSub><m:e><m:rad><m:e>", r("x"),
                                    "</m:e></m:rad></m:e>" + arg("sub", r("1")) + "</m:sSub>", kLevels));
    std::string expected = kBegin;
    for (int i = 0; i < kLevels; ++i) expected += "\\sqrt{";
    expected += "x";
    for (int i = 0; i < kLevels; ++i) expected += "}_{1}";
    expected += kEnd;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on failure, and each
    // is over a million characters long; the first 80 are enough to see the shape.
    EXPECT_TRUE(latex == expected) << latex.substr(0, 80);

    // Unclosed, and through every kind of construct.
    std::string open = "<m:d><m:e><m:rad><m:e><m:nary><m:e><m:m><m:mr><m:e><m:f><m:num><m:func><m:fName>";
    // Thirteen elements a level at 10000 levels, so about 130000 are open when the input ends.
    std::string deep = nested(open, r("y"), "", kLevels / 10);
    deep.resize(deep.size() - std::string("</m:oMath></m:oMathPara>").size());
    // Needed because translate_omml appends to its output and does not replace it; the compile
    // test below relies on the same behaviour to build one document.
    latex.clear();
    formula::translate_omml(deep, Layout::in_line, latex);
    EXPECT_TRUE(braces_balance(latex));
    // The second \left( directly after \frac{ is the next level: the function and its name element
    // write nothing of their own before their content.
    EXPECT_TRUE(latex.starts_with("$\\left( \\sqrt{ \\int  \\begin{array}{c} \\frac{\\left( ")) << latex.substr(0, 80);
}

// The shapes above in display and in a line, compiled under the preamble
// main.tex has.
TEST(OfficeMathLayout, CompilesWithPdflatex) {
    std::vector<std::string> fragments;
    for (const Pair& c : kPairs) fragments.push_back(one_math(c.omml));
    for (const Case& c : kOwnCases) fragments.push_back(one_math(c.omml));
    // Characters that mean something to TeX, placed in math, in normal text, as fence delimiters
    // and as a separator. The ] as a root's index is the subtle one, since it could end the
    // optional argument of \sqrt early. There is no expected text for this fragment; it just has
    // to compile.
    fragments.push_back(one_math(r("\\^~{}&amp;%$#_[]'") +
                                 "<m:r><m:rPr><m:nor/></m:rPr><m:t>\\^~{}&amp;%$#_</m:t>"
                                 "</m:r><m:d><m:dPr><m:begChr m:val=\"]\"/><m:endChr m:val=\"&lt;\"/><m:sepChr "
                                 "m:val=\"&amp;\"/></m:dPr><m:e/><m:e/></m:d><m:rad>" +
                                 arg("deg", r("]")) + "</m:rad>"));
    // IEEEtrantools supplies the IEEEeqnarray environment that the display form is written in.
    std::string tex = "\\documentclass{report}\n\n\\usepackage[utf8]{inputenc}\n\\usepackage{graphicx}\n"
                      "\\usepackage{float}\n\\usepackage{textcomp}\n\\usepackage[retainorgcmds]{IEEEtrantools}\n"
                      "\\usepackage[english]{babel}\n\n\\begin{document}\n\n";
    for (const std::string& xml : fragments) {
        // Both layouts go into the same growing document, so a single pdflatex run covers all
        // fragments, and one bad fragment fails the whole test.
        formula::translate_omml(xml, Layout::display, tex);
        tex += "\nIn a line: ";
        formula::translate_omml(xml, Layout::in_line, tex);
        tex += "\n\n";
    }
    tex += "\\end{document}\n";

    TempDir dir;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before pdflatex opens it.
    std::ofstream(dir / "main.tex", std::ios::binary) << tex;
    std::string log;
    bool skipped = false;
    bool compiled = compile_latex(dir.path(), log, &skipped);
    // Checked before the result, so a machine without pdflatex reports a skipped test and not a
    // failed one; GTEST_SKIP also returns from the test.
    if (skipped) GTEST_SKIP() << "pdflatex is not available";
    EXPECT_TRUE(compiled) << log << "\n" << tex;
}

}  // namespace
}  // namespace skelvor::test
