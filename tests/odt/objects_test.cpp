// Formula objects read from a package: entry names, the console lines of
// every outcome, and what reaches the output.
#include <gtest/gtest.h>
#include <zip.h>

#include <memory>
#include <string>

#include "latex/output.h"
#include "latex/writer.h"
#include "odt/reader.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

TEST(FormulaEntryPath, OneLeadingDotSlashGoes) {
    struct Case {
        const char* href;
        const char* entry;
    };
    const Case cases[] = {
        {"./Object 1", "Object 1/content.xml"},
        {"Object 1/", "Object 1/content.xml"},
        {"./Object 1/", "Object 1/content.xml"},
        {"../Object 1", "../Object 1/content.xml"},
        {"././Object 1", "./Object 1/content.xml"},
        {".Object", ".Object/content.xml"},
        {"", "/content.xml"},
    };
    for (const Case& c : cases) EXPECT_EQ(odt::formula_entry_path(c.href), c.entry) << c.href;
}

const std::string kFormula =
    "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><semantics><mrow><mi>x</mi><mo>=</mo><mn>1</mn></mrow>"
    "<annotation encoding=\"StarMath 5.0\">x = 1</annotation></semantics></math>";

struct ZipClose {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

// A package holding a few formula objects, open for reading; each run
// reads a content document citing one object, around `around`'s "%".
class FormulaObject : public testing::Test {
protected:
    void SetUp() override {
        std::string path = dir_ / "doc.odt";
        write_package(path, {{"Object 1/content.xml", kFormula},
                             {"Object 2/content.xml", ""},
                             {"Object 3/content.xml", "<office:document/>"},
                             {"Object 4/content.xml", "<math><mfrac><mi>a</mi>"}});
        int error = 0;
        archive_.reset(zip_open(path.c_str(), ZIP_RDONLY, &error));
        ASSERT_TRUE(archive_) << error;
    }

    // Runs the object with `href` (none when null); keeps the console lines.
    std::string run(const char* href, const std::string& around = "%", bool with_archive = true) {
        std::string object = href != nullptr ? "<draw:object xlink:href=\"" + std::string(href) + "\"/>"
                                             : std::string("<draw:object/>");
        std::string body = around;
        for (std::size_t at = body.find('%'); at != std::string::npos; at = body.find('%', at + object.size())) {
            body.replace(at, 1, object);
        }
        Output out;
        Diagnostics diagnostics;
        Writer writer(out, {}, diagnostics);
        odt::Reader reader(writer, diagnostics, {with_archive ? archive_.get() : nullptr, ""});
        reader.read(content_xml(body));
        progress_.clear();
        problems_.clear();
        for (const Diagnostics::Line& line : diagnostics.lines)
            (line.problem ? problems_ : progress_) += line.text + "\n";
        return out.text();
    }

    TempDir dir_;
    std::unique_ptr<zip_t, ZipClose> archive_;
    std::string progress_;
    std::string problems_;
};

TEST_F(FormulaObject, WritesTheEnvironment) {
    EXPECT_EQ(run("./Object 1"), "\\begin{IEEEeqnarray}{rCl}\nx & = & 1\n\\end{IEEEeqnarray}\n");
    EXPECT_EQ(progress_,
              "  >> Ecountered draw:object Object 1/content.xml of size " + std::to_string(kFormula.size()) + "\n");
    EXPECT_EQ(problems_, "");
}

TEST_F(FormulaObject, InlineInsideHeadingsCaptionsAndCells) {
    EXPECT_EQ(run("./Object 1", "<text:h>%</text:h>"), "\\section{$x = 1$}\n");
    EXPECT_EQ(run("./Object 1", "<table:table><table:table-row><table:table-cell><text:p>%</text:p>"
                                "</table:table-cell></table:table-row></table:table>"),
              "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{30mm}}\n\\bfseries $x = 1$ \\\\\n"
              "  \\end{tabular}\n  \\caption{TODO: No caption}\n  \\label{tab:1}\n\\end{table}\n");
    // The same object twice: read once, written in each form it is asked in.
    EXPECT_EQ(run("./Object 1", "<text:h>%</text:h>%"),
              "\\section{$x = 1$}\n\\begin{IEEEeqnarray}{rCl}\nx & = & 1\n\\end{IEEEeqnarray}\n");
}

TEST_F(FormulaObject, ProblemsWriteNothing) {
    struct Case {
        const char* href;
        std::string progress;
        std::string problem;
    };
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
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.href), "") << (c.href ? c.href : "no href");
        EXPECT_EQ(progress_, c.progress) << (c.href ? c.href : "no href");
        EXPECT_EQ(problems_, c.problem) << (c.href ? c.href : "no href");
    }
}

