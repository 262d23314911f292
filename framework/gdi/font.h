// GDI fonts made from a logical font description: the face found through
// fontconfig, glyphs rendered by FreeType in one bit per pixel as GDI draws
// them on a palette device, and cached so a line of text costs little.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct LOGFONTA {
    int32_t lfHeight = 0;      // > 0 cell height, < 0 character height, 0 the default
    int32_t lfWidth = 0;       // average character width; 0 keeps the face's aspect
    int32_t lfEscapement = 0;  // tenths of a degree, counter-clockwise
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;  // 0 and 400 regular, 700 bold
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    std::array<char, 32> lfFaceName{};  // Windows-1252, NUL-terminated unless all 32 are used

    std::string FaceName() const;
    friend bool operator==(const LOGFONTA&, const LOGFONTA&) = default;
};

inline constexpr uint8_t DEFAULT_CHARSET = 1;

// The installed font fontconfig picks for a face name, weight and slant.
struct ResolvedFace {
    std::string file;
    int index = 0;
    std::string family;
    bool bold = false;    // the face itself is bold
    bool italic = false;  // the face itself slants
};
// nullopt when fontconfig finds nothing usable.
std::optional<ResolvedFace> ResolveFace(std::string_view faceName, int weight, bool italic);

// A face that no usable installed font stands for: the face asked, the
// installed one that would, and the Debian package that provides it (empty
// for a face of no package we know).
struct MissingFace {
    std::string face, installed, package;
};
// The first of faces (regular, upright) that fontconfig finds nothing usable
// for, as where it finds no font at all.
std::optional<MissingFace> FirstMissingFace(std::initializer_list<std::string_view> faces);

// The character a Windows-1252 byte stands for; 0 for the five unassigned bytes.
char32_t Cp1252ToUnicode(uint8_t byte);

// One glyph in one bit per pixel, as bytes (1 ink, 0 none), placed relative to
// the pen on the baseline: device x = pen x + left, device y = pen y - top.
struct GlyphImage {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> ink;
    // Where the pen goes next, in 1/64 pixel, device axes (y downwards).
    int32_t advanceX = 0, advanceY = 0;
};

class GdiFont {
public:
    ~GdiFont();
    GdiFont(const GdiFont&) = delete;
    GdiFont& operator=(const GdiFont&) = delete;

    const LOGFONTA& Description() const { return description_; }
    const ResolvedFace& Face() const { return face_; }

    // Text metrics in pixels: the cell is ascent + descent high.
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int CellHeight() const { return ascent_ + descent_; }
    int PixelsPerEm() const { return ppem_; }
    // Below the baseline, positive downwards.
    int UnderlineOffset() const { return underlineOffset_; }
    int StrikeOutOffset() const { return strikeOutOffset_; }
    int LineThickness() const { return lineThickness_; }
    // Escapement in radians.
    double Angle() const { return angle_; }

    // The glyph of a Windows-1252 byte, rendered on first use.
    const GlyphImage& Glyph(uint8_t byte) const;
    // The advance of a whole text along the baseline, in pixels.
    int TextWidth(std::string_view text) const;

private:
    friend std::shared_ptr<const GdiFont> CreateFontIndirectA(const LOGFONTA& lf);
    struct Impl;
    GdiFont(const LOGFONTA& lf, ResolvedFace face, std::unique_ptr<Impl> impl);
    void Render(uint8_t byte, GlyphImage& out) const;

    LOGFONTA description_;
    ResolvedFace face_;
    std::unique_ptr<Impl> impl_;
    int ppem_ = 0, ascent_ = 0, descent_ = 0;
    int underlineOffset_ = 0, strikeOutOffset_ = 0, lineThickness_ = 1;
    double angle_ = 0;
    mutable std::array<std::unique_ptr<GlyphImage>, 256> glyphs_;
};

// A font for the description, shared by equal descriptions; nullptr when no
// face can be found or loaded (the canvas then uses its default font).
std::shared_ptr<const GdiFont> CreateFontIndirectA(const LOGFONTA& lf);

// The font a canvas draws with until it is given one: MS Sans Serif, 8 points.
const LOGFONTA& DefaultCanvasLogFont();
// nullptr only when not even that one can be had.
std::shared_ptr<const GdiFont> DefaultCanvasFont();

}  // namespace platform
