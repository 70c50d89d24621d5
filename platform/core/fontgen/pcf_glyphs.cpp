// Build-time converter: reads a gzip-compressed PCF bitmap font (the X11
// misc-fixed 8 x 13) and writes a C++ glyph table for codes 32..127, so the
// glyph shapes come from the installed font file rather than a typed table.
//
// usage: pcf_glyphs <font.pcf.gz> <out.h> <out.cpp>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int firstCode = 32;
constexpr int lastCode = 127;
constexpr int cellWidth = 8;  // one byte per glyph row

// Table types and format bits of the PCF container.
constexpr uint32_t pcfAccelerators = 1u << 1;
constexpr uint32_t pcfMetrics = 1u << 2;
constexpr uint32_t pcfBitmaps = 1u << 3;
constexpr uint32_t pcfBdfEncodings = 1u << 5;
constexpr uint32_t pcfBdfAccelerators = 1u << 8;
constexpr uint32_t pcfCompressedMetrics = 0x100;
constexpr uint32_t pcfByteMsbFirst = 1u << 2;
constexpr uint32_t pcfBitMsbFirst = 1u << 3;

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

std::vector<uint8_t> readGzip(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) {
        fail("cannot open " + path);
    }
    std::vector<uint8_t> out;
    uint8_t buf[16384];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) {
        out.insert(out.end(), buf, buf + n);
    }
    const bool bad = n < 0;
    gzclose(f);
    if (bad) {
        fail("cannot decompress " + path);
    }
    return out;
}

// Bounds-checked reads in the byte order of the table being read.
class Reader {
public:
    Reader(const std::vector<uint8_t>& data, size_t pos) : d(data), p(pos) {}
    void setMsbFirst(bool msb) { msbFirst = msb; }
    size_t pos() const { return p; }
    void seek(size_t pos) { p = pos; }

    uint8_t u8() {
        need(1);
        return d[p++];
    }
    uint16_t u16() {
        need(2);
        const uint16_t a = d[p], b = d[p + 1];
        p += 2;
        return msbFirst ? static_cast<uint16_t>(a << 8 | b) : static_cast<uint16_t>(b << 8 | a);
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t byte = d[p + static_cast<size_t>(i)];
            v |= msbFirst ? byte << (8 * (3 - i)) : byte << (8 * i);
        }
        p += 4;
        return v;
    }
    // The format word of every table is little-endian.
    uint32_t formatWord() {
        const bool keep = msbFirst;
        msbFirst = false;
        const uint32_t v = u32();
        msbFirst = keep;
        return v;
    }

private:
    void need(size_t n) const {
        if (p + n > d.size()) {
            fail("font file truncated");
        }
    }
    const std::vector<uint8_t>& d;
    size_t p;
    bool msbFirst = false;
};

struct Table {
    uint32_t type, format, size, offset;
};

struct Metric {
    int left, right, width, ascent, descent;
};

struct Font {
    int ascent = 0, descent = 0;
    std::vector<Metric> metrics;
    std::vector<uint32_t> bitmapOffsets;
    size_t bitmapBase = 0;
    uint32_t bitmapFormat = 0;
    int minByte2 = 0, maxByte2 = 0, minByte1 = 0, maxByte1 = 0;
    std::vector<uint16_t> encoding;
};

const Table& findTable(const std::vector<Table>& tables, uint32_t type) {
    for (const Table& t : tables) {
        if (t.type == type) {
            return t;
        }
    }
    fail("font has no table of type " + std::to_string(type));
}

bool hasTable(const std::vector<Table>& tables, uint32_t type) {
    for (const Table& t : tables) {
        if (t.type == type) {
            return true;
        }
    }
    return false;
}

