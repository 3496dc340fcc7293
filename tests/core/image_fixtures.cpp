#include "core/image_fixtures.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <gif_lib.h>
#include <png.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "test_support/files.hpp"
#include "test_support/temp_dir.hpp"

namespace kivo::testing {

const std::uint8_t kGifPalette[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};

RgbaImage pattern(std::uint32_t width, std::uint32_t height) {
    RgbaImage image = RgbaImage::filled(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1u));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1u));
            p[2] = static_cast<std::uint8_t>((x + y) * 37);
            p[3] = x == 0 ? 0 : x == 1 ? 128 : 255;
        }
    return image;
}

RgbaImage opaque(RgbaImage image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    return image;
}

RgbaImage picture(std::uint32_t width, std::uint32_t height, std::initializer_list<std::uint8_t> rgba) {
    return RgbaImage{width, height, std::vector<std::uint8_t>(rgba)};
}

namespace {
// libjpeg's compressor into memory, taking the first `components` bytes of
// each RGBA pixel; `configure` sets what differs after the defaults.
std::vector<std::uint8_t> compress_jpeg(const RgbaImage& image, int components, J_COLOR_SPACE space,
                                        const std::function<void(jpeg_compress_struct&)>& configure) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(std::size_t(image.width) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::uint32_t x = 0; x < image.width; ++x)
            std::copy_n(image.at(x, cinfo.next_scanline), components, row.begin() + std::ptrdiff_t(x) * components);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}
}  // namespace

std::vector<std::uint8_t> jpeg_bytes(const RgbaImage& image, int quality) {
    return compress_jpeg(image, 4, JCS_EXT_RGBA, [&](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, quality, TRUE);
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;  // no chroma subsampling
    });
}

std::vector<std::uint8_t> many_scan_jpeg_bytes(const RgbaImage& image, int refinements) {
    std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, 0}};
    for (int k = 1; k < 64; ++k) {
        scans.push_back({1, {0}, k, k, 0, refinements});
        for (int bit = refinements; bit > 0; --bit) scans.push_back({1, {0}, k, k, bit, bit - 1});
    }
    return compress_jpeg(image, 1, JCS_GRAYSCALE, [&](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = static_cast<int>(scans.size());
    });
}

std::vector<std::uint8_t> webp_lossless_bytes(const RgbaImage& image) {
    std::uint8_t* out = nullptr;
    std::size_t size = WebPEncodeLosslessRGBA(image.pixels.data(), static_cast<int>(image.width),
                                              static_cast<int>(image.height), static_cast<int>(image.width * 4), &out);
    std::vector<std::uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

std::vector<std::uint8_t> tiff_bytes(const RgbaImage& image, TiffRows rows) {
    test_support::TempDir dir;
    std::string path = (dir / "fixture.tif").string();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    const bool alpha = rows != TiffRows::Rgb;
    const bool bottom_up = rows == TiffRows::StraightRgbaBottomUp;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, alpha ? 4 : 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, bottom_up ? ORIENTATION_BOTLEFT : ORIENTATION_TOPLEFT);
    std::uint16_t extra[] = {rows == TiffRows::PremultipliedRgba ? std::uint16_t(EXTRASAMPLE_ASSOCALPHA)
                                                                 : std::uint16_t(EXTRASAMPLE_UNASSALPHA)};
    if (alpha) TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    std::vector<std::uint8_t> row;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.at(0, bottom_up ? image.height - 1 - y : y);
        row.clear();
        for (std::uint32_t x = 0; x < image.width; ++x, in += 4) {
            const unsigned a = in[3];
            for (int c = 0; c < 3; ++c)
                row.push_back(rows == TiffRows::PremultipliedRgba ? std::uint8_t((in[c] * a + 127) / 255) : in[c]);
            if (alpha) row.push_back(in[3]);
        }
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
    return test_support::read_bytes(path);
}

std::vector<std::uint8_t> tiff_bytes(const TiffRecipe& recipe) {
    test_support::TempDir dir;
    std::string path = (dir / "fixture.tif").string();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, recipe.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, recipe.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, recipe.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, recipe.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, recipe.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, recipe.orientation);
    if (!recipe.extra.empty())
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(recipe.extra.size()), recipe.extra.data());
    const std::size_t row_bytes = recipe.rows.size() / recipe.height;
    std::vector<std::uint8_t> row(row_bytes);
    for (std::uint32_t y = 0; y < recipe.height; ++y) {
        std::copy_n(recipe.rows.begin() + std::ptrdiff_t(y * row_bytes), row_bytes, row.begin());
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
    return test_support::read_bytes(path);
}

namespace {
int write_to_vector(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}
}  // namespace

std::vector<std::uint8_t> gif_bytes(const GifFrame& frame) {
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_to_vector, &error);
    EGifSetGifVersion(gif, true);
    GifColorType colours[4];
    for (int i = 0; i < 4; ++i) colours[i] = {kGifPalette[i][0], kGifPalette[i][1], kGifPalette[i][2]};
    ColorMapObject* palette = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(gif, frame.screen_width, frame.screen_height, 2, 0, palette);
    const std::uint8_t control[4] = {0x01, 0, 0, 3};  // transparent index 3
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, nullptr);
    std::vector<int> order;
    if (frame.interlaced) {
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < frame.height; y += step) order.push_back(y);
    } else {
        for (int y = 0; y < frame.height; ++y) order.push_back(y);
    }
    for (int y : order) {
        std::vector<GifPixelType> line(frame.indices.begin() + y * frame.width,
                                       frame.indices.begin() + (y + 1) * frame.width);
        EGifPutLine(gif, line.data(), frame.width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(palette);
    return out;
}

namespace {
void png_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void png_no_flush(png_structp) {}
}  // namespace

std::vector<std::uint8_t> png_bytes(const PngRecipe& layout) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, png_to_vector, png_no_flush);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, layout.colour_type,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    std::vector<png_color> palette;
    for (std::size_t i = 0; i + 2 < layout.palette.size(); i += 3)
        palette.push_back({layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!layout.palette_alpha.empty())
        png_set_tRNS(png, info, layout.palette_alpha.data(), static_cast<int>(layout.palette_alpha.size()), nullptr);
    png_write_info(png, info);
    const std::size_t stride = layout.rows.size() / layout.height;
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < layout.height; ++y) rows.push_back(const_cast<png_bytep>(&layout.rows[y * stride]));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

int max_difference(const RgbaImage& a, const RgbaImage& b) {
    if (a.width != b.width || a.height != b.height) return 1000;
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        bool clear = a.pixels[i + 3] == 0 && b.pixels[i + 3] == 0;
        for (std::size_t c = clear ? 3 : 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])));
    }
    return worst;
}

}  // namespace kivo::testing
