// Where the window picture lands: as large as fits, aspect kept, centred.
#include "Engine/Render/Render.h"

#include <gtest/gtest.h>

using Engine::Render::FitPicture;
using Engine::Render::FWindowRect;

TEST(WindowPicture, FitsWithItsAspectKeptAndCentred)
{
    struct FCase {
        const char* Name;
        int32_t PictureW, PictureH, WindowW, WindowH;
        FWindowRect Expected;
    };
    // The smaller of the two scales wins. 1920 x 1080 in 1000 x 1000 gets height 562.5, rounded to
    // 563, and Y = (1000 - 563) / 2 = 218.5, cut to 218. The sliver's width of 0.01 is raised to
    // 1. A size of zero or less on either side gives the all-zero rectangle.
    const FCase Cases[] = {
        {"same aspect fills the window", 1920, 1080, 1280, 720, {0, 0, 1280, 720}},
        {"wide picture gets bars above and below", 1920, 1080, 1000, 1000, {0, 218, 1000, 563}},
        {"tall picture gets bars left and right", 1080, 1920, 1280, 720, {437, 0, 405, 720}},
        {"small picture grows", 160, 90, 1280, 720, {0, 0, 1280, 720}},
        {"a sliver keeps one pixel", 1, 10000, 100, 100, {49, 0, 1, 100}},
        {"empty picture", 0, 1080, 1280, 720, {0, 0, 0, 0}},
        {"minimised window", 1920, 1080, 0, 0, {0, 0, 0, 0}},
        {"negative sizes", -5, 10, 100, -1, {0, 0, 0, 0}},
    };
    for (const FCase& C : Cases) {
        const FWindowRect R = FitPicture(C.PictureW, C.PictureH, C.WindowW, C.WindowH);
        EXPECT_EQ(R.X, C.Expected.X) << C.Name;
        EXPECT_EQ(R.Y, C.Expected.Y) << C.Name;
        EXPECT_EQ(R.Width, C.Expected.Width) << C.Name;
        EXPECT_EQ(R.Height, C.Expected.Height) << C.Name;
    }
}