Metric readMetric(Reader& r, bool compressed) {
    Metric m{};
    if (compressed) {
        m.left = r.u8() - 0x80;
        m.right = r.u8() - 0x80;
        m.width = r.u8() - 0x80;
        m.ascent = r.u8() - 0x80;
        m.descent = r.u8() - 0x80;
    } else {
        m.left = r.i16();
        m.right = r.i16();
        m.width = r.i16();
        m.ascent = r.i16();
        m.descent = r.i16();
        r.u16();  // attributes
    }
    return m;
}

Font parse(const std::vector<uint8_t>& data) {
    Reader r(data, 0);
    if (r.u32() != 0x70636601u) {  // "\1fcp"
        fail("not a PCF font");
    }
    const uint32_t count = r.u32();
    std::vector<Table> tables;
    for (uint32_t i = 0; i < count; ++i) {
        Table t{};
        t.type = r.u32();
        t.format = r.u32();
        t.size = r.u32();
        t.offset = r.u32();
        tables.push_back(t);
    }

    Font font;

    // Font ascent and descent: the BDF accelerators when present, else the plain ones.
    {
        const Table& t = findTable(tables, hasTable(tables, pcfBdfAccelerators) ? pcfBdfAccelerators : pcfAccelerators);
        r.seek(t.offset);
        const uint32_t format = r.formatWord();
        r.setMsbFirst((format & pcfByteMsbFirst) != 0);
        for (int i = 0; i < 8; ++i) {
            r.u8();  // flags and padding
        }
        font.ascent = static_cast<int32_t>(r.u32());
        font.descent = static_cast<int32_t>(r.u32());
    }

    {
        const Table& t = findTable(tables, pcfMetrics);
        r.seek(t.offset);
        const uint32_t format = r.formatWord();
        r.setMsbFirst((format & pcfByteMsbFirst) != 0);
        const bool compressed = (format & pcfCompressedMetrics) != 0;
        const uint32_t n = compressed ? r.u16() : r.u32();
        for (uint32_t i = 0; i < n; ++i) {
            font.metrics.push_back(readMetric(r, compressed));
        }
    }

    {
        const Table& t = findTable(tables, pcfBitmaps);
        r.seek(t.offset);
        font.bitmapFormat = r.formatWord();
        r.setMsbFirst((font.bitmapFormat & pcfByteMsbFirst) != 0);
        const uint32_t n = r.u32();
        if (n != font.metrics.size()) {
            fail("bitmap and metric counts differ");
        }
        for (uint32_t i = 0; i < n; ++i) {
            font.bitmapOffsets.push_back(r.u32());
        }
        for (int i = 0; i < 4; ++i) {
            r.u32();  // bitmap sizes for each padding
        }
        font.bitmapBase = r.pos();
    }

    {
        const Table& t = findTable(tables, pcfBdfEncodings);
        r.seek(t.offset);
        const uint32_t format = r.formatWord();
        r.setMsbFirst((format & pcfByteMsbFirst) != 0);
        font.minByte2 = r.i16();
        font.maxByte2 = r.i16();
        font.minByte1 = r.i16();
        font.maxByte1 = r.i16();
        r.i16();  // default char
        const int n = (font.maxByte2 - font.minByte2 + 1) * (font.maxByte1 - font.minByte1 + 1);
        for (int i = 0; i < n; ++i) {
            font.encoding.push_back(r.u16());
        }
    }
    return font;
}

// Glyph index of a code below 256, or -1 when the font has none.
int glyphIndex(const Font& font, int code) {
    if (font.minByte1 > 0 || code < font.minByte2 || code > font.maxByte2) {
        return -1;
    }
    const size_t slot = static_cast<size_t>(code - font.minByte2);
    if (slot >= font.encoding.size()) {
        fail("encoding table too short");
    }
    const uint16_t g = font.encoding[slot];
    if (g == 0xffff) {
        return -1;
    }
    if (g >= font.metrics.size()) {
        fail("glyph index " + std::to_string(g) + " beyond the font's " + std::to_string(font.metrics.size()));
    }
    return g;
}

