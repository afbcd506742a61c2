// The panel's animation file: a grey picture fading over black keeps every step as a frame of its own, in
// neutral greys (the screen's fades are of grey and white pictures over black).
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vboard/picture_files.h"

namespace {

// A grey as the panel shows it: 5-6-5 bits widened to 8.
vboard::RgbPicture panelGrey(int width, int height, int v) {
    const auto r = static_cast<std::uint8_t>((v >> 3) << 3), g = static_cast<std::uint8_t>((v >> 2) << 2);
    vboard::RgbPicture p{width, height, {}};
    for (int i = 0; i < width * height; ++i) p.rgb.insert(p.rgb.end(), {r, g, r});
    return p;
}

TEST(LcdGif, AFadeOfGreyKeepsEachStepInGrey) {
    const std::string path = "gif_test_" + std::to_string(::getpid()) + ".gif";
    std::vector<int> greys;
    for (int opacity = 170; opacity > 0; opacity -= 15) greys.push_back(0xB4 * opacity / 255);
    {
        vboard::GifAnimation gif;
        ASSERT_EQ(gif.open(path, 8, 4), "");
        std::int64_t t = 0;
        for (int v : greys) gif.frame(panelGrey(8, 4, v), t += 30);
        gif.endAt(t + 30);
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, static_cast<int>(greys.size())) << "a frame for every step";
    int last = 256;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& frame = gif->SavedImages[i];
        const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        const GifColorType c = map->Colors[frame.RasterBits[0]];
        EXPECT_TRUE(c.Red == c.Green && c.Green == c.Blue) << "step " << i << " is grey";
        EXPECT_LT(c.Green, last) << "step " << i << " is darker";
        EXPECT_NEAR(c.Green, greys[static_cast<std::size_t>(i)], 8) << "step " << i;
        last = c.Green;
    }
    DGifCloseFile(gif, &error);
    ::unlink(path.c_str());
}

}  // namespace
