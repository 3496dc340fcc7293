/*
 * Reads a whole font once into plain tables for characters, advances, outlines and kerning, then
 * closes FreeType, so later lookups never touch the library. The ParsedFont constructor does all
 * that work; the two font functions each keep one instance, built on first use. choose_glyph()
 * searches them in order and returns font and glyph together, because a glyph index means nothing
 * without its font. A font that won't open is fatal, while a single glyph that won't load is left
 * without an outline.
 */
#include "editor/render/text/annotation_fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H

#include <fmt/format.h>

#include "core/fatal.hpp"
#include "editor/render/text/kern.hpp"
#include "fonts/builtin_fonts.hpp"

namespace kivo::editor::render {

namespace {

// The face must go before the library, since closing the library also frees its faces. The null
// checks cover a setup that stopped part way.
struct FreeType {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    ~FreeType() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

// The first call, with no buffer, only asks for the length; the second copies the table. A
// missing, empty or unreadable table gives an empty vector.
std::vector<std::uint8_t> sfnt_table(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return {};
    std::vector<std::uint8_t> bytes(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length) != 0) return {};
    return bytes;
}

// Collects an outline's contours as segments in font units.
struct Collector {
    std::vector<OutlineSegment> segments;
    // The current pen position. FreeType's callbacks pass only where a piece goes to, while each
    // stored segment also needs its start.
    float x = 0, y = 0;
    // Stores no segment: FreeType closes each contour back to its start through the other
    // callbacks. Returning 0 lets the walk continue.
    static int move_to(const FT_Vector* to, void* user) {
        auto* c = static_cast<Collector*>(user);
        c->x = float(to->x);
        c->y = float(to->y);
        return 0;
    }
    static int line_to(const FT_Vector* to, void* user) {
        auto* c = static_cast<Collector*>(user);
        c->segments.push_back({OutlineSegment::Line, c->x, c->y, float(to->x), float(to->y), 0, 0, 0, 0});
        c->x = float(to->x);
        c->y = float(to->y);
        return 0;
    }
    // The end point's slot depends on the type: x1, y1 for a line, x2, y2 here after the control
    // point, and x3, y3 for a cubic.
    static int conic_to(const FT_Vector* ctrl, const FT_Vector* to, void* user) {
        auto* c = static_cast<Collector*>(user);
        c->segments.push_back({OutlineSegment::Quad, c->x, c->y, float(ctrl->x), float(ctrl->y), float(to->x),
                               float(to->y), 0, 0});
        c->x = float(to->x);
        c->y = float(to->y);
        return 0;
    }
    static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* c = static_cast<Collector*>(user);
        c->segments.push_back({OutlineSegment::Cubic, c->x, c->y, float(c1->x), float(c1->y), float(c2->x),
                               float(c2->y), float(to->x), float(to->y)});
        c->x = float(to->x);
        c->y = float(to->y);
        return 0;
    }
};

// Accepts platform 0 (Unicode) and the Windows platform's encodings 1 (the basic plane) and 10
// (full Unicode). Others, such as the Windows symbol map, use codes that aren't Unicode
// characters.
bool is_unicode_map(const FT_CharMap m) {
    return m->platform_id == 0 || (m->platform_id == 3 && (m->encoding_id == 1 || m->encoding_id == 10));
}

}  // namespace

