// Pictures made includable: kept, copied under a name pdflatex reads, or
// converted beside the original; and refused without harm when hostile.
#include "package/picture_convert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "package/picture_fixtures.h"
#include "support/package.h"

namespace skelvor::test {
namespace {

namespace fs = std::filesystem;
namespace fx = skelvor::fixtures;

// Runs the converter over small fixture pictures laid out in a temporary directory. The tests
// write originals with put, build a PictureConverter on the directory, call prepare with a name
// and a shown width, and then compare the returned file name, size and problem with what is on
// disk. The converter keeps state between calls: it counts the files it writes and gives back
// earlier results, so some tests share one converter and others need a new one. Throughout,
// originals and files already there must stay as they were.
void put(const TempDir& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string get(const TempDir& dir, const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file under the directory with its bytes.
std::map<std::string, std::string> listing(const TempDir& dir) {
    // Keyed by relative path and sorted, so two listings compare equal whatever order the
    // directory is walked in.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir.path()).string()] = get(dir, fs::relative(e.path(), dir.path()).string());
    return files;
}

const std::string kPng = "\x89PNG";
const std::string kJpeg = "\xFF\xD8\xFF";
const std::string kPdf = "%PDF-";

TEST(PictureConvert, EachFormatBecomesAFilePdflatexReads) {
    struct Case {
        std::string name, bytes, file, magic;
        int width, height;
    };
    // The bytes decide, not the extension: liar.png holds a JPEG and is copied to liar.jpg.
    // Pictures/deep.gif cannot become deep.png, which an earlier row puts there, so it gets
    // deep-1.png. A PDF is kept with its size given as 0 by 0. The two "upper" rows need a file
    // system that tells case apart.
    const std::vector<Case> cases = {
        // Kept as they are.
        {"kept.png", fx::png(), "kept.png", kPng, 2, 2},
        {"kept.jpg", fx::jpeg(), "kept.jpg", kJpeg, 2, 2},
        {"kept.jpeg", fx::jpeg(), "kept.jpeg", kJpeg, 2, 2},
        {"kept.pdf", "%PDF-1.4\n%%EOF\n", "kept.pdf", kPdf, 0, 0},
        {"Pictures/deep.png", fx::png(), "Pictures/deep.png", kPng, 2, 2},
        // Right content, name pdflatex misreads.
        {"photo.jpe", fx::jpeg(), "photo.jpg", kJpeg, 2, 2},
        {"photo2.jfif", fx::jpeg(), "photo2.jpg", kJpeg, 2, 2},
        {"upper.PNG", fx::png(), "upper.png", kPng, 2, 2},
        {"upper.JPG", fx::jpeg(), "upper.jpg", kJpeg, 2, 2},
        {"bare", fx::png(), "bare.png", kPng, 2, 2},
        {"liar.png", fx::jpeg(), "liar.jpg", kJpeg, 2, 2},
        {"liar2.gif", fx::png(), "liar2.png", kPng, 2, 2},
        // Rasters to PNG.
        {"still.gif", fx::gif(), "still.png", kPng, 2, 2},
        {"moving.gif", fx::animated_gif(), "moving.png", kPng, 2, 2},
        {"b.bmp", fx::bmp(), "b.png", kPng, 2, 2},
        {"t.tif", fx::tiff(), "t.png", kPng, 2, 2},
        {"w.webp", fx::webp(), "w.png", kPng, 2, 2},
        {"p.pcx", fx::pcx(), "p.png", kPng, 2, 2},
        {"i.ico", fx::ico(), "i.png", kPng, 2, 2},
        {"Pictures/deep.gif", fx::gif(), "Pictures/deep-1.png", kPng, 2, 2},
        // A GIF named .png: the converted picture cannot take the original's name.
        {"gif.png", fx::gif(), "gif-1.png", kPng, 2, 2},
        // Drawings to PDF.
        {"d.svg", fx::svg(), "d.pdf", kPdf, 40, 20},
        {"words.svg", fx::svg_with_text(), "words.pdf", kPdf, 40, 20},
        {"framed.svg", fx::svg_embedding(fx::png()), "framed.pdf", kPdf, 10, 10},
        {"e.emf", fx::emf(), "e.pdf", kPdf, 200, 100},
        {"clipped.emf", fx::emf(true), "clipped.pdf", kPdf, 200, 100},
    };
    TempDir dir;
    for (const auto& c : cases) put(dir, c.name, c.bytes);
    PictureConverter converter(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The width of 40 mm changes no size here: rasters keep their 2 by 2 pixels and drawings
        // their own size.
        PreparedPicture p = converter.prepare(c.name, 40);
        EXPECT_TRUE(p.ok) << p.problem;
        EXPECT_EQ(p.problem, "");
        EXPECT_EQ(p.file, c.file);
        EXPECT_EQ(get(dir, p.file).substr(0, c.magic.size()), c.magic);
        EXPECT_EQ(p.width_px, c.width);
        EXPECT_EQ(p.height_px, c.height);
        EXPECT_EQ(get(dir, c.name), c.bytes);  // the original stays
    }
}

// The WMF fixture is one inch wide: drawn at 300 dots per inch of the width
// it is shown at, or of its own width when that is unknown.
TEST(PictureConvert, WindowsMetafileIsDrawnForPrint) {
    // 50.8 mm is two inches, so 600 pixels; 25.4 mm is one, so 300. Zero and negative widths count
    // as unknown and fall back on the fixture's own inch, again 300.
    const std::vector<std::pair<double, int>> cases = {{50.8, 600}, {0, 300}, {-1, 300}, {25.4, 300}};
    for (const auto& [width_mm, expected] : cases) {
        SCOPED_TRACE(width_mm);
        // A new directory and converter for each width: a converter gives back its first result
        // for a picture it has already prepared.
        TempDir dir;
        put(dir, "m.wmf", fx::wmf());
        PictureConverter converter(dir.path());
        PreparedPicture p = converter.prepare("m.wmf", width_mm);
        ASSERT_TRUE(p.ok) << p.problem;
        EXPECT_EQ(p.file, "m.png");
        EXPECT_EQ(get(dir, "m.png").substr(0, 4), kPng);
        EXPECT_NEAR(p.width_px, expected, 2);
        // The fixture is 1440 by 720 units, so the height is half the width; two pixels either way
        // are allowed.
        EXPECT_NEAR(p.height_px, expected / 2, 2);
    }
}

// Text in a WMF picture is drawn with the URW fonts Debian ships: in a
// font the map names, in Symbol's own letters, and in a font it does not
// know (an equation editor's), which another stands in for.
TEST(PictureConvert, WindowsMetafileTextIsDrawn) {
    for (const char* font : {"Times New Roman", "Symbol", "MT Extra"}) {
        SCOPED_TRACE(font);
        TempDir dir;
        put(dir, "f.wmf", fx::wmf(font));
        PictureConverter converter(dir.path());
        PreparedPicture p = converter.prepare("f.wmf", 25.4);
        ASSERT_TRUE(p.ok) << p.problem;
        EXPECT_EQ(get(dir, "f.png").substr(0, 4), kPng);
        EXPECT_NEAR(p.width_px, 300, 2);
    }
}

TEST(PictureConvert, BadPicturesAreRefusedAndNothingIsWritten) {
    std::string damaged_png = fx::png();
    // The PNG signature takes 8 bytes, the IHDR chunk 25 and the IDAT length and type 8, so the
    // data starts at 41 and byte 45 lies in it. XOR with a set bit is sure to change the byte.
    damaged_png[45] ^= 0x40;  // inside the image data: its checksum no longer matches
    std::string emf_bad_records = fx::emf().substr(0, 88) + std::string(40, '\xEE');
    struct Case {
        std::string name, bytes, problem;
        int width = 0, height = 0;
    };
    // cut.gif and bomb.gif are refused with the size from their headers; the other rows leave it
    // at 0. bomb.svg is 10 by 10 itself, but its PNG claims 60000 by 60000, so the embedded
    // picture has to be checked before the drawing is rendered.
    const std::vector<Case> cases = {
        {"cut.gif", fx::truncated_gif(), "cannot be decoded", 2, 2},
        {"bomb.gif", fx::gif_bomb(), "is too large (60000 x 60000 pixels)", 60000, 60000},
        {"garbage.bmp", std::string(300, '\x5A'), "has a format that is not recognised"},
        {"lying.bmp", "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4) + std::string(100, '\xFF'),
         "cannot be decoded"},
        {"damaged.png", damaged_png, "is a damaged PNG"},
        {"short.png", fx::png().substr(0, 40), "is a damaged PNG"},
        {"headless.jpg", std::string("\xFF\xD8\xFF\xD9", 4), "is a damaged JPEG"},
        {"empty.gif", "", "is empty"},
        {"broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"", "cannot be decoded"},
        // librsvg would decode the picture whole.
        {"bomb.svg", fx::svg_embedding(fx::png(60000, 60000)), "embeds a picture that is too large or cannot be read"},
        {"sizeless.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "cannot be decoded"},
        {"star.svm", fx::svm(), "is a StarView metafile, which cannot be converted"},
        {"notes.txt", "just some words\n", "has a format that is not recognised"},
    };
    TempDir dir;
    for (const auto& c : cases) put(dir, c.name, c.bytes);
    // Taken after the originals are written and before anything is prepared, so an added, changed
    // or left-over file shows up in the comparison at the end.
    auto before = listing(dir);
    PictureConverter converter(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedPicture p = converter.prepare(c.name, 40);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.problem, c.problem);
        EXPECT_EQ(p.file, "");
        EXPECT_EQ(p.width_px, c.width);
        EXPECT_EQ(p.height_px, c.height);
    }
    PreparedPicture missing = converter.prepare("absent.png", 40);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.problem, "is missing");
    EXPECT_EQ(converter.files_written(), 0u);
    EXPECT_EQ(listing(dir), before);
}

// Every cut of a metafile or raster: refused or converted, never a crash
// (the sanitizer build watches the reads), and not a word on the console,
// which belongs to the caller (libwmf talks there on its own).
TEST(PictureConvert, EveryTruncationIsHandled) {
    const std::vector<std::pair<std::string, std::string>> pictures = {
        {"wmf", fx::wmf()},  {"emf", fx::emf()}, {"gif", fx::gif()}, {"bmp", fx::bmp()},
        {"tif", fx::tiff()}, {"pcx", fx::pcx()}, {"ico", fx::ico()}, {"svg", fx::svg()},
    };
    TempDir dir;
    PictureConverter converter(dir.path());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const auto& [ext, bytes] : pictures) {
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            // Each cut has its own name, such as gif17.gif, so no result comes from an earlier cut
            // and no output name clashes.
            std::string name = ext + std::to_string(cut) + "." + ext;
            put(dir, name, bytes.substr(0, cut));
            PreparedPicture p = converter.prepare(name, 40);
            // Either answer will do, since a cut near the end may leave enough to draw; a refusal
            // has to give its reason and a success has to name a file that exists.
            if (!p.ok) {
                EXPECT_NE(p.problem, "") << name;
            } else {
                EXPECT_TRUE(fs::exists(dir / p.file)) << name;
            }
        }
    }
    // Shows that standard output still works after the conversions: were it left closed or
    // redirected, this line would be missing from the capture.
    std::printf("after\n");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "after\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PictureConvert, NamesLeavingTheDirectoryAreRefused) {
    TempDir outer;
    fs::create_directory(outer / "img");
    // A real picture just above the converter's directory, so "../secret.gif" would lead to
    // something convertible and the refusal is for the name alone.
    put(outer, "secret.gif", fx::gif());
    PictureConverter converter(outer / "img");
    // Names are refused for their form, even "./x.gif" and "a//b.gif", which would stay inside.
    // The zero byte needs the explicit length; C file calls would read that name as "x".
    for (const std::string& name :
         std::vector<std::string>{"../secret.gif", "/etc/hostname", "a/../../secret.gif", "", "a//b.gif", "./x.gif",
                                  "..\\secret.gif", std::string("x\0.gif", 6)}) {
        SCOPED_TRACE(name);
        PreparedPicture p = converter.prepare(name, 40);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.problem, "has a name outside the image directory");
    }
    EXPECT_FALSE(fs::exists(outer / "secret.png"));
    EXPECT_EQ(converter.files_written(), 0u);
}

TEST(PictureConvert, EachPictureIsConvertedOnce) {
    TempDir dir;
    put(dir, "a.gif", fx::gif());
    put(dir, "b.svg", fx::svg());
    put(dir, "c.jpe", fx::jpeg());
    PictureConverter converter(dir.path());
    PreparedPicture first = converter.prepare("a.gif", 40);
    converter.prepare("b.svg", 40);
    converter.prepare("c.jpe", 40);
    // These are a.png, b.pdf and c.jpg: a copy under a new name counts as written, like a
    // conversion.
    ASSERT_EQ(converter.files_written(), 3u);
    struct stat before {};
    ASSERT_EQ(stat((dir / "a.png").c_str(), &before), 0);

    PreparedPicture again = converter.prepare("a.gif", 120);
    EXPECT_EQ(again.file, first.file);
    EXPECT_EQ(converter.prepare("b.svg", 10).file, "b.pdf");
    EXPECT_EQ(converter.prepare("c.jpe", 10).file, "c.jpg");
    EXPECT_EQ(converter.files_written(), 3u);
    // A second conversion would find a.png taken and go on to this name.
    EXPECT_FALSE(fs::exists(dir / "a-1.png"));
    struct stat after {};
    ASSERT_EQ(stat((dir / "a.png").c_str(), &after), 0);
    // A file swapped in by renaming would have another inode, and one rewritten in place another
    // modification time, so both are compared.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

// A name already taken in the directory, by a file or a dangling link, is
// passed over: nothing there is replaced or written through.
TEST(PictureConvert, ExistingFilesAreNeverReplaced) {
    TempDir outer;
    fs::create_directory(outer / "img");
    put(outer, "img/x.gif", fx::gif());
    put(outer, "img/x.png", "not ours");
    put(outer, "img/x-1.png", "not ours either");
    put(outer, "img/y.svg", fx::svg());
    // The link's target does not exist, so a check that follows links would call y.pdf free, and
    // an ordinary open for writing would create target.pdf through it.
    fs::create_symlink(outer / "target.pdf", outer / "img/y.pdf");
    PictureConverter converter(outer / "img");
    PreparedPicture x = converter.prepare("x.gif", 40);
    ASSERT_TRUE(x.ok) << x.problem;
    EXPECT_EQ(x.file, "x-2.png");
    EXPECT_EQ(get(outer, "img/x.png"), "not ours");
    EXPECT_EQ(get(outer, "img/x-1.png"), "not ours either");
    PreparedPicture y = converter.prepare("y.svg", 40);
    ASSERT_TRUE(y.ok) << y.problem;
    EXPECT_EQ(y.file, "y-1.pdf");
    EXPECT_FALSE(fs::exists(outer / "target.pdf"));
}

}  // namespace
}  // namespace skelvor::test
