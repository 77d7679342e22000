/*
 * Reads and writes PNG files through libpng and turns each failure into a false return with a
 * short message. Read checks the signature, has DecodeRgba bring the file's pixels to four
 * channels of 8 or 16 bits, and widens them to 16-bit samples. Write and WriteGrey share
 * WriteSamples, which lays out the rows and passes them to EncodeRows. Because libpng leaves its
 * calls by longjmp, the file, the buffers and the message belong to the callers of DecodeRgba and
 * EncodeRows, whose frames outlast the jump.
 */
#include "PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The largest side read; the host's textures and buffers stay within memory.
const png_uint_32 kMaxSide = 8192;

// Lets the file be closed on every early return without a call at each one.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng reports errors by longjmp out of its calls; the message is kept here first.
struct ErrorState {
    // Empty means that libpng has reported nothing; the setjmp branches then take the failure for
    // a lack of memory.
    char message[256] = "";
};

// libpng requires that an error handler does not return. The text is copied first, cut to fit the
// 256 bytes, and the jump then lands in the setjmp branch of DecodeRgba or EncodeRows.
void OnError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "damaged or unsupported PNG (%s)",
                  message ? message : "libpng error");
    png_longjmp(png, 1);
}

// An empty handler keeps libpng from printing its warnings to standard error, which is its
// default.
void OnWarning(png_structp, png_const_charp) {}