ParsedFont::ParsedFont(std::span<const std::uint8_t> bytes, bool kern_from_gpos, const char* what) {
    FreeType ft;
    if (FT_Init_FreeType(&ft.lib) != 0) fatal(fmt::format("{}: cannot start the font parser", what));
    // FreeType reads the bytes in place rather than copying them, so they must stay valid until
    // the face closes at the end of this constructor.
    const FT_Error err = FT_New_Memory_Face(ft.lib, bytes.data(), FT_Long(bytes.size()), 0, &ft.face);
    if (err != 0) fatal(fmt::format("{}: {}", what, FT_Error_String(err) ? FT_Error_String(err) : "invalid font"));
    FT_Face face = ft.face;
    units_per_em_ = face->units_per_EM;

    // Vertical metrics: typographic ones only when the font asks for them.
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Bit 7 of fsSelection requests the typographic metrics and is defined from table version 4
    // on. FreeType uses version 0xFFFF to mark an absent OS/2 table.
    const bool use_typo = os2 && os2->version != 0xFFFF && os2->version >= 4 && (os2->fsSelection & (1 << 7));
    if (use_typo) {
        ascender_ = os2->sTypoAscender;
        descender_ = os2->sTypoDescender;
        line_gap_ = os2->sTypoLineGap;
    } else if (hhea) {
        ascender_ = hhea->Ascender;
        descender_ = hhea->Descender;
        line_gap_ = hhea->Line_Gap;
        // A zero ascender or descender in hhea counts as unset, so all three values are taken from
        // OS/2 together rather than mixed.
        if ((ascender_ == 0 || descender_ == 0) && os2 && os2->version != 0xFFFF) {
            ascender_ = os2->sTypoAscender;
            descender_ = os2->sTypoDescender;
            line_gap_ = os2->sTypoLineGap;
        }
    }

    // Unicode character maps in font order; the first that maps a character wins.
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        if (!is_unicode_map(face->charmaps[i]) || FT_Set_Charmap(face, face->charmaps[i]) != 0) continue;
        FT_UInt gid = 0;
        // The loop ends when gid becomes 0. emplace() leaves an existing entry alone, which is
        // what lets the earlier map win.
        for (FT_ULong c = FT_Get_First_Char(face, &gid); gid != 0; c = FT_Get_Next_Char(face, c, &gid))
            cmap_.emplace(char32_t(c), std::uint16_t(gid));
    }

    const auto count = std::size_t(face->num_glyphs);
    advances_.assign(count, 0);
    outlines_.resize(count);
    const FT_Outline_Funcs funcs{Collector::move_to, Collector::line_to, Collector::conic_to, Collector::cubic_to, 0,
                                 0};
    for (std::size_t g = 0; g < count; ++g) {
        FT_Fixed adv = 0;
        // With FT_LOAD_NO_SCALE the advance is in font units, not 16.16 fixed point. It is read
        // before the outline checks so that a blank glyph such as the space keeps its width.
        if (FT_Get_Advance(face, FT_UInt(g), FT_LOAD_NO_SCALE, &adv) == 0) advances_[g] = std::uint16_t(adv);
        if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_contours <= 0) continue;
        Collector c;
        if (FT_Outline_Decompose(&slot->outline, &funcs, &c) != 0) continue;
        FT_BBox box;
        // The control box also encloses off-curve points, so it can exceed the ink: a quadratic
        // from (0, 0) by (50, 100) to (100, 0) peaks at y 50 but gives a y_max of 100.
        FT_Outline_Get_CBox(&slot->outline, &box);
        outlines_[g] = GlyphOutline{std::move(c.segments), std::int32_t(box.xMin), std::int32_t(box.yMin),
                                    std::int32_t(box.xMax), std::int32_t(box.yMax)};
    }

    // A legacy kern table takes precedence, and GPOS is consulted only on request. Otherwise kern_
    // stays null and kerning() returns 0.
    const auto kern = sfnt_table(face, TTAG_kern);
    if (!kern.empty()) {
        kern_ = KernTable::from_kern(kern);
    } else if (kern_from_gpos) {
        kern_ = KernTable::from_gpos(sfnt_table(face, TTAG_GPOS), count);
    }
}

// Defined here because the header only declares KernTable, and unique_ptr needs the full type to
// delete it.
ParsedFont::~ParsedFont() = default;

// 0 is the missing-glyph index, so callers can test the result as a yes or no.
std::uint16_t ParsedFont::glyph_index(char32_t c) const {
    const auto it = cmap_.find(c);
    return it == cmap_.end() ? 0 : it->second;
}

std::uint16_t ParsedFont::advance(std::uint16_t glyph) const {
    return glyph < advances_.size() ? advances_[glyph] : 0;
}

std::int16_t ParsedFont::kerning(std::uint16_t left, std::uint16_t right) const {
    return kern_ ? kern_->get(left, right) : 0;
}

bool ParsedFont::has_kerning() const { return kern_ && !kern_->empty(); }

// The pointer refers to this font's own storage and lasts as long as the font does.
const GlyphOutline* ParsedFont::outline(std::uint16_t glyph) const {
    if (glyph >= outlines_.size() || !outlines_[glyph]) return nullptr;
    return &*outlines_[glyph];
}

const ParsedFont& annotation_font() {
    // The packaged Ubuntu Bold keeps its kerning in GPOS only; its pair
    // adjustments stand in for the legacy table.
    static const ParsedFont font(fonts::font_bytes(fonts::FontFile::UbuntuBold), true, "bundled annotation font");
    return font;
}

// Initialisation of a local static is thread-safe, so simultaneous first callers wait for one
// parse.
const ParsedFont& hebrew_font() {
    static const ParsedFont font(fonts::font_bytes(fonts::FontFile::NotoSansHebrew), false, "bundled Hebrew font");
    return font;
}

const ParsedFont& font_of(TextFont f) {
    switch (f) {
    case TextFont::Annotation: return annotation_font();
    case TextFont::Hebrew: return hebrew_font();
    }
    fatal("glyph font index out of range");
}

GlyphChoice choose_glyph(char32_t c) {
    if (const std::uint16_t g = annotation_font().glyph_index(c)) return {TextFont::Annotation, g};
    if (const std::uint16_t h = hebrew_font().glyph_index(c)) return {TextFont::Hebrew, h};
    return {TextFont::Annotation, 0};
}

}  // namespace kivo::editor::render
