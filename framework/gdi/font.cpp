/*
 * Turns a logical font description into a scaled face and then into one-bit glyph images.
 * CreateFontIndirectA asks ResolveFace for a font file, opens it through OpenFace, works out pixel
 * sizes and metrics, and keeps the finished font for equal descriptions. Glyphs are rendered when
 * first asked for and stay in the font. Fonts of different sizes can share one FT_Face, so each
 * has its own FT_Size, which must be activated before the face is scaled or a glyph loaded. The
 * process-wide caches take no lock, so calls that reach them have to be serialised.
 */
#include "framework/gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Windows-1252 in 0x80-0x9F; the rest of the code page is Latin-1.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The faces of the game's font table, the installed look-alikes that stand
// in for them (metric-compatible where one exists) and the Debian packages
// that provide those.
struct Substitute {
    // Has to be written in lower case, because it is compared with names that went through
    // Lower().
    const char* windows;
    const char* installed;
    const char* package;
};
constexpr Substitute kSubstitutes[] = {
    {"courier new", "Liberation Mono", "fonts-liberation"},
    {"arial", "Liberation Sans", "fonts-liberation"},
    {"times new roman", "Liberation Serif", "fonts-liberation"},
    {"ms sans serif", "Liberation Sans", "fonts-liberation"},
    {"system", "DejaVu Sans", "fonts-dejavu-core"},
    {"lucida console", "DejaVu Sans Mono", "fonts-dejavu-core"},
    {"symbol", "DejaVu Sans", "fonts-dejavu-core"},
};

// Folds ASCII letters only, whatever the locale, so Windows-1252 bytes from 0x80 up pass through
// unchanged.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Fontconfig takes family names in UTF-8. Unassigned bytes are dropped, and three bytes are enough
// because the largest code in the table is 0x2122. Byte 0x80 maps to 0x20AC and comes out as E2 82
// AC.
std::string Cp1252ToUtf8(std::string_view s) {
    std::string out;
    for (char ch : s) {
        const char32_t u = Cp1252ToUnicode(static_cast<uint8_t>(ch));
        if (u == 0) continue;
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Initialised on the first call; a failure is kept as null, which OpenFace checks before it opens
// anything.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return library;
}

// Faces stay open for the life of the process: there are a handful of them.
FT_Face OpenFace(const std::string& file, int index) {
    static std::map<std::pair<std::string, int>, FT_Face> faces;
    // The index is part of the key because one font file can hold several faces.
    const auto key = std::make_pair(file, index);
    if (auto it = faces.find(key); it != faces.end()) return it->second;
    FT_Face face = nullptr;
    if (!Library() || FT_New_Face(Library(), file.c_str(), index, &face) != 0) face = nullptr;
    // Bitmap-only faces are refused, since the callers need outlines that can be set to any size,
    // slanted and rotated.
    if (face && !FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        face = nullptr;
    }
    // Failures are stored as null too, so a file that could not be opened is not tried again.
    faces[key] = face;
    return face;
}

// Rounds to nearest with halves away from zero, so 5 / 2 gives 3 and -5 / 2 gives -3. The divisor
// must not be zero.
int RoundDiv(int64_t a, int64_t b) {
    return static_cast<int>(std::llround(static_cast<double>(a) / static_cast<double>(b)));
}

}  // namespace

std::string LOGFONTA::FaceName() const {
    // When all 32 characters are used there is no NUL, and the search then ends at the end of the
    // array.
    const auto end = std::find(lfFaceName.begin(), lfFaceName.end(), '\0');
    return std::string(lfFaceName.begin(), end);
}

char32_t Cp1252ToUnicode(uint8_t byte) {
    if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
    return byte;
}

std::optional<ResolvedFace> ResolveFace(std::string_view faceName, int weight, bool italic) {
    static std::map<std::tuple<std::string, bool, bool>, std::optional<ResolvedFace>> cache;
    // The request is reduced to bold or regular before the lookup, so weights 400 and 500 share
    // one cache entry.
    const bool bold = weight >= 550;
    const std::string lower = Lower(faceName);
    const auto key = std::make_tuple(lower, bold, italic);
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    std::string family = Cp1252ToUtf8(faceName);
    // A name outside the table keeps its own family, and fontconfig looks for that or its nearest
    // match.
    for (const Substitute& s : kSubstitutes)
        if (lower == s.windows) family = s.installed;

    std::optional<ResolvedFace> found;
    if (FcInit()) {
        FcPattern* pattern = FcPatternCreate();
        if (!family.empty())
            FcPatternAddString(pattern, FC_FAMILY,
                               reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Fontconfig needs both substitution steps, in this order, before FcFontMatch: first the
        // configured rules, then defaults for what is still unset.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            ResolvedFace face;
            // The string belongs to the match pattern, so it is copied before that pattern is
            // destroyed below.
            face.file = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(match, FC_INDEX, 0, &face.index);
            FcChar8* matchedFamily = nullptr;
            if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch)
                face.family = reinterpret_cast<const char*>(matchedFamily);
            // Fontconfig returns the closest font, which may lack the weight or slant asked for.
            // Recording what was really found lets CreateFontIndirectA add the missing boldness or
            // slant itself.
            int matchedWeight = FC_WEIGHT_REGULAR, matchedSlant = FC_SLANT_ROMAN;
            FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
            FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant);
            face.bold = matchedWeight >= FC_WEIGHT_DEMIBOLD;
            face.italic = matchedSlant != FC_SLANT_ROMAN;
            // A match counts only if FreeType can open it as a scalable face; the opened face then
            // waits in the cache of OpenFace.
            if (OpenFace(face.file, face.index)) found = face;
        }
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    // An empty result is remembered as well, so a font installed later is not noticed by this
    // process.
    cache[key] = found;
    return found;
}

