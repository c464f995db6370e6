// Lengths and picture names, read alike for both kinds of document.
#include "kit/reader_kit.h"

#include <gtest/gtest.h>

namespace skelvor::test {
namespace {

TEST(ReaderKit, LengthsInMillimetres) {
    const struct {
        const char* value;
        const char* bare_unit;
        double mm;
    } cases[] = {
        {"2.5cm", "mm", 25},
        {" 72pt ", "mm", 25.4},
        {"+1in", "mm", 25.4},
        {"6pc", "mm", 25.4},
        {"96px", "mm", 25.4},
        {"12 mm", "mm", 12},
        {"96", "px", 25.4},  // a bare number in the unit its vocabulary
                             // implies
        {"40", "mm", 40},
        {"50%", "mm", 0},  // relative: no length of its own
        {"3em", "mm", 0},
        {"-2cm", "mm", 0},
        {"0cm", "mm", 0},
        {"cm", "mm", 0},
        {"", "mm", 0},
        {"5000mm", "mm", 5000},
        {"500.1cm", "mm", 0},  // past what TeX can measure
        {"1e300in", "mm", 0},
        {"nan", "mm", 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(length_in_mm(std::string_view(c.value), c.bare_unit), c.mm, 1e-9) << c.value;
    }
    EXPECT_EQ(length_in_mm(static_cast<const char*>(nullptr)), 0);
}

TEST(ReaderKit, PictureNamesThatCannotStandInAnIncludeLine) {
    for (const char* name : {"", ".", "..", "../up.png", "a/../b.png", "a\\b.png", "a{b}.png", "50%.png", "x^2.png",
                             "a#1.png", "c:evil.png"}) {
        EXPECT_TRUE(refused_picture_name(name)) << name;
    }
    for (const char* name : {"image1.png", "a b.png", "Bild_ä.jpeg", "v1.2..png", "sub/pic.png"}) {
        EXPECT_FALSE(refused_picture_name(name)) << name;
    }
}

// A clip in lengths of the picture's own size as shares of it: the size a
// pixel has follows from the shown proportions where the clip changes
// them, else a pixel is 1/96 inch; a clip leaving nothing cuts nothing.
TEST(ReaderKit, ClipLengthsAsSharesOfThePicture) {
    const struct {
        const char* what;
        ClipLengths clip;
        double width_mm, height_mm;
        int width_px, height_px;
        Crop crop;
    } cases[] = {
        {"a quarter off the left of a 72 dpi picture shown at half",
         {35.28, 0, 0, 0},
         52.92,
         35.28,
         400,
         200,
         {0.25, 0, 0, 0}},
        {"proportions kept: 96 an inch", {0.2646, 0, 0, 0.2646}, 30, 30, 2, 2, {0.5, 0, 0, 0.5}},
        {"all of it cut", {1, 0, 1, 0}, 30, 30, 2, 2, {}},
        {"no pixels known", {1, 0, 0, 0}, 30, 30, 0, 0, {}},
    };
    for (const auto& c : cases) {
        const Crop crop = crop_of(c.clip, c.width_mm, c.height_mm, c.width_px, c.height_px);
        EXPECT_NEAR(crop.left, c.crop.left, 0.01) << c.what;
        EXPECT_NEAR(crop.top, c.crop.top, 0.01) << c.what;
        EXPECT_NEAR(crop.right, c.crop.right, 0.01) << c.what;
        EXPECT_NEAR(crop.bottom, c.crop.bottom, 0.01) << c.what;
    }
}

}  // namespace
}  // namespace skelvor::test
