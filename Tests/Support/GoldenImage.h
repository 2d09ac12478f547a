// Pictures in the tests: RGB images kept as PNG files (8 bits a channel, no interlace; written
// with a per-row filter choice and zlib's best level so that a mostly dark screen stays small),
// the 24-bit bitmaps and JPEG files the program writes decoded for comparison, the comparison
// with a per-channel tolerance and the difference image of a mismatch. Reads only the PNG files
// it writes (and any of the same kind).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace GoldenImage {

// R, G, B bytes, top row first.
struct Rgb {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

namespace Detail {

inline void Be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back((uint8_t)(v >> s));
}

inline uint32_t ReadBe32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    Be32(out, (uint32_t)data.size());
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Be32(out, (uint32_t)crc32(0, out.data() + start, (uInt)(out.size() - start)));
}

inline uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return (uint8_t)(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The predictor of filter type f for byte i of a row (bpp 3), given the row above.
inline uint8_t Predict(int f, const uint8_t* row, const uint8_t* up, size_t i) {
    const int a = i >= 3 ? row[i - 3] : 0, b = up ? up[i] : 0, c = (up && i >= 3) ? up[i - 3] : 0;
    switch (f) {
        case 1: return (uint8_t)a;
        case 2: return (uint8_t)b;
        case 3: return (uint8_t)((a + b) / 2);
        case 4: return Paeth(a, b, c);
        default: return 0;
    }
}

}  // namespace Detail

inline std::vector<uint8_t> EncodePng(const Rgb& image) {
    using namespace Detail;
    const size_t stride = (size_t)image.width * 3;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * image.height);
    std::vector<uint8_t> best(stride), trial(stride);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels.data() + y * stride;
        const uint8_t* up = y ? row - stride : nullptr;
        // The filter whose output has the smallest sum of magnitudes.
        int bestFilter = 0;
        uint64_t bestCost = UINT64_MAX;
        for (int f = 0; f < 5; ++f) {
            uint64_t cost = 0;
            for (size_t i = 0; i < stride; ++i) {
                trial[i] = (uint8_t)(row[i] - Predict(f, row, up, i));
                cost += trial[i] < 128 ? trial[i] : 256 - trial[i];
            }
            if (cost < bestCost) {
                bestCost = cost;
                bestFilter = f;
                best.swap(trial);
            }
        }
        raw.push_back((uint8_t)bestFilter);
        raw.insert(raw.end(), best.begin(), best.end());
    }
    uLongf packedSize = compressBound((uLong)raw.size());
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), (uLong)raw.size(), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packedSize);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Be32(header, image.width);
    Be32(header, image.height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    return out;
}

// An empty image when the file is not an 8-bit RGB PNG without interlace, or is damaged.
inline Rgb DecodePng(const std::vector<uint8_t>& file) {
    using namespace Detail;
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(SIGNATURE, SIGNATURE + 8, file.begin()))
        return {};
    Rgb image;
    std::vector<uint8_t> packed;
    bool header = false;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = ReadBe32(&file[at]);
        if (length > file.size() - at - 12)
            return {};
        const std::string type(file.begin() + (long)at + 4, file.begin() + (long)at + 8);
        const uint8_t* data = &file[at + 8];
        if (type == "IHDR") {
            if (length != 13 || data[8] != 8 || data[9] != 2 || data[10] || data[11] || data[12])
                return {};
            image.width = ReadBe32(data);
            image.height = ReadBe32(data + 4);
            header = image.width && image.height && image.width <= 16384 && image.height <= 16384;
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data, data + length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (!header)
        return {};
    const size_t stride = (size_t)image.width * 3;
    std::vector<uint8_t> raw((stride + 1) * image.height);
    uLongf rawSize = (uLongf)raw.size();
    if (uncompress(raw.data(), &rawSize, packed.data(), (uLong)packed.size()) != Z_OK || rawSize != raw.size())
        return {};
    image.pixels.resize(stride * image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        const int filter = raw[y * (stride + 1)];
        if (filter > 4)
            return {};
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* row = image.pixels.data() + y * stride;
        const uint8_t* up = y ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i)
            row[i] = (uint8_t)(in[i] + Predict(filter, row, up, i));
    }
    return image;
}

