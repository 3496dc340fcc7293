/*
 * Measures and draws multi-line text with cairo, over a FreeType face built from the embedded font
 * bytes. Both entry points take the same path: use_caption_font puts the face, size and options on
 * their context and returns per-em metrics, split_lines cuts the text, and each line is then
 * measured or shown by itself. That common setup is what makes a measured width hold for text
 * drawn later at the same size. Each call builds its own FreeType library and face, so no font
 * state is kept between calls.
 */
#include "branding/caption_text.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "core/fatal.hpp"
#include "fonts/builtin_fonts.hpp"

namespace kivo::branding {

namespace {

struct FontMetrics {
    double ascender = 0;     // per em
    double line_height = 0;  // per em: ascender - descender + line gap
};

struct FaceOwner {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Cairo tells user data apart by the address of the key, so the content of this object does not
// matter.
const cairo_user_data_key_t kFaceOwnerKey{};

// The face goes first: closing the library also frees its faces, and FT_Done_Face would then work
// on freed memory.
void release_face(void* data) {
    auto* owner = static_cast<FaceOwner*>(data);
    FT_Done_Face(owner->face);
    FT_Done_FreeType(owner->library);
    delete owner;
}

// A cairo face over the embedded bold font; the FreeType face lives as long as
// cairo keeps the face.
cairo_font_face_t* create_face(FontMetrics& metrics) {
    auto* owner = new FaceOwner;
    KIVO_CHECK(FT_Init_FreeType(&owner->library) == 0, "FreeType cannot start");
    const auto bytes = fonts::font_bytes(fonts::FontFile::UbuntuBold);
    // FreeType reads from these bytes without copying them, so they must stay in place for as long
    // as the face exists.
    KIVO_CHECK(FT_New_Memory_Face(owner->library, bytes.data(), FT_Long(bytes.size()), 0, &owner->face) == 0,
               "bundled annotation font");
    const FT_Face face = owner->face;
    const double em = face->units_per_EM;
    metrics.ascender = face->ascender / em;
    metrics.line_height = face->height / em;  // ascender - descender + line gap
    cairo_font_face_t* cairo_face = cairo_ft_font_face_create_for_ft_face(face, 0);
    // Ties the owner to the cairo face: release_face runs when the last reference goes, which may
    // be long after the caller has dropped its own.
    cairo_font_face_set_user_data(cairo_face, &kFaceOwnerKey, owner, release_face);
    return cairo_face;
}

// Gives at least one line: empty text yields one empty line, and "a\n" yields "a" and an empty
// line, which counts towards the height.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

// Sets the face and size on `cr` with unhinted outlines, so widths scale
// exactly with the size.
FontMetrics use_caption_font(cairo_t* cr, double size) {
    FontMetrics metrics;
    cairo_font_face_t* face = create_face(metrics);
    cairo_set_font_face(cr, face);
    // The context holds its own reference, so this only gives up the one from create_face.
    cairo_font_face_destroy(face);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    return metrics;
}

// The advance, unlike the ink width, counts side bearings and trailing spaces.
double line_width(cairo_t* cr, const std::string& line) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, line.c_str(), &extents);
    return extents.x_advance;
}

}  // namespace

TextSize measure_text(std::string_view text, double size) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    const FontMetrics metrics = use_caption_font(cr, size);
    TextSize result;
    const auto lines = split_lines(text);
    for (const auto& line : lines) result.width = std::max(result.width, line_width(cr, line));
    // At size 20 with a line height of 1.15 per em, three lines give 69.
    result.height = metrics.line_height * size * double(lines.size());
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return result;
}

void rasterize_text(cairo_surface_t* canvas, double x, double y, std::string_view text, double size,
                    std::uint32_t colour) {
    cairo_t* cr = cairo_create(canvas);
    const FontMetrics metrics = use_caption_font(cr, size);
    cairo_set_source_rgba(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                          ((colour >> 16) & 0xFF) / 255.0, ((colour >> 24) & 0xFF) / 255.0);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Cairo places text by its baseline, so the top of the box is moved down by the ascender.
    double baseline = y + metrics.ascender * size;
    for (const auto& line : split_lines(text)) {
        cairo_move_to(cr, x, baseline);
        cairo_show_text(cr, line.c_str());
        baseline += metrics.line_height * size;
    }
    cairo_destroy(cr);
}

}  // namespace kivo::branding