std::optional<MissingFace> FirstMissingFace(std::initializer_list<std::string_view> faces) {
    for (const std::string_view face : faces) {
        if (ResolveFace(face, 400, false)) continue;
        // Without a table row, the face itself is named as the installed one and the package stays
        // empty.
        MissingFace missing{std::string(face), std::string(face), ""};
        for (const Substitute& s : kSubstitutes)
            if (Lower(face) == s.windows) missing = {std::string(face), s.installed, s.package};
        return missing;
    }
    return std::nullopt;
}

// The face is borrowed from the cache in OpenFace and can serve several fonts, so only the size is
// released here.
struct GdiFont::Impl {
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    FT_Matrix matrix{};
    bool emboldenGlyphs = false;
    ~Impl() {
        if (size) FT_Done_Size(size);
    }
};

GdiFont::GdiFont(const LOGFONTA& lf, ResolvedFace face, std::unique_ptr<Impl> impl)
    : description_(lf), face_(std::move(face)), impl_(std::move(impl)) {}

GdiFont::~GdiFont() = default;

std::shared_ptr<const GdiFont> CreateFontIndirectA(const LOGFONTA& lf) {
    // These references keep each font alive until the process ends. The comparison covers all 32
    // name bytes, so descriptions that differ only after the NUL produce separate fonts.
    static std::vector<std::shared_ptr<const GdiFont>> made;
    for (const auto& f : made)
        if (f->Description() == lf) return f;

    const int weight = lf.lfWeight == 0 ? 400 : lf.lfWeight;
    std::optional<ResolvedFace> resolved = ResolveFace(lf.FaceName(), weight, lf.lfItalic != 0);
    if (!resolved) return nullptr;
    FT_Face face = OpenFace(resolved->file, resolved->index);
    if (!face) return nullptr;

    auto impl = std::make_unique<GdiFont::Impl>();
    impl->face = face;
    if (FT_New_Size(face, &impl->size) != 0) return nullptr;
    // FT_Set_Pixel_Sizes changes the active size of the face, so without this step it would
    // rescale another font that shares the face.
    FT_Activate_Size(impl->size);

    // The face's cell: Windows measures it with the OS/2 table's ascent and
    // descent, which is what a positive height asks for.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const int upem = face->units_per_EM ? face->units_per_EM : 2048;
    // The fallback when the OS/2 table has no usable values. FreeType gives the descender as
    // negative below the baseline, hence the sign change.
    int winAscent = face->ascender, winDescent = -face->descender;
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    const int cellUnits = std::max(winAscent + winDescent, 1);
    // Height 0 asks for GDI's default size, a 16-pixel cell.
    const int height = lf.lfHeight == 0 ? 16 : lf.lfHeight;
    // A positive height is the whole cell and is converted to an em size: 16 pixels with 2048
    // units per em and a 2288-unit cell give 32768 / 2288, rounded to 14. A negative height is the
    // em size already, so -11 gives 11.
    int ppem = height > 0 ? RoundDiv(static_cast<int64_t>(height) * upem, cellUnits) : -height;
    ppem = std::clamp(ppem, 1, 2048);
    int xppem = ppem;
    // A requested width changes only the horizontal scale: 8 pixels with an average of 1000 units
    // and 2048 per em give 16.
    if (lf.lfWidth > 0 && os2 && os2->xAvgCharWidth > 0)
        xppem = std::clamp(RoundDiv(static_cast<int64_t>(lf.lfWidth) * upem, os2->xAvgCharWidth), 1,
                           4096);
    if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(xppem), static_cast<FT_UInt>(ppem)) != 0)
        return nullptr;

    std::shared_ptr<GdiFont> font(new GdiFont(lf, *resolved, std::move(impl)));
    font->ppem_ = ppem;
    // Both parts are rounded separately. With 1854 and 434 units at 14 pixels per em of 2048 units
    // they become 13 and 3, a cell of 16.
    font->ascent_ = RoundDiv(static_cast<int64_t>(winAscent) * ppem, upem);
    font->descent_ = RoundDiv(static_cast<int64_t>(winDescent) * ppem, upem);
    // The face counts its underline position upwards, so it is negated; the minimum of 1 keeps the
    // line below the baseline.
    font->underlineOffset_ =
        std::max(1, RoundDiv(-static_cast<int64_t>(face->underline_position) * ppem, upem));
    font->lineThickness_ =
        std::max(1, RoundDiv(static_cast<int64_t>(face->underline_thickness) * ppem, upem));
    // Negative because the offset counts downwards while the line lies above the baseline. Without
    // a usable table value it sits a third of the ascent up.
    font->strikeOutOffset_ =
        -(os2 && os2->version != 0xFFFF && os2->yStrikeoutPosition > 0
              ? RoundDiv(static_cast<int64_t>(os2->yStrikeoutPosition) * ppem, upem)
              : font->ascent_ / 3);
    font->angle_ = lf.lfEscapement / 10.0 * kPi / 180.0;
    font->impl_->emboldenGlyphs = weight >= 550 && !resolved->bold;

    // Rotation by the escapement, after a slant when the face has no italic.
    const double c = std::cos(font->angle_), s = std::sin(font->angle_);
    // A shear of 0.2 moves a point to the right by a fifth of its height above the baseline.
    const double shear = (lf.lfItalic && !resolved->italic) ? 0.2 : 0.0;
    auto fixed = [](double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); };
    // The product of rotation and shear in 16.16 fixed point, with y upwards as in FreeType
    // outlines. With no slant or escapement it is the identity.
    font->impl_->matrix = {fixed(c), fixed(c * shear - s), fixed(s), fixed(s * shear + c)};

    made.push_back(font);
    return font;
}

