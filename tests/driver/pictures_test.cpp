// Pictures in every format an office package holds, converted by the real
// executable: each one pdflatex cannot read as it is reaches the PDF
// converted, and one that cannot be converted leaves a placeholder that
// names it, keeps its caption and is reported once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "package/picture_fixtures.h"
#include "package/picture_module.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

namespace fixture = skelvor::fixtures;

// Standard output of a shell command.
std::string command_output(const std::string& command) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return {};
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

struct PdfImage {
    int width = 0, height = 0;
};

// The pictures `pdfimages -list` finds in `dir`/main.pdf.
std::vector<PdfImage> pdf_images(const std::string& dir) {
    std::istringstream lines(command_output("pdfimages -list '" + dir + "/main.pdf' 2>/dev/null"));
    std::vector<PdfImage> images;
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2) continue;  // the heading and its rule
        std::istringstream fields(line);
        std::string page, num, type;
        PdfImage image;
        if (fields >> page >> num >> type >> image.width >> image.height && type == "image") images.push_back(image);
    }
    return images;
}

// The pictures every package below holds, by the name the package gives
// them, and the file each one must be included as.
struct Shown {
    std::string name;
    std::string bytes;
    std::string included;  // under img/; empty: a placeholder
};

std::vector<Shown> shown_pictures() {
    return {
        {"a.gif", fixture::gif(), "a.png"},   {"b.bmp", fixture::bmp(), "b.png"},
        {"c.tiff", fixture::tiff(), "c.png"}, {"d.wmf", fixture::wmf(), "d.png"},
        {"e.svg", fixture::svg(), "e.pdf"},  // no PNG beside it
        {"f.jpe", fixture::jpeg(), "f.jpg"},  {"broken.gif", fixture::truncated_gif(), ""},
    };
}

// Checks a converted package: every picture included in the form expected
// and in the PDF, the broken one a placeholder with its caption, one
// console line for it.
// `prefix` stands before each name in the package.
void check_output(const std::string& out, const RunResult& run, const std::string& prefix) {
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string broken = prefix + "broken.gif";
    for (const Shown& p : shown_pictures()) {
        if (p.included.empty()) continue;
        const std::string included = prefix + p.included;
        EXPECT_NE(run.tex.find("{img/" + included + "}"), std::string::npos) << p.name << "\n" << run.tex;
        EXPECT_TRUE(std::filesystem::is_regular_file(out + "/img/" + included)) << included;
    }
    EXPECT_NE(run.tex.find("\\fbox{Picture: " + broken + " (2 x 2 pixels, 20 mm wide)}\n  \\caption{Damaged}"),
              std::string::npos)
        << run.tex;
    const std::string line = "  !! Picture " + broken + " cannot be included: a placeholder stands in its place\n";
    const std::size_t first = run.err.find(line);
    EXPECT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(line, first + 1), std::string::npos) << "reported twice:\n" << run.err;

    std::string log;
    bool skipped = false;
    ASSERT_TRUE(compile_latex(out, log, &skipped)) << log << run.tex;
    if (skipped) return;
    // Five rasters: GIF, BMP, TIFF and JPEG of 2x2 pixels, the metafile
    // drawn at 300 dpi over the 2 cm of its frame. The SVG is drawn as
    // vectors, which pdfimages does not list: its compiling shows that
    // the PDF made of it was found.
    std::vector<PdfImage> images = pdf_images(out);
    int small = 0, metafile = 0;
    for (const PdfImage& i : images) {
        if (i.width == 2 && i.height == 2) ++small;
        if (i.width > 200 && i.width < 260) ++metafile;
    }
    EXPECT_GE(small, 4);
    EXPECT_GE(metafile, 1);
    std::string text = pdf_text(out);
    EXPECT_NE(text.find("Picture: " + broken), std::string::npos) << text;
    EXPECT_NE(text.find("Damaged"), std::string::npos) << text;
}

// An OpenDocument text showing each picture in a frame 2 cm wide, the
// broken one with a caption and twice, and the GIF in a second frame.
TEST(Pictures, EveryFormatOfAnOpenDocumentReachesThePdf) {
    TempDir dir;
    std::string body;
    Entries entries;
    auto frame = [](const std::string& name, const std::string& caption) {
        return "<text:p><draw:frame svg:width=\"2cm\"><draw:text-box><text:p><draw:frame svg:width=\"2cm\">"
               "<draw:image xlink:href=\"Pictures/" +
               name + "\"/></draw:frame>" + caption + "</text:p></draw:text-box></draw:frame></text:p>";
    };
    for (const Shown& p : shown_pictures()) {
        entries.emplace_back("Pictures/" + p.name, p.bytes);
        body += frame(p.name, p.included.empty() ? "Figure <text:sequence>1</text:sequence>: Damaged" : "");
    }
    body += frame("a.gif", "") + frame("broken.gif", "");
    write_odt(dir / "pictures.odt", content_xml(body), entries);
    RunResult run = convert_package(dir / "pictures.odt", dir / "out");
    check_output(dir / "out", run, "");

    // The GIF shown twice is converted once.
    EXPECT_EQ(run.tex.find("{img/a-1.png}"), std::string::npos) << run.tex;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out/img")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2 * shown_pictures().size() - 1)  // each picture and its included form; none of the broken one
        << run.tex;
    EXPECT_FALSE(std::filesystem::exists(dir / "out/img/a-1.png"));
}

