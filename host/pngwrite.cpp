/*
 * Encodes RGBA pixels as a PNG through libpng and turns each failure into false plus a reason. The
 * path overload opens and closes the file and hands the stream to the other overload, which
 * rejects empty images and calls writeRows. A libpng error travels from onPngError through the
 * shared PngTarget back to writeRows, whose message the callers pass on.
 */
#include "pngwrite.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace kzhost {

namespace {

// libpng reports errors by longjmp, so everything between setjmp and the end
// of writing is plain C data: nothing there needs a destructor run.
struct PngTarget {
    std::FILE* file;
    char message[200];
};

void onPngError(png_structp png, png_const_charp msg) {
    auto* target = static_cast<PngTarget*>(png_get_error_ptr(png));
    // Copied before the jump, cut to 199 characters, so the text outlives the libpng frames that
    // raised it.
    std::snprintf(target->message, sizeof target->message, "%s", msg);
    // libpng requires that an error handler not return; this lands at the setjmp in writeRows.
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

bool writeRows(PngTarget* target, int width, int height, const uint8_t* rgba) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, target, onPngError, onPngWarning);
    if (png == nullptr) {
        std::snprintf(target->message, sizeof target->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // A null info skips setjmp. Neither pointer is assigned after setjmp, so both are still valid
    // to destroy after a jump.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, target->file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Widened before multiplying, so large images don't overflow int; at width 640, row 2
        // starts at byte 5120.
        png_write_row(png, rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(std::FILE* file, int width, int height, const uint8_t* rgba, std::string* error) {
    if (width < 1 || height < 1 || rgba == nullptr) {
        if (error != nullptr) {
            *error = "empty image";
        }
        return false;
    }
    PngTarget target{file, {}};
    const bool ok = writeRows(&target, width, height, rgba);
    if (!ok && error != nullptr) {
        *error = target.message;
    }
    return ok;
}

bool writePng(const std::string& path, int width, int height, const uint8_t* rgba, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        if (error != nullptr) {
            *error = "cannot open " + path + " for writing: " + std::strerror(errno);
        }
        return false;
    }
    std::string why;
    bool ok = writePng(file, width, height, rgba, &why);
    // Closing flushes buffered bytes, so a full disk may show only here; an earlier reason is
    // kept.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        why = std::string("cannot finish writing: ") + std::strerror(errno);
    }
    if (!ok && error != nullptr) {
        *error = path + ": " + why;
    }
    return ok;
}

}  // namespace kzhost