// The libpng part of reading, in a function whose frame holds only plain data, so that a
// longjmp out of libpng skips no destructor. rows points into pixels, owned by the caller.
bool DecodeRgba(FILE* file, ErrorState& state, std::vector<png_bytep>& rows, std::vector<png_byte>& pixels,
                png_uint_32& width, png_uint_32& height, int& bitDepth) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (!png) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Two ways lead into this branch: no info struct, or a later libpng error that makes setjmp
    // return a second time with a nonzero value. png and info are not assigned between setjmp and
    // a jump, so both still hold defined values here.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (!state.message[0]) std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_init_io(png, file);
    // Read has already taken the 8 signature bytes from the file; without this call libpng would
    // look for them again at the ninth byte.
    png_set_sig_bytes(png, 8);
    // Any size a valid PNG may have is read from the header, so that a large image is
    // reported as too large rather than as damaged; it is refused before any row memory
    // is taken.
    png_set_user_limits(png, 0x7fffffffu, 0x7fffffffu);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    if (width > kMaxSide || height > kMaxSide) {
        std::snprintf(state.message, sizeof state.message, "too large: %ux%u, the limit is %ux%u",
                      static_cast<unsigned>(width), static_cast<unsigned>(height),
                      static_cast<unsigned>(kMaxSide), static_cast<unsigned>(kMaxSide));
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // This is the depth stored in the file, before the conversions below. It goes back to Read,
    // which uses it to tell bytes from 16-bit words.
    bitDepth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);

    // The requests from here on bring each colour type to four channels of at least 8 bits. A
    // 1-bit grey pixel of value 1, for example, becomes 255, then three equal colour channels,
    // then gets an alpha of 255.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    const bool sixteen = bitDepth == 16;
    // Alpha is added only when neither the colour type nor a tRNS chunk supplies one. The opaque
    // value depends on the depth, since 0xFF in a 16-bit channel would be almost transparent.
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, sixteen ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    if (sixteen) png_set_swap(png); // host byte order (little-endian)
    png_set_interlace_handling(png);
    // Applies the requests to info, so that png_get_rowbytes describes the converted row and not
    // the one in the file.
    png_read_update_info(png, info);

    const size_t rowBytes = png_get_rowbytes(png, info);
    // Four channels take 4 bytes a pixel, or 8 at 16 bits, so a row of 1920 pixels has 7680 or
    // 15360 bytes. Read copies the pixels on the strength of this check.
    if (rowBytes != static_cast<size_t>(width) * (sixteen ? 8 : 4)) {
        std::snprintf(state.message, sizeof state.message, "unexpected pixel layout");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Caught here because an exception leaving the function would skip png_destroy_read_struct. At
    // the size limit, 8192 x 8192 pixels of 8 bytes take 512 MiB.
    try {
        pixels.resize(rowBytes * height);
        rows.resize(height);
    } catch (const std::bad_alloc&) {
        std::snprintf(state.message, sizeof state.message, "image too large for memory");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // The row pointers are taken after the resize, which may move the storage.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    // Reads on to the end chunk, so that a file cut off after its pixels still counts as damaged.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Writes rows of samples (8-bit: bytes; 16-bit: host-order words) as a PNG.
bool EncodeRows(FILE* file, ErrorState& state, png_uint_32 width, png_uint_32 height, int colourType,
                int bitDepth, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (!png) {
        std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Works as in DecodeRgba: a libpng error anywhere below comes back to this branch.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!state.message[0]) std::snprintf(state.message, sizeof state.message, "out of memory");
        return false;
    }
    png_init_io(png, file);
    // Fast compression: the demo writes full-HD frames and should not wait on zlib.
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG keeps 16-bit samples with the high byte first. The swap is requested after the header is
    // written and works on libpng's own copy of each row.
    if (bitDepth == 16) png_set_swap(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// samples holds width * height * channels values, row after row without gaps. Four channels make
// an RGBA file, any other number a grey one. The arguments are checked and the rows built before
// the file is opened, so a refused call leaves an existing file as it was.
bool WriteSamples(const std::string& path, int width, int height, int channels, const uint16_t* samples,
                  int bitDepth, std::string& error) {
    if (bitDepth != 8 && bitDepth != 16) {
        error = "bit depth must be 8 or 16";
        return false;
    }
    // A negative side would wrap to a size no allocation can meet; zero is left to libpng,
    // which reports it.
    if (width < 0 || height < 0) {
        error = "negative image size";
        return false;
    }
    const size_t rowCount = static_cast<size_t>(height);
    const size_t rowSamples = static_cast<size_t>(width) * static_cast<size_t>(channels);
    const size_t count = rowSamples * rowCount;
    std::vector<png_byte> bytes;
    std::vector<uint16_t> words;
    std::vector<png_bytep> rows(rowCount);
    if (bitDepth == 8) {
        bytes.resize(count);
        // Rounds to the nearest byte: 32768 becomes 8388607 / 65535 = 128.
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<png_byte>((samples[i] * 255u + 32767u) / 65535u);
        for (size_t y = 0; y < rowCount; ++y)
            rows[y] = bytes.data() + y * rowSamples;
    } else {
        // Copied because libpng takes row pointers to non-const data.
        words.assign(samples, samples + count);
        // The offset counts 16-bit words, so the cast to bytes has to come after the addition.
        for (size_t y = 0; y < rowCount; ++y)
            rows[y] = reinterpret_cast<png_bytep>(words.data() + y * rowSamples);
    }

    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    ErrorState state;
    const int colourType = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY;
    if (!EncodeRows(file.get(), state, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                    colourType, bitDepth, rows.data())) {
        error = state.message;
        return false;
    }
    // Buffered data may reach the disk only now, so a full disk can show up here. FileCloser would
    // drop that result; release gives up ownership first, so the file is not closed twice.
    if (std::fclose(file.release()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

namespace PngFile {

// image and bitDepth are set only at the end, so a failed read leaves the caller's values
// unchanged.
bool Read(const std::string& path, RgbaImage& image, int& bitDepth, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    png_byte signature[8] = {};
    // A file shorter than 8 bytes is refused here as well, before libpng is started.
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        error = "not a PNG file";
        return false;
    }
    ErrorState state;
    std::vector<png_bytep> rows;
    std::vector<png_byte> pixels;
    png_uint_32 width = 0, height = 0;
    int depth = 0;
    if (!DecodeRgba(file.get(), state, rows, pixels, width, height, depth)) {
        error = state.message;
        return false;
    }
    // Both sides are at most 8192 after DecodeRgba, so the casts to int lose nothing.
    RgbaImage decoded(static_cast<int>(width), static_cast<int>(height));
    const size_t count = decoded.samples.size();
    if (depth == 16) {
        std::memcpy(decoded.samples.data(), pixels.data(), count * 2);
    } else {
        // Depths below 8 were expanded to bytes by DecodeRgba, so they take this path too. 255 *
        // 257 = 65535 keeps full white full.
        for (size_t i = 0; i < count; ++i)
            decoded.samples[i] = static_cast<uint16_t>(pixels[i] * 257);
    }
    image = std::move(decoded);
    bitDepth = depth;
    return true;
}

bool Write(const std::string& path, const RgbaImage& image, int bitDepth, std::string& error) {
    return WriteSamples(path, image.width, image.height, 4, image.samples.data(), bitDepth, error);
}

bool WriteGrey(const std::string& path, int width, int height, const uint16_t* samples, int bitDepth,
               std::string& error) {
    return WriteSamples(path, width, height, 1, samples, bitDepth, error);
}

} // namespace PngFile