void GdiFont::Render(uint8_t byte, GlyphImage& out) const {
    FT_Face face = impl_->face;
    const char32_t code = Cp1252ToUnicode(byte);
    // An unassigned byte uses glyph 0, the face's own glyph for missing characters.
    const FT_UInt index = code ? FT_Get_Char_Index(face, code) : 0;
    FT_Activate_Size(impl_->size);
    FT_Matrix matrix = impl_->matrix;
    FT_Vector delta{0, 0};
    FT_Set_Transform(face, &matrix, &delta);
    const bool loaded = FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) == 0;
    // The transform belongs to the shared face, so it is cleared at once, even after a failed
    // load, and cannot leak into other uses.
    FT_Set_Transform(face, nullptr, nullptr);
    // The image keeps its defaults here: no ink and no advance.
    if (!loaded) return;
    FT_GlyphSlot slot = face->glyph;
    // Must come before the advances are read and the bitmap is rendered, because emboldening
    // changes both.
    if (impl_->emboldenGlyphs) FT_GlyphSlot_Embolden(slot);
    out.advanceX = static_cast<int32_t>(slot->advance.x);
    out.advanceY = static_cast<int32_t>(-slot->advance.y);
    // If rendering fails the advance is already set, so the glyph takes up its space without ink.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.ink.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < out.width; ++x) {
            // Mono bitmaps hold eight pixels per byte, leftmost in the highest bit: x = 10 is bit
            // 5 of byte 1.
            const bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x / 8] >> (7 - x % 8)) & 1
                                                                 : row[x] >= 128;
            out.ink[static_cast<size_t>(y * out.width + x)] = ink ? 1 : 0;
        }
    }
}

// A failed render is cached as an empty image too. The images are held by pointer, so a returned
// reference stays valid as long as the font.
const GlyphImage& GdiFont::Glyph(uint8_t byte) const {
    std::unique_ptr<GlyphImage>& g = glyphs_[byte];
    if (!g) {
        g = std::make_unique<GlyphImage>();
        Render(byte, *g);
    }
    return *g;
}

int GdiFont::TextWidth(std::string_view text) const {
    // Along the baseline: the length of the summed advance vector.
    double x = 0, y = 0;
    for (char ch : text) {
        const GlyphImage& g = Glyph(static_cast<uint8_t>(ch));
        x += g.advanceX;
        y += g.advanceY;
    }
    // Rounding happens once for the whole text, so fractions do not add up per glyph. Text turned
    // by 90 degrees with a summed advance of (0, -640) is 10 pixels long.
    return static_cast<int>(std::lround(std::hypot(x, y) / 64.0));
}

const LOGFONTA& DefaultCanvasLogFont() {
    static const LOGFONTA lf = [] {
        LOGFONTA f;
        f.lfHeight = -11;
        f.lfWeight = 400;
        f.lfCharSet = DEFAULT_CHARSET;
        const char name[] = "MS Sans Serif";
        std::memcpy(f.lfFaceName.data(), name, sizeof name);
        return f;
    }();
    return lf;
}

std::shared_ptr<const GdiFont> DefaultCanvasFont() {
    static const std::shared_ptr<const GdiFont> font = CreateFontIndirectA(DefaultCanvasLogFont());
    return font;
}

}  // namespace platform
