// Formula objects read from a package: entry names, the console lines of
// every outcome, and what reaches the output.
#include <gtest/gtest.h>
#include <zip.h>

#include <memory>
#include <string>

#include "document/context.h"
#include "document/output.h"
#include "formula/formula.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

// Only one "./" at the very front is dropped and one slash at the end is absorbed before
// "/content.xml" is added. "././Object 1" therefore keeps its second "./", and ".Object" keeps its
// dot because no slash follows it. A "../" passes through unchanged: the mapping does not judge
// names, and refusing them is left to translate_formula_object, as ProblemsWriteNothing shows.
TEST(FormulaEntryPath, OneLeadingDotSlashGoes) {
    struct Case {
        const char* href;
        const char* entry;
    };
    const Case cases[] = {
        {"./Object 1", "Object 1/content.xml"},  {"Object 1/", "Object 1/content.xml"},
        {"./Object 1/", "Object 1/content.xml"}, {"../Object 1", "../Object 1/content.xml"},
        {"././Object 1", "./Object 1/content.xml"}, {".Object", ".Object/content.xml"},
        {"", "/content.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(formula_entry_path(c.href), c.entry) << c.href;
}

const std::string kFormula =
    "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><semantics><mrow><mi>x</mi><mo>=</mo><mn>1</mn></mrow>"
    "<annotation encoding=\"StarMath 5.0\">x = 1</annotation></semantics></math>";

// Deleter for the read-only archive: zip_discard closes it without trying to write anything back,
// and unique_ptr does not call it for a null handle.
struct ZipClose {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

// A package holding a few formula objects, open for reading, and a context
// that writes to memory.
class FormulaObject : public testing::Test {
protected:
    void SetUp() override {
        std::string path = dir_ / "doc.odt";
        // One entry for each kind of content: a whole formula, zero bytes, 18 bytes of XML whose
        // root is not math, and a formula cut off inside a fraction. Object 9 is left out on
        // purpose, so that a lookup can fail.
        write_package(path, {{"Object 1/content.xml", kFormula},
                             {"Object 2/content.xml", ""},
                             {"Object 3/content.xml", "<office:document/>"},
                             {"Object 4/content.xml", "<math><mfrac><mi>a</mi>"}});
        int error = 0;
        archive_.reset(zip_open(path.c_str(), ZIP_RDONLY, &error));
        ASSERT_TRUE(archive_) << error;
        // The context gets plain pointers, and the fixture keeps ownership of both the output and
        // the archive.
        ctx_.out = &out_;
        ctx_.archive = archive_.get();
    }

    // Runs the object with `href` (none when null); keeps the console lines.
    void run(const char* href) {
        // Attributes alternate name and value and end at a null. A null href placed in this array
        // would leave a name without its value, so the case without a link has an array of its
        // own.
        const char* with_href[] = {"draw:style-name", "fr1", "xlink:href", href, nullptr};
        const char* without[] = {"draw:style-name", "fr1", nullptr};
        // Reset on each run, so that the check for MODE_OBJECT below proves this call set the
        // mode, even when the object was refused or could not be opened.
        ctx_.mode = MODE_NONE;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        translate_formula_object(ctx_, href != nullptr ? with_href : without);
        std::fflush(stdout);
        progress_ = testing::internal::GetCapturedStdout();
        problems_ = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ctx_.mode, MODE_OBJECT);
    }

    // Members are destroyed in reverse order, so the context goes before the output and archive it
    // points at, and the archive is closed before the directory holding its file.
    TempDir dir_;
    std::unique_ptr<zip_t, ZipClose> archive_;
    Output out_;
    ConversionContext ctx_;
    std::string progress_;
    std::string problems_;
};

TEST_F(FormulaObject, WritesTheEnvironment) {
    run("./Object 1");
    EXPECT_EQ(progress_, "  >> Ecountered draw:object Object 1/content.xml of size " +
                             std::to_string(kFormula.size()) + "\n");
    EXPECT_EQ(problems_, "");
    EXPECT_EQ(out_.text(), "\\begin{IEEEeqnarray}{rCl}\nx & = & 1\n\\end{IEEEeqnarray}\n");
}

// Each depth is raised alone, so any one of the three is enough to choose the "$...$" form. The
// output is not cleared between runs, which is why the three results stand side by side.
TEST_F(FormulaObject, InlineInsideHeadingsCaptionsAndCells) {
    ctx_.heading_depth = 1;
    run("./Object 1");
    ctx_.heading_depth = 0;
    ctx_.caption_depth = 1;
    run("./Object 1");
    ctx_.caption_depth = 0;
    ctx_.cell_depth = 1;
    run("./Object 1");
    EXPECT_EQ(out_.text(), "$x = 1$$x = 1$$x = 1$");
}

TEST_F(FormulaObject, ProblemsWriteNothing) {
    struct Case {
        const char* href;
        std::string progress;
        std::string problem;
    };
    // The progress line appears only once an entry has been opened. Refused and missing objects
    // thus leave stdout empty, while the unrecognised ones report their size first and the problem
    // after it.
    const std::string read = "  >> Ecountered draw:object ";
    const Case cases[] = {
        {nullptr, "", "  !! draw:object without xlink:href skipped\n"},
        {"./Object 9", "", "  !! Unable to open Object 9/content.xml (./Object 9): No such file\n"},
        {"./Object 2", read + "Object 2/content.xml of size 0\n", "  !! ERROR: Math flavour not detected\n"},
        {"Object 3", read + "Object 3/content.xml of size 18\n", "  !! ERROR: Math flavour not detected\n"},
        {"../Object 1", "", "  !! Refusing object path ../Object 1/content.xml (../Object 1)\n"},
        {"./a/../../Object 1", "", "  !! Refusing object path a/../../Object 1/content.xml (./a/../../Object 1)\n"},
        {"/Object 1", "", "  !! Refusing object path /Object 1/content.xml (/Object 1)\n"},
        {"", "", "  !! Refusing object path /content.xml ()\n"},
    };
    // All cases share one output, so the single check after the loop covers every one of them.
    for (const Case& c : cases) {
        run(c.href);
        EXPECT_EQ(progress_, c.progress) << (c.href ? c.href : "no href");
        EXPECT_EQ(problems_, c.problem) << (c.href ? c.href : "no href");
    }
    EXPECT_EQ(out_.text(), "");
}

// Object 4 ends after the first operand of its fraction. The second becomes an empty group, giving
// "\frac{a}{}", the environment is still ended, and nothing is reported on stderr.
TEST_F(FormulaObject, BrokenFormulaIsClosed) {
    run("./Object 4");
    EXPECT_EQ(problems_, "");
    EXPECT_EQ(out_.text(), "\\begin{IEEEeqnarray}{rCl}\n\\frac{a}{}\n\\end{IEEEeqnarray}\n");
}

TEST_F(FormulaObject, NoPackageIsAProblemNotACrash) {
    ctx_.archive = nullptr;
    run("./Object 1");
    EXPECT_EQ(problems_, "  !! Unable to open Object 1/content.xml (./Object 1): no package open\n");
    EXPECT_EQ(out_.text(), "");
}

}  // namespace
}  // namespace skelvor::test
