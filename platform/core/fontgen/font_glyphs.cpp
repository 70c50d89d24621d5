// Build-time converter: reads a bitmap font through FreeType (the X11
// misc-fixed 8 x 13, gzip'd PCF, which FreeType opens as it is) and writes a
// C++ glyph table for codes 32..127, so the glyph shapes come from the
// installed font file rather than a typed table.
//
// usage: font_glyphs <font> <out.h> <out.cpp>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int firstCode = 32;
constexpr int lastCode = 127;
constexpr int cellWidth = 8;  // one byte per glyph row

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

void check(FT_Error error, const std::string& what) {
    if (error != 0) {
        const char* text = FT_Error_String(error);
        fail(what + ": " + (text != nullptr ? text : "FreeType error " + std::to_string(error)));
    }
}

// The library and the face, released in reverse order on every path.
struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit Face(const std::string& path) {
        check(FT_Init_FreeType(&library), "cannot start FreeType");
        check(FT_New_Face(library, path.c_str(), 0, &face), "cannot open " + path);
    }
    ~Face() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
};

// One glyph as rows of the font box (ascent + descent rows), bit 7 leftmost.
std::vector<unsigned char> renderGlyph(FT_Face face, int ascent, int descent, int code) {
    std::vector<unsigned char> rows(static_cast<size_t>(ascent + descent), 0);
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    if (index == 0) {
        return rows;  // no glyph: an empty cell (index 0 is the font's default glyph)
    }
    check(FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), "cannot load glyph " + std::to_string(code));
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& b = g->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_MONO) {
        fail("glyph " + std::to_string(code) + " is not a monochrome bitmap");
    }
    const int w = static_cast<int>(b.width);
    const int h = static_cast<int>(b.rows);
    if (w == 0 || h == 0) {
        return rows;
    }
    const int left = g->bitmap_left;
    const int top = g->bitmap_top;  // rows above the baseline
    if (left < 0 || left + w > cellWidth || top > ascent || h - top > descent) {
        fail("glyph " + std::to_string(code) + " leaves the 8-pixel font box");
    }
    for (int y = 0; y < h; ++y) {
        const unsigned char* line = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
        for (int x = 0; x < w; ++x) {
            if (line[x / 8] & (0x80 >> (x % 8))) {
                rows[static_cast<size_t>(ascent - top + y)] |= static_cast<unsigned char>(0x80 >> (left + x));
            }
        }
    }
    return rows;
}

void writeFiles(const std::string& fontPath, const std::string& hPath, const std::string& cppPath, FT_Face face) {
    if (face->num_fixed_sizes < 1) {
        fail(fontPath + " is not a bitmap font");
    }
    check(FT_Select_Size(face, 0), "cannot select the bitmap strike");
    const int ascent = static_cast<int>(face->size->metrics.ascender / 64);
    const int descent = static_cast<int>(-face->size->metrics.descender / 64);

    std::ofstream h(hPath);
    h << "#pragma once\n\n"
      << "// Generated at build time from " << fontPath << "; do not edit.\n\n"
      << "namespace ofBitmapFontGlyphs {\n\n"
      << "constexpr int firstCode = " << firstCode << ";\n"
      << "constexpr int lastCode = " << lastCode << ";\n"
      << "constexpr int width = " << cellWidth << ";   // pixels per glyph row\n"
      << "constexpr int ascent = " << ascent << ";  // rows above the baseline\n"
      << "constexpr int descent = " << descent << ";  // rows below the baseline\n"
      << "constexpr int height = ascent + descent;\n\n"
      << "// rows[c - firstCode][r]: row r of the font box for code c, top row first;\n"
      << "// bit 7 is the leftmost pixel. Codes the font lacks are empty.\n"
      << "extern const unsigned char rows[lastCode - firstCode + 1][height];\n\n"
      << "}  // namespace ofBitmapFontGlyphs\n";
    if (!h) {
        fail("cannot write " + hPath);
    }

    std::ofstream c(cppPath);
    c << "// Generated at build time from " << fontPath << "; do not edit.\n\n"
      << "#include \"ofBitmapFontGlyphs.h\"\n\n"
      << "namespace ofBitmapFontGlyphs {\n\n"
      << "const unsigned char rows[lastCode - firstCode + 1][height] = {\n";
    for (int code = firstCode; code <= lastCode; ++code) {
        const std::vector<unsigned char> rows = renderGlyph(face, ascent, descent, code);
        c << "    {";
        for (size_t y = 0; y < rows.size(); ++y) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", rows[y]);
            c << (y ? ", " : "") << hex;
        }
        c << "},  // " << code << "\n";
    }
    c << "};\n\n}  // namespace ofBitmapFontGlyphs\n";
    if (!c) {
        fail("cannot write " + cppPath);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <font> <out.h> <out.cpp>\n", argv[0]);
        return 2;
    }
    try {
        const Face face(argv[1]);
        writeFiles(argv[1], argv[2], argv[3], face.face);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "font_glyphs: %s\n", e.what());
        return 1;
    }
    return 0;
}