// A 24-bit bitmap: the file header, the 40-byte info header, rows bottom-up (top-down when the
// height is negative) in B, G, R order, each padded to four bytes. Empty when it is not one.
inline Rgb DecodeBmp(const std::vector<uint8_t>& file) {
    auto le = [&](size_t at, uint32_t bytes) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < bytes; ++i)
            v |= (uint32_t)file[at + i] << (8 * i);
        return v;
    };
    Rgb out;
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || le(14, 4) < 40 || le(28, 2) != 24 || le(30, 4) != 0)
        return out;
    const uint32_t offset = le(10, 4), width = le(18, 4);
    const int32_t height = (int32_t)le(22, 4);
    const uint32_t rows = (uint32_t)std::abs(height), pitch = (width * 3 + 3) & ~3u;
    if (width > 16384 || rows > 16384 || offset + (size_t)pitch * rows > file.size())
        return out;
    out.width = width;
    out.height = rows;
    out.pixels.resize((size_t)width * rows * 3);
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* src = file.data() + offset + (size_t)pitch * (height > 0 ? rows - 1 - y : y);
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                out.pixels[((size_t)y * width + x) * 3 + c] = src[x * 3 + 2 - c];
    }
    return out;
}

namespace Detail {

// Decodes into an image of the caller's: nothing that the error exit's jump skips over lives
// in this frame.
inline bool DecodeJpegInto(const uint8_t* data, size_t size, bool* fullChroma, Rgb* out) {
    struct Error {
        jpeg_error_mgr base;
        jmp_buf jump;
    };
    jpeg_decompress_struct info;
    Error error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = [](j_common_ptr c) { longjmp(((Error*)c->err)->jump, 1); };
    error.base.output_message = [](j_common_ptr) {};
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    if (fullChroma) {
        *fullChroma = true;
        for (int c = 0; c < info.num_components; ++c)
            *fullChroma &= info.comp_info[c].h_samp_factor == info.max_h_samp_factor &&
                           info.comp_info[c].v_samp_factor == info.max_v_samp_factor;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out->width = info.output_width;
    out->height = info.output_height;
    out->pixels.resize((size_t)out->width * out->height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->pixels.data() + (size_t)info.output_scanline * out->width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace Detail

// A JPEG file decoded by libjpeg to RGB; empty when it is not one or is damaged. fullChroma,
// when given, tells whether every component is sampled at the full resolution.
inline Rgb DecodeJpeg(const uint8_t* data, size_t size, bool* fullChroma = nullptr) {
    Rgb out;
    if (!Detail::DecodeJpegInto(data, size, fullChroma, &out))
        return Rgb{};
    return out;
}
inline Rgb DecodeJpeg(const std::vector<uint8_t>& file, bool* fullChroma = nullptr) {
    return DecodeJpeg(file.data(), file.size(), fullChroma);
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

struct Comparison {
    bool sameSize = false;
    uint64_t pixels = 0, within = 0;  // pixels compared, and those whose every channel is within the tolerance
    Rgb difference;                   // mismatching pixels red over the reference darkened
    double Share() const { return pixels ? (double)within / (double)pixels : 0; }
};

inline Comparison Compare(const Rgb& image, const Rgb& reference, int tolerance) {
    Comparison c;
    c.sameSize = image.width == reference.width && image.height == reference.height &&
                 image.pixels.size() == reference.pixels.size() && !image.pixels.empty();
    if (!c.sameSize)
        return c;
    c.pixels = (uint64_t)image.width * image.height;
    c.difference = Rgb{image.width, image.height, std::vector<uint8_t>(image.pixels.size())};
    for (uint64_t p = 0; p < c.pixels; ++p) {
        const uint8_t* a = &image.pixels[p * 3];
        const uint8_t* b = &reference.pixels[p * 3];
        uint8_t* d = &c.difference.pixels[p * 3];
        const bool near = std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
                          std::abs(a[2] - b[2]) <= tolerance;
        c.within += near;
        if (near) {
            const uint8_t grey = (uint8_t)((b[0] + b[1] + b[2]) / 12);
            d[0] = d[1] = d[2] = grey;
        } else {
            d[0] = 255;
            d[1] = d[2] = 0;
        }
    }
    return c;
}

// The check of a picture against its reference, a PNG file under the source tree (THV_SOURCE_DIR):
// every channel within `tolerance` on at least `share` of the pixels. THV_UPDATE_GOLDEN=1 writes
// the picture as the new reference instead. A mismatch keeps the picture and a difference image
// (mismatching pixels red) as <name>.actual.png and <name>.difference.png under Golden/ in the
// working folder. Answers what went wrong, empty when the picture matches or was written.
inline std::string CheckReference(const Rgb& shot, const std::string& reference, int tolerance, double share) {
    namespace fs = std::filesystem;
    const char* source = std::getenv("THV_SOURCE_DIR");
    if (!source)
        return "THV_SOURCE_DIR names the source tree";
    const std::string path = std::string(source) + "/" + reference;
    const char* update = std::getenv("THV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        fs::create_directories(fs::path(path).parent_path());
        return WriteFile(path, EncodePng(shot)) ? std::string() : "cannot write " + path;
    }
    const Rgb expected = DecodePng(ReadFile(path));
    const Comparison c = Compare(shot, expected, tolerance);
    if (c.sameSize && c.Share() >= share)
        return {};
    const fs::path kept = fs::absolute("Golden");
    fs::create_directories(kept);
    const std::string name = fs::path(reference).stem().string();
    const std::string actual = (kept / (name + ".actual.png")).string();
    const std::string difference = (kept / (name + ".difference.png")).string();
    WriteFile(actual, EncodePng(shot));
    if (c.sameSize)
        WriteFile(difference, EncodePng(c.difference));
    return (expected.pixels.empty() ? "no reference at " + path + " (THV_UPDATE_GOLDEN=1 writes it)"
                                    : "the picture differs from " + path) +
           ": " + std::to_string(c.within) + " of " + std::to_string(c.pixels) + " pixels within " +
           std::to_string(tolerance) + "; kept " + actual + (c.sameSize ? " and " + difference : std::string());
}

// A rectangle of a picture, in pixels from its top left corner.
struct Region {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The part of the image inside the region (clipped to the image).
inline Rgb Crop(const Rgb& image, const Region& r) {
    Rgb out;
    if (r.x >= image.width || r.y >= image.height)
        return out;
    out.width = std::min(r.width, image.width - r.x);
    out.height = std::min(r.height, image.height - r.y);
    out.pixels.reserve((size_t)out.width * out.height * 3);
    for (uint32_t y = r.y; y < r.y + out.height; ++y) {
        const uint8_t* row = &image.pixels[((size_t)y * image.width + r.x) * 3];
        out.pixels.insert(out.pixels.end(), row, row + (size_t)out.width * 3);
    }
    return out;
}

// The check of one region of a picture against the same region of its reference (as
// CheckReference finds it), for what a whole-picture share would let go missing: every channel
// within `tolerance` on at least `share` of the region's pixels. Nothing to check while
// THV_UPDATE_GOLDEN=1 writes the references. A mismatch keeps the region of both and its
// difference image as <name>.<label>.actual.png, .expected.png and .difference.png under Golden/.
inline std::string CheckReferenceRegion(const Rgb& shot, const std::string& reference, const Region& region,
                                        const std::string& label, int tolerance, double share) {
    namespace fs = std::filesystem;
    const char* source = std::getenv("THV_SOURCE_DIR");
    if (!source)
        return "THV_SOURCE_DIR names the source tree";
    const char* update = std::getenv("THV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1")
        return {};
    const Rgb expected = Crop(DecodePng(ReadFile(std::string(source) + "/" + reference)), region);
    const Rgb actual = Crop(shot, region);
    const Comparison c = Compare(actual, expected, tolerance);
    if (c.sameSize && c.Share() >= share)
        return {};
    const fs::path kept = fs::absolute("Golden");
    fs::create_directories(kept);
    const std::string name = (kept / (fs::path(reference).stem().string() + "." + label)).string();
    WriteFile(name + ".actual.png", EncodePng(actual));
    WriteFile(name + ".expected.png", EncodePng(expected));
    if (c.sameSize)
        WriteFile(name + ".difference.png", EncodePng(c.difference));
    return "the " + label + " differs from that of " + reference + ": " + std::to_string(c.within) + " of " +
           std::to_string(c.pixels) + " pixels within " + std::to_string(tolerance) + "; kept " + name + ".*.png";
}

}  // namespace GoldenImage