TEST_F(FormulaObject, BrokenFormulaIsClosed) {
    EXPECT_EQ(run("./Object 4"), "\\begin{IEEEeqnarray}{rCl}\n\\frac{a}{}\n\\end{IEEEeqnarray}\n");
    EXPECT_EQ(problems_, "");
}

TEST_F(FormulaObject, NoPackageIsAProblemNotACrash) {
    EXPECT_EQ(run("./Object 1", "%", false), "");
    EXPECT_EQ(problems_, "  !! Unable to open Object 1/content.xml (./Object 1): no package open\n");
}

}  // namespace
}  // namespace skelvor::test

namespace skelvor::test {
namespace {

// Formulas anchored as characters, and embedded objects that are not
// formulas, through the whole program.
TEST(EmbeddedObjects, InlineFormulasAndReplacementPictures) {
    TempDir dir;
    const std::string formula =
        "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi><mo>=</mo><mn>1</mn></math>";
    const std::string chart = "<office:document-content/>";
    auto object = [](const char* anchor, const char* name, bool replacement) {
        std::string frame = std::string("<draw:frame text:anchor-type=\"") + anchor + "\" svg:width=\"2cm\">" +
                            "<draw:object xlink:href=\"./" + name + "\"/>";
        if (replacement) frame += std::string("<draw:image xlink:href=\"./ObjectReplacements/") + name + "\"/>";
        return frame + "</draw:frame>";
    };
    const std::string body = "<text:p>Let " + object("as-char", "Object 1", true) + " hold.</text:p>" + "<text:p>" +
                             object("as-char", "Object 1", true) + "</text:p>" + "<text:p>" +
                             object("as-char", "Object 1", false) + " starts it</text:p>" + "<text:p>" +
                             object("paragraph", "Object 2", true) + "</text:p>";
    write_odt(dir / "a.odt", content_xml(body),
              {{"Object 1/content.xml", formula},
               {"Object 2/content.xml", chart},
               {"ObjectReplacements/Object 1", tiny_png()},
               {"ObjectReplacements/Object 2", tiny_png()}});
    RunResult r = convert_package(dir / "a.odt", dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tex = body_of(r.tex);
    EXPECT_NE(tex.find("Let $x = 1$ hold."), std::string::npos) << tex;
    EXPECT_NE(tex.find("\\begin{IEEEeqnarray}{rCl}\nx & = & 1\n\\end{IEEEeqnarray}\n\n$"), std::string::npos) << tex;
    EXPECT_NE(tex.find("$x = 1$ starts it"), std::string::npos) << tex;
    // The chart is shown by the picture stored beside it; the formula's
    // own replacement is not.
    EXPECT_NE(tex.find("\\includegraphics[width=20.000000mm]{img/ObjectReplacements_Object_2.png}"), std::string::npos)
        << tex;
    EXPECT_EQ(tex.find("ObjectReplacements_Object_1"), std::string::npos) << tex;
    std::string log;
    EXPECT_TRUE(compile_latex(dir / "out", log)) << log << tex;
}

}  // namespace
}  // namespace skelvor::test
