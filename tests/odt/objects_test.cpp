// Formula objects read from a package: entry names, the console lines of
// every outcome, and what reaches the output.
#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <memory>
#include <string>

#include "latex/output.h"
#include "latex/writer.h"
#include "odt/reader.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

// An href becomes an entry name by losing one leading "./" and one trailing slash, then gaining
// "/content.xml". "./Object 1/" goes to "Object 1/", then "Object 1", then "Object 1/content.xml".
TEST(FormulaEntryPath, OneLeadingDotSlashGoes) {
    struct Case {
        const char* href;
        const char* entry;
    };
    // The odd rows mark the limits of the trimming: "././Object 1" keeps its second "./",
    // ".Object" keeps its dot because no slash follows it, and "../Object 1" stays as it is. The
    // empty href gives "/content.xml"; refusing such a path is the reader's work, tested in
    // ProblemsWriteNothing.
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

// The StarMath annotation repeats the formula as plain text. The tests compare the whole output,
// so an annotation that leaked into the LaTeX would show as a second "x = 1".
const std::string kFormula =
    "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><semantics><mrow><mi>x</mi><mo>=</mo><mn>1</mn></mrow>"
    "<annotation encoding=\"StarMath 5.0\">x = 1</annotation></semantics></math>";

// The archive is opened for reading alone, so it is closed with zip_discard, which writes nothing
// back to the file. unique_ptr does not call this on a null pointer.
struct ZipClose {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

// A package of objects, open for reading; `read` converts a content
// document with it and keeps the console lines.
class PackageOfObjects : public testing::Test {
protected:
    // The package is written to disk first because libzip opens it there by path. The archive then
    // stays open for the rest of the test, so several reads can share it.
    void open(const Entries& entries) {
        std::string path = dir_ / "doc.odt";
        write_package(path, entries);
        int error = 0;
        // zip_open gives null on failure and leaves its code in `error`. The assertion after it
        // returns from this helper alone; it stops the test because SetUp calls open, and gtest
        // does not run the body after a fatal failure there.
        archive_.reset(zip_open(path.c_str(), ZIP_RDONLY, &error));
        ASSERT_TRUE(archive_) << error;
    }

    // Output, diagnostics, writer and reader are made anew for each call, so two reads in one test
    // share just the archive and the look_first_ switch. The return value is the LaTeX; the
    // console lines are left in progress_ and problems_.
    std::string read(const std::string& content, bool with_archive = true) {
        Output out;
        Diagnostics diagnostics;
        Writer writer(out, {}, diagnostics);
        // As the program reads a package: its objects looked at first.
        odt::SeenObjects seen;
        // `seen` is declared outside the condition because the reader gets a pointer to it and
        // uses it during read. The null second argument means that no text of the objects is asked
        // for here.
        if (look_first_) seen = odt::see_objects(archive_.get(), nullptr);
        // The first member is the archive, null when a test wants a reader without a package. The
        // last is null unless the objects were looked at first; then the reader finds them as the
        // body names them.
        odt::Reader reader(
            writer, diagnostics,
            {with_archive ? archive_.get() : nullptr, "", nullptr, {}, {}, look_first_ ? &seen : nullptr});
        reader.read(content);
        // The strings describe the last read alone. A test that reads twice must check or copy
        // them in between.
        progress_.clear();
        problems_.clear();
        // Lines are sorted by their problem flag and each gets a newline, so a test can compare
        // the exact text of either kind. The order between a progress line and a problem line is
        // lost by this.
        for (const Diagnostics::Line& line : diagnostics.lines)
            (line.problem ? problems_ : progress_) += line.text + "\n";
        return out.text();
    }

    // Reads `content` both ways, the objects looked at first or as the body
    // names them: the same LaTeX and console lines.
    void expect_same_with_a_look_first(const std::string& content) {
        // The plain read comes first and sets the standard for the other.
        look_first_ = false;
        const std::string tex = read(content);
        // These must be copies: the second read clears both members before filling them again.
        const std::string progress = progress_;
        const std::string problems = problems_;
        look_first_ = true;
        EXPECT_EQ(read(content), tex) << content;
        EXPECT_EQ(progress_, progress) << content;
        EXPECT_EQ(problems_, problems) << content;
        // The switch goes back to false so that later reads in the same test take the plain way
        // again.
        look_first_ = false;
    }

    TempDir dir_;
    // Declared after dir_, so it is destroyed before it: the archive is closed while its directory
    // object still exists.
    std::unique_ptr<zip_t, ZipClose> archive_;
    // Read by read() at each call; expect_same_with_a_look_first is the one place that sets it to
    // true.
    bool look_first_ = false;
    std::string progress_;
    std::string problems_;
};

// A package holding a few formula objects, open for reading; each run
// reads a content document citing one object, around `around`'s "%".
class FormulaObject : public PackageOfObjects {
protected:
    // The four objects are a whole formula, an empty entry, an office document without a body, and
    // MathML that ends inside an open fraction. "Object 9" is left out on purpose, since the tests
    // use it as the missing one.
    void SetUp() override {
        open({{"Object 1/content.xml", kFormula},
              {"Object 2/content.xml", ""},
              {"Object 3/content.xml", "<office:document/>"},
              {"Object 4/content.xml", "<math><mfrac><mi>a</mi>"}});
    }

    // Runs the object with `href` (none when null); keeps the console lines.
    std::string run(const char* href, const std::string& around = "%", bool with_archive = true) {
        // A null href leaves the attribute out, while "" writes an empty one. The two end in
        // different problem lines, so they must stay apart here.
        std::string object = href != nullptr ? "<draw:object xlink:href=\"" + std::string(href) + "\"/>"
                                             : std::string("<draw:object/>");
        std::string body = around;
        // Each "%" gives way to the object, so "<text:h>%</text:h>%" cites it twice. The search
        // goes on behind the inserted text: a "%" within an href is then not replaced in turn,
        // which would never end.
        for (std::size_t at = body.find('%'); at != std::string::npos; at = body.find('%', at + object.size())) {
            body.replace(at, 1, object);
        }
        return read(content_xml(body), with_archive);
    }
};

// A formula standing alone in the body becomes a display environment with one column each for the
// left side, the relation and the right side: "x = 1" gives "x & = & 1". The progress line names
// the entry after trimming, without the "./" of the href, and the size is the byte count of that
// entry.
TEST_F(FormulaObject, WritesTheEnvironment) {
    EXPECT_EQ(run("./Object 1"), "\\begin{IEEEeqnarray}{rCl}\nx & = & 1\n\\end{IEEEeqnarray}\n");
    EXPECT_EQ(progress_,
              "  >> Ecountered draw:object Object 1/content.xml of size " + std::to_string(kFormula.size()) + "\n");
    EXPECT_EQ(problems_, "");
}

// The place decides the form, not the object: in a heading or a table cell the same formula is
// written between dollar signs, because a display environment cannot stand in a section title.
TEST_F(FormulaObject, InlineInsideHeadingsCaptionsAndCells) {
    EXPECT_EQ(run("./Object 1", "<text:h>%</text:h>"), "\\section{$x = 1$}\n");
    EXPECT_EQ(run("./Object 1", "<table:table><table:table-row><table:table-cell><text:p>%</text:p>"
                                "</table:table-cell></table:table-row></table:table>"),
              "\\begin{table}[H]\n  \\centering\n  \\begin{tabular}{p{30mm}}\n\\bfseries $x = 1$ \\\\\n"
              "  \\end{tabular}\n  % TODO: No caption\n\\end{table}\n");
    // The same object twice: read once, written in each form it is asked in.
    EXPECT_EQ(run("./Object 1", "<text:h>%</text:h>%"),
              "\\section{$x = 1$}\n\\begin{IEEEeqnarray}{rCl}\nx & = & 1\n\\end{IEEEeqnarray}\n");
}

// None of these objects puts anything in the output. The progress line shows how far the reader
// came: it appears once the entry has been read, so missing and refused paths have none, while the
// empty Object 2 has both a progress and a problem line.
TEST_F(FormulaObject, ProblemsWriteNothing) {
    struct Case {
        const char* href;
        std::string progress;
        std::string problem;
    };
    // This name hides the fixture's read() within the test body. run() is not touched by that, as
    // it looks the name up in its own class.
    const std::string read = "  >> Ecountered draw:object ";
    // A path is refused when it climbs with "..", even in its middle as in "a/../../Object 1", or
    // when it begins with a slash. The empty href falls under the second rule, since it turns into
    // "/content.xml". The message gives the entry name first and the href as written in brackets.
    const Case cases[] = {
        {nullptr, "", "  !! draw:object without xlink:href skipped\n"},
        {"./Object 9", "", "  !! Unable to open Object 9/content.xml (./Object 9): No such file\n"},
        {"./Object 2", read + "Object 2/content.xml of size 0\n", "  !! ERROR: Math flavour not detected\n"},
        // An office document that is not a formula: shown by its picture.
        {"Object 3", read + "Object 3/content.xml of size 18\n", ""},
        {"../Object 1", "", "  !! Refusing object path ../Object 1/content.xml (../Object 1)\n"},
        {"./a/../../Object 1", "", "  !! Refusing object path a/../../Object 1/content.xml (./a/../../Object 1)\n"},
        {"/Object 1", "", "  !! Refusing object path /Object 1/content.xml (/Object 1)\n"},
        {"", "", "  !! Refusing object path /content.xml ()\n"},
    };
    for (const Case& c : cases) {
        // run must come before the two checks below, which read what it left in the fixture.
        EXPECT_EQ(run(c.href), "") << (c.href ? c.href : "no href");
        EXPECT_EQ(progress_, c.progress) << (c.href ? c.href : "no href");
        EXPECT_EQ(problems_, c.problem) << (c.href ? c.href : "no href");
    }
}

// The look goes by the archive's entries, not by what a body cites, and files its results under
// the full entry name. A formula's text is kept with its kind.
TEST_F(FormulaObject, ALookAtTheObjectsFirstKeepsTheFormulasItRead) {
    const odt::SeenObjects seen = odt::see_objects(archive_.get(), nullptr);
    // The count takes in the empty entry and the cut formula: both have a kind, though they hold
    // nothing whole.
    EXPECT_EQ(seen.kinds.size(), 4u);
    EXPECT_EQ(seen.kinds.at("Object 1/content.xml"), odt::ObjectKind::formula);
    EXPECT_EQ(seen.kinds.at("Object 3/content.xml"), odt::ObjectKind::other_document);
    EXPECT_EQ(seen.formulas.at("Object 1/content.xml"), kFormula);
    EXPECT_FALSE(seen.formulas.contains("Object 2/content.xml"));  // empty: read again, and reported
    // Each object, twice in one body, an object named twice and a missing one.
    for (const char* href : {"./Object 1", "Object 2", "./Object 3", "./Object 4", "./Object 9"}) {
        // The object stands once in a paragraph and once in a heading, so both the display and the
        // inline form are compared. "./Object 9" is in no archive entry, so the look cannot know
        // it, yet the problem line must be the same.
        const std::string object = "<draw:object xlink:href=\"" + std::string(href) + "\"/>";
        expect_same_with_a_look_first(content_xml("<text:p>" + object + "</text:p><text:h>" + object + "</text:h>"));
    }
}

// Object 4 ends after the numerator. The fraction gets an empty second argument and the
// environment its end, so the LaTeX stays balanced. Unlike a broken text document, which
// EmbeddedDocument tests below, this gives no problem line.
TEST_F(FormulaObject, BrokenFormulaIsClosed) {
    EXPECT_EQ(run("./Object 4"), "\\begin{IEEEeqnarray}{rCl}\n\\frac{a}{}\n\\end{IEEEeqnarray}\n");
    EXPECT_EQ(problems_, "");
}

// With a null archive the href is still turned into an entry name, which the message shows.
// Nothing is opened, and the output stays empty.
TEST_F(FormulaObject, NoPackageIsAProblemNotACrash) {
    EXPECT_EQ(run("./Object 1", "%", false), "");
    EXPECT_EQ(problems_, "  !! Unable to open Object 1/content.xml (./Object 1): no package open\n");
}

// An office document's content.xml holding `body` in office:`kind`.
std::string office_document(const std::string& kind, const std::string& body, const std::string& styles = "") {
    // The document is built as a text document and then has its body element renamed. This relies
    // on content_xml writing the tag without attributes: if it were not found, replace would throw
    // std::out_of_range.
    std::string xml = content_xml(body, styles);
    if (kind != "text") {
        // 13 is the length of "<office:text>", 14 that of the closing tag below. Just the first
        // match of each is renamed.
        xml.replace(xml.find("<office:text>"), 13, "<office:" + kind + ">");
        xml.replace(xml.find("</office:text>"), 14, "</office:" + kind + ">");
    }
    return xml;
}

std::string object_frame(const std::string& href) {
    // The frame holds no draw:image, so an object that gives no text leaves nothing behind in
    // these tests.
    return "<draw:frame svg:width=\"2cm\"><draw:object xlink:href=\"" + href + "\"/></draw:frame>";
}

// Two styles of one name, italic here and bold below. Which of \textit and \textbf comes out tells
// whose definition was used.
const std::string kItalicT1 = "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties "
                              "fo:font-style=\"italic\"/></style:style>";
const std::string kBoldT1 = "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties "
                            "fo:font-weight=\"bold\"/></style:style>";

// Text and drawing documents embedded in a package: written in the frame
// that holds them, in their own styles, with their faults reported.
class EmbeddedDocument : public PackageOfObjects {
protected:
    void SetUp() override {
        // "Deep/" holds "Deep/", which holds "Deep/" ... deeper than any
        // document may stand.
        Entries entries{
            // T1 is italic in the embedded document's shared styles, bold
            // in the host's.
            {"Text/content.xml",
             office_document("text", "<text:p>own <text:span text:style-name=\"T1\">look</text:span></text:p>")},
            {"Text/styles.xml", "<office:document-styles xmlns:office=\"o\" xmlns:style=\"s\" xmlns:fo=\"f\">"
                                "<office:styles>" +
                                    kItalicT1 + "</office:styles></office:document-styles>"},
            {"Drawing/content.xml",
             office_document("drawing",
                             "<draw:page><draw:frame svg:width=\"5cm\"><draw:text-box><text:p>drawn words</text:p>"
                             "</draw:text-box></draw:frame><presentation:notes><text:p>notes page</text:p>"
                             "</presentation:notes></draw:page>")},
            {"Chart/content.xml", office_document("chart", "<chart:chart/>")},
            {"Self/content.xml", office_document("text", "<text:p>before</text:p>" + object_frame("./") +
                                                             object_frame(".") + "<text:p>after</text:p>")},
            {"Broken/content.xml", office_document("text", "<text:p>kept</text:p><text:p>unclosed")},
            {"BadStyles/content.xml", office_document("text", "<text:p>plain</text:p>")},
            {"BadStyles/styles.xml", "<office:document-styles><office:styles>"},
        };
        // Level 1 is "Deep/content.xml", level 2 "Deep/Deep/content.xml", and so on to level 6.
        // Each cites "./Deep", which is resolved against the folder of the citing document and so
        // leads one level down. The entry must be added before `deep` grows.
        std::string deep = "Deep/";
        for (int level = 1; level <= 6; ++level) {
            entries.push_back(
                {deep + "content.xml", office_document("text", "<text:p>level " + std::to_string(level) + "</text:p>" +
                                                                   object_frame("./Deep"))});
            deep += "Deep/";
        }
        open(entries);
    }

    // Reads a content document holding `body`, with T1 bold.
    std::string run(const std::string& body) { return read(content_xml(body, kBoldT1)); }
};

// The embedded content defines no T1 itself: the italic comes from Text/styles.xml. The host's
// bold T1 must not reach into the object, nor the object's italic out to the host.
TEST_F(EmbeddedDocument, TextTakesItsOwnStyles) {
    const std::string tex = run("<text:p><text:span text:style-name=\"T1\">host</text:span></text:p>" +
                                object_frame("./Text"));
    EXPECT_EQ(tex, "\\textbf{host}\n\nown \\textit{look}\n\n") << tex;
    EXPECT_EQ(problems_, "");
    // The size is left open here, since it depends on the wrapping that content_xml adds.
    EXPECT_NE(progress_.find("  >> Ecountered draw:object Text/content.xml of size "), std::string::npos);
}

// Given a callback, the look also hands over the text of the embedded documents. It may come in
// pieces, so the callback gathers it into one string before anything is searched for.
TEST_F(EmbeddedDocument, ALookAtTheObjectsFirstSeesTheirKindsAndText) {
    std::string text;
    const std::function<bool(std::string_view)> look = [&](std::string_view piece) {
        text += piece;
        return true;
    };
    const odt::SeenObjects seen = odt::see_objects(archive_.get(), &look);
    EXPECT_EQ(seen.kinds.at("Text/content.xml"), odt::ObjectKind::text);
    EXPECT_EQ(seen.kinds.at("Drawing/content.xml"), odt::ObjectKind::drawing);
    EXPECT_EQ(seen.kinds.at("Chart/content.xml"), odt::ObjectKind::chart);
    EXPECT_TRUE(seen.formulas.empty());
    EXPECT_NE(text.find("drawn words"), std::string::npos);
    // The sixth level is seen although the reader stops after the fourth, because the look walks
    // the archive and does not follow the nesting. The chart's content, checked next, is not
    // handed over.
    EXPECT_NE(text.find("level 6"), std::string::npos);
    EXPECT_EQ(text.find("chart:chart"), std::string::npos);
    // The list takes in the objects that cause problems: the one that cites itself, the broken
    // ones and the deep chain. Their problem lines must be the same either way.
    for (const char* name : {"./Text", "./Drawing", "./Chart", "./Broken", "./Self", "./Deep", "./BadStyles"}) {
        expect_same_with_a_look_first(content_xml(object_frame(name), kBoldT1));
    }
}

// The words in the text box are written, the notes page of the same drawing page is not; the whole
// output is compared, so "notes page" would show.
TEST_F(EmbeddedDocument, DrawingGivesItsTextBoxes) {
    EXPECT_EQ(run(object_frame("./Drawing")), "drawn words\n\n");
    EXPECT_EQ(problems_, "");
}

// The paragraph after the object must come out in each case, whatever went wrong inside it.
TEST_F(EmbeddedDocument, ProblemsAreOneLineAndTheHostGoesOn) {
    struct Case {
        std::string href;
        std::string tex;       // with the host's "end" paragraph after it
        std::string problems;  // the console's problem lines
    };
    // In "./Self" the href "./" is trimmed to nothing and gives "Self//content.xml", while "." has
    // no slash to trim and gives "Self/./content.xml"; both are recognised as the document itself.
    // The parse problems carry the parser's error number and text, and what was read before the
    // error stays. "./Deep" writes levels 1 to 4 and refuses the fifth.
    const Case cases[] = {
        // Another kind of office document: its picture, when it has one,
        // stands for it.
        {"./Chart", "end\n\n", ""},
        {"./Missing", "end\n\n", "  !! Unable to open Missing/content.xml (./Missing): No such file\n"},
        {"./Self", "before\n\nafter\n\nend\n\n",
         "  !! Refusing object path Self//content.xml (./): it is the document it stands in, or holds it\n"
         "  !! Refusing object path Self/./content.xml (.): it is the document it stands in, or holds it\n"},
        {"./Broken", "kept\n\nunclosed\n\nend\n\n", "  !! Parse Failed in Broken/content.xml: 7 mismatched tag\n"},
        {"./BadStyles", "plain\n\nend\n\n", "  !! Parse Failed in BadStyles/styles.xml: 3 no element found\n"},
        {"./Deep", "level 1\n\nlevel 2\n\nlevel 3\n\nlevel 4\n\nend\n\n",
         "  !! Refusing object path Deep/Deep/Deep/Deep/Deep/content.xml (./Deep): objects nested deeper than 4\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(object_frame(c.href) + "<text:p>end</text:p>"), c.tex) << c.href;
        // Checked after run, which replaces the problem lines of the case before.
        EXPECT_EQ(problems_, c.problems) << c.href;
    }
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
    // A root element with no body and no formula: nothing in it can be translated, so the stored
    // picture has to stand for it.
    const std::string chart = "<office:document-content/>";
    // With `replacement` set, the frame also holds a draw:image after the object, citing the
    // picture kept for it in the package. The anchor type is a parameter because a formula may
    // stand within a line of text.
    auto object = [](const char* anchor, const char* name, bool replacement) {
        std::string frame = std::string("<draw:frame text:anchor-type=\"") + anchor + "\" svg:width=\"2cm\">" +
                            "<draw:object xlink:href=\"./" + name + "\"/>";
        if (replacement) frame += std::string("<draw:image xlink:href=\"./ObjectReplacements/") + name + "\"/>";
        return frame + "</draw:frame>";
    };
    // Four paragraphs: a formula within a sentence, one alone in its paragraph, one that begins a
    // sentence and has no picture, and the chart.
    const std::string body = "<text:p>Let " + object("as-char", "Object 1", true) + " hold.</text:p>" + "<text:p>" +
                             object("as-char", "Object 1", true) + "</text:p>" + "<text:p>" +
                             object("as-char", "Object 1", false) + " starts it</text:p>" + "<text:p>" +
                             object("paragraph", "Object 2", true) + "</text:p>";
    // The pictures' entry names have no extension. The chart's is expected in the output as
    // "ObjectReplacements_Object_2.png", with slash and blank turned into underscores, and its 2cm
    // frame as 20mm.
    write_odt(dir / "a.odt", content_xml(body),
              {{"Object 1/content.xml", formula},
               {"Object 2/content.xml", chart},
               {"ObjectReplacements/Object 1", tiny_png()},
               {"ObjectReplacements/Object 2", tiny_png()}});
    RunResult r = convert_package(dir / "a.odt", dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tex = body_of(r.tex);
    EXPECT_NE(tex.find("Let $x = 1$ hold."), std::string::npos) << tex;
    // Alone in its paragraph the formula is displayed, although it is anchored as a character. The
    // closing "$" in the pattern is the start of the next paragraph, so it also shows that the
    // formula there stays inline.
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

// An embedded text document and a drawing in their frames, with the
// pictures stored beside them: the text stands in the picture's place; an
// object that gave no text keeps its picture.
TEST(EmbeddedObjects, TextTakesThePlaceOfThePicture) {
    TempDir dir;
    auto object = [](const char* name) {
        return std::string("<text:p><draw:frame svg:width=\"2cm\"><draw:object xlink:href=\"./") + name +
               "\"/><draw:image xlink:href=\"./ObjectReplacements/" + name + "\"/></draw:frame></text:p>";
    };
    const std::string body = "<text:p>Host words.</text:p>" + object("Object 1") + object("Object 2") +
                             object("Object 3");
    // The styles are given to Object 1 alone. The host has no T1, so \textit in the output must
    // come from the embedded document's own automatic styles.
    const std::string italic = "<style:style style:name=\"P1\" style:family=\"paragraph\"/><style:style "
                               "style:name=\"T1\" style:family=\"text\"><style:text-properties "
                               "fo:font-style=\"italic\"/></style:style>";
    // Object 3 is a drawing with an empty page: it is read without error but yields no text, which
    // is the case where the picture must stay.
    write_odt(dir / "a.odt", content_xml(body),
              {{"Object 1/content.xml",
                content_xml("<text:h text:outline-level=\"1\">Inner title</text:h><text:p text:style-name=\"P1\">"
                            "Embedded <text:span text:style-name=\"T1\">slanted</text:span> words.</text:p>",
                            italic)},
               {"Object 2/content.xml",
                office_document("drawing", "<draw:page><draw:frame><draw:text-box><text:p>Drawn caption words."
                                           "</text:p></draw:text-box></draw:frame></draw:page>")},
               {"Object 3/content.xml", office_document("drawing", "<draw:page/>")},
               {"ObjectReplacements/Object 1", tiny_png()},
               {"ObjectReplacements/Object 2", tiny_png()},
               {"ObjectReplacements/Object 3", tiny_png()}});
    RunResult r = convert_package(dir / "a.odt", dir / "out");
    ASSERT_EQ(r.status, 0) << r.err;
    // The message would mean that one of these documents was taken for a formula.
    EXPECT_EQ(r.err.find("Math flavour"), std::string::npos) << r.err;
    const std::string tex = body_of(r.tex);
    EXPECT_EQ(tex.find("ObjectReplacements_Object_1"), std::string::npos) << tex;
    EXPECT_EQ(tex.find("ObjectReplacements_Object_2"), std::string::npos) << tex;
    EXPECT_NE(tex.find("ObjectReplacements_Object_3"), std::string::npos) << tex;
    EXPECT_NE(tex.find("\\textit{slanted}"), std::string::npos) << tex;
    std::string log;
    bool skipped = false;
    // compile_latex can pass without having compiled anything and then sets `skipped`. There is no
    // PDF to read in that case, so the test must leave before pdf_text.
    ASSERT_TRUE(compile_latex(dir / "out", log, &skipped)) << log << tex;
    if (skipped) return;
    const std::string text = pdf_text(dir / "out");
    // The words are looked for in the finished PDF, so they must have been typeset and not just
    // written. "Embedded slanted words." also shows that the change to italic and back leaves the
    // spaces in place.
    for (const char* words : {"Host words.", "Inner title", "Embedded slanted words.", "Drawn caption words."})
        EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
}

}  // namespace
}  // namespace skelvor::test
