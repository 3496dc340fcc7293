#pragma once
// A GIF played the way a viewer plays it, read by giflib apart from the code
// that wrote it: each frame drawn over what the earlier ones left, its
// transparent pixels left out. Only "keep" disposal is honoured, which is
// all the program's GIFs use.

#include <gif_lib.h>

#include <filesystem>
#include <vector>

#include "core/image.hpp"

namespace kivo::test_support {

struct PlayedFrame {
    RgbaImage picture;  // what shows while the frame lasts
    int delay = 0;      // centiseconds
};

// Nothing when giflib cannot read the file or a pixel names no colour.
inline std::vector<PlayedFrame> play_gif(const std::filesystem::path& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return {};
    std::vector<PlayedFrame> played;
    if (DGifSlurp(gif) == GIF_OK) {
        RgbaImage canvas = RgbaImage::filled(std::uint32_t(gif->SWidth), std::uint32_t(gif->SHeight));
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            GraphicsControlBlock control{};
            DGifSavedExtensionToGCB(gif, i, &control);
            const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
            const GifImageDesc& d = image.ImageDesc;
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) {
                    const int index = image.RasterBits[y * d.Width + x];
                    if (index == control.TransparentColor) continue;
                    if (!map || index >= map->ColorCount) {
                        DGifCloseFile(gif, &error);
                        return {};
                    }
                    const GifColorType c = map->Colors[index];
                    std::uint8_t* p = canvas.at(std::uint32_t(d.Left + x), std::uint32_t(d.Top + y));
                    p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
                }
            played.push_back({canvas, control.DelayTime});
        }
    }
    DGifCloseFile(gif, &error);
    return played;
}

}  // namespace kivo::test_support