// A Word document holding the same pictures, the broken one captioned by
// the paragraph below it.
TEST(Pictures, EveryFormatOfAWordDocumentReachesThePdf) {
    TempDir dir;
    const std::string rel_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string body;
    Entries entries{{"[Content_Types].xml", "<Types/>"},
                    {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                    "relationships\"><Relationship Id=\"rId1\" Type=\"" +
                                        rel_type + "officeDocument\" Target=\"word/document.xml\"/></Relationships>"}};
    int id = 0;
    for (const Shown& p : shown_pictures()) {
        const std::string rid = "rId" + std::to_string(++id);
        const std::string name = "image-" + p.name;
        rels += "<Relationship Id=\"" + rid + "\" Type=\"" + rel_type + "image\" Target=\"media/" + name + "\"/>";
        entries.emplace_back("word/media/" + name, p.bytes);
        body += "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"720000\" cy=\"720000\"/><a:graphic><a:graphicData>"
                "<a:blip r:embed=\"" +
                rid + "\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
        if (p.included.empty()) {
            body += "<w:p><w:pPr><w:pStyle w:val=\"Caption\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Figure "
                    "</w:t></w:r><w:fldSimple w:instr=\" SEQ Figure \"><w:r><w:t>1</w:t></w:r></w:fldSimple>"
                    "<w:r><w:t>: Damaged</w:t></w:r></w:p>";
        }
    }
    rels += "<Relationship Id=\"rIdS\" Type=\"" + rel_type + "styles\" Target=\"styles.xml\"/></Relationships>";
    entries.emplace_back("word/_rels/document.xml.rels", rels);
    entries.emplace_back("word/styles.xml",
                         "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:style "
                         "w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/></w:style></w:styles>");
    entries.emplace_back("word/document.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas."
                         "openxmlformats.org/wordprocessingml/2006/main\" xmlns:r=\"http://schemas."
                         "openxmlformats.org/officeDocument/2006/relationships\" xmlns:wp=\"http://schemas."
                         "openxmlformats.org/drawingml/2006/wordprocessingDrawing\" xmlns:a=\"http://schemas."
                         "openxmlformats.org/drawingml/2006/main\"><w:body>" +
                             body + "</w:body></w:document>");
    write_package(dir / "pictures.docx", entries);
    RunResult run = convert_package(dir / "pictures.docx", dir / "out");
    check_output(dir / "out", run, "image-");
}

// The picture libraries are a module the program opens when a picture needs
// them. A copy of the program beside a module that does not load, or with
// no module anywhere it looks, still converts the document: PNG and JPEG
// are included as they are, and each picture that needed the module is a
// placeholder; one line says why, naming every place looked at.
TEST(Pictures, AModuleThatDoesNotLoadLeavesPlaceholders) {
    const std::string installed = default_picture_modules().back();
    for (const bool broken : {true, false}) {
        TempDir dir;
        std::filesystem::create_directory(dir / "bin");
        std::filesystem::copy_file(SKELVOR_BIN, dir / "bin/skelvor");
        std::filesystem::permissions(dir / "bin/skelvor", std::filesystem::perms::owner_all);
        std::string why = "  !! The picture module cannot be loaded (" + (dir / "bin/skelvor-pictures.so");
        if (broken) {
            std::ofstream(dir / "bin/skelvor-pictures.so") << "not a shared object";
            why += ": ";  // the loader's reason follows
        } else {
            if (std::filesystem::exists(installed)) continue;  // an installed module would be found
            why += ": not found; " + (dir / "lib/skelvor/skelvor-pictures.so") + ": not found; " + installed +
                   ": not found): pictures that need converting are placeholders\n";
        }
        std::string body;
        Entries pictures;
        for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{{"a.png", tiny_png()},
                                                                                          {"b.jpg", fixture::jpeg()},
                                                                                          {"c.svg", fixture::svg()},
                                                                                          {"d.gif", fixture::gif()}}) {
            body += "<text:p><draw:frame svg:width=\"2cm\"><draw:image xlink:href=\"Pictures/" + name +
                    "\"/></draw:frame></text:p>";
            pictures.emplace_back("Pictures/" + name, bytes);
        }
        write_odt(dir / "doc.odt", content_xml(body), pictures);
        RunResult run = run_program(dir / "bin/skelvor", {"in=" + (dir / "doc.odt"), "out=" + (dir / "out")},
                                    dir / "out");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.tex.find("{img/a.png}"), std::string::npos) << run.tex;
        EXPECT_NE(run.tex.find("{img/b.jpg}"), std::string::npos) << run.tex;
        for (const std::string name : {"c.svg", "d.gif"})
            EXPECT_NE(run.tex.find("\\fbox{Picture: " + name), std::string::npos) << run.tex;
        const std::size_t first = run.err.find(why);
        EXPECT_NE(first, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(why, first + 1), std::string::npos) << "said twice:\n" << run.err;
        EXPECT_NE(run.err.find("): pictures that need converting are placeholders\n"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace skelvor::test