// One glyph as rows of the font box (ascent + descent rows), bit 7 leftmost.
std::vector<uint8_t> renderGlyph(const std::vector<uint8_t>& data, const Font& font, int code) {
    const int boxHeight = font.ascent + font.descent;
    std::vector<uint8_t> rows(static_cast<size_t>(boxHeight), 0);
    const int g = glyphIndex(font, code);
    if (g < 0) {
        return rows;  // no glyph: an empty cell
    }
    const Metric& m = font.metrics[static_cast<size_t>(g)];
    const int w = m.right - m.left;
    const int h = m.ascent + m.descent;
    if (w <= 0 || h <= 0) {
        return rows;
    }
    if (m.left < 0 || m.right > cellWidth || m.ascent > font.ascent || m.descent > font.descent) {
        fail("glyph " + std::to_string(code) + " leaves the 8-pixel font box");
    }
    const uint32_t fmt = font.bitmapFormat;
    const size_t pad = size_t{1} << (fmt & 3);
    const size_t unit = size_t{1} << ((fmt >> 4) & 3);
    const bool byteMsb = (fmt & pcfByteMsbFirst) != 0;
    const bool bitMsb = (fmt & pcfBitMsbFirst) != 0;
    const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
    const size_t stride = (rowBytes + pad - 1) / pad * pad;
    const size_t base = font.bitmapBase + font.bitmapOffsets[static_cast<size_t>(g)];
    if (base + stride * static_cast<size_t>(h) > data.size()) {
        fail("glyph bitmap outside the file");
    }
    for (int y = 0; y < h; ++y) {
        const size_t row = base + stride * static_cast<size_t>(y);
        for (int x = 0; x < w; ++x) {
            size_t byteIndex = static_cast<size_t>(x) / 8;
            // Within a scan unit the bytes are stored in byte order; when that
            // differs from the bit order, the pixel's byte is swapped in the unit.
            if (unit > 1 && byteMsb != bitMsb) {
                const size_t u = byteIndex / unit * unit;
                byteIndex = u + (unit - 1 - (byteIndex - u));
            }
            const uint8_t byte = data[row + byteIndex];
            const int bit = bitMsb ? 7 - x % 8 : x % 8;
            if ((byte >> bit) & 1) {
                const int boxRow = font.ascent - m.ascent + y;
                rows[static_cast<size_t>(boxRow)] |= static_cast<uint8_t>(0x80 >> (m.left + x));
            }
        }
    }
    return rows;
}

void writeFiles(const std::string& fontPath, const std::string& hPath, const std::string& cppPath,
                const std::vector<uint8_t>& data, const Font& font) {
    const int boxHeight = font.ascent + font.descent;
    std::ofstream h(hPath);
    h << "#pragma once\n\n"
      << "// Generated at build time from " << fontPath << "; do not edit.\n\n"
      << "namespace ofBitmapFontGlyphs {\n\n"
      << "constexpr int firstCode = " << firstCode << ";\n"
      << "constexpr int lastCode = " << lastCode << ";\n"
      << "constexpr int width = " << cellWidth << ";   // pixels per glyph row\n"
      << "constexpr int ascent = " << font.ascent << ";  // rows above the baseline\n"
      << "constexpr int descent = " << font.descent << ";  // rows below the baseline\n"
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
        const std::vector<uint8_t> rows = renderGlyph(data, font, code);
        c << "    {";
        for (int y = 0; y < boxHeight; ++y) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", rows[static_cast<size_t>(y)]);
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
        std::fprintf(stderr, "usage: %s <font.pcf.gz> <out.h> <out.cpp>\n", argv[0]);
        return 2;
    }
    try {
        const std::vector<uint8_t> data = readGzip(argv[1]);
        const Font font = parse(data);
        writeFiles(argv[1], argv[2], argv[3], data, font);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pcf_glyphs: %s\n", e.what());
        return 1;
    }
    return 0;
}
