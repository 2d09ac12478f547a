// The JPEG writer: its output decoded by libjpeg against the photographs it was given, the
// images it refuses, and its once-per-process set-up and exit shutdown, each run of those in a
// child process of its own under every fault the library's test mode can raise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <stb/stb_image.h>

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/ImgJpeg.h"
#include "Platform/GdiPlus/GdiPlus.h"
#include "Tests/Engine/Gr/Img/ImgTestImages.h"
#include "Tests/Support/GoldenImage.h"
#include "Tests/Support/TestSupport.h"

namespace ImgJpegTests {

namespace {

// Ends with a slash because Photo appends the bare name directly.
const char* const PHOTO_DIR = "/usr/lib/python3/dist-packages/skimage/data/";

struct Decoded {
    bool ok = false;
    u32 width = 0, height = 0;
    bool fullChroma = false;
    std::vector<u8> rgb;
};

// libjpeg's own decode, as a second opinion on the bytes.
Decoded Decode(const TArray<u8>& file) {
    Decoded out;
    GoldenImage::Rgb image = GoldenImage::DecodeJpeg(file.Ptr(), file.Count(), &out.fullChroma);
    // Has to be read before the pixels are moved out below, since an empty pixel array is the only
    // sign of a failed decode.
    out.ok = !image.pixels.empty();
    out.width = image.width;
    out.height = image.height;
    out.rgb = std::move(image.pixels);
    return out;
}

// XRGB words of a photograph of the imaging benchmarks, with its fourth byte set to junk that
// the writer must ignore.
std::vector<u32> Photo(const char* name, Coord2u* dims) {
    int w = 0, h = 0, n = 0;
    const std::string path = std::string(PHOTO_DIR) + name + ".png";
    // Asks for three channels whatever the file holds, so the loop below can step by 3 bytes. On
    // failure the result is an empty vector and dims is left untouched, and the caller must check
    // for that.
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!rgb)
        return {};
    std::vector<u32> out((size_t)w * h);
    // The shift by 24 keeps only the low byte of i * 37, so the junk changes from pixel to pixel:
    // 0x00, 0x25, 0x4A and so on.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (u32)(i * 37) << 24 | (u32)rgb[3 * i] << 16 | (u32)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    *dims = {(u32)w, (u32)h};
    return out;
}

double Psnr(const std::vector<u32>& source, const std::vector<u8>& rgb) {
    double sum = 0;
    for (size_t i = 0; i < source.size(); ++i)
        for (u32 c = 0; c < 3; ++c) {
            // The source word has red in bits 16 to 23 while the decoded bytes start with red, so
            // c = 0 shifts by 16 and c = 2 by 0.
            const double d = (double)((source[i] >> (16 - 8 * c)) & 0xFF) - rgb[3 * i + c];
            sum += d * d;
        }
    const double mse = sum / (3.0 * (double)source.size());
    // Identical images have no error to divide by, so they get a fixed high score. The 40 dB asked
    // for below corresponds to a mean square error of about 6.5, or roughly 2.5 steps per channel.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

bool Write(const std::vector<u32>& pixels, u32 format, const Coord2u& dims, u32 levels, TArray<u8>* out) {
    // The table holds a single pointer, so the refused case with two levels has to be turned down
    // before a second entry is read.
    const u8* bits[1] = {(const u8*)pixels.data()};
    return ImgJpegWrite(bits, nullptr, format, dims, levels, out);
}

TEST(ImgJpegTest, PhotographsDecodeAtFortyDecibelsWithFullChroma) {
    for (const char* name : {"astronaut", "chelsea", "coffee", "motorcycle_left"}) {
        SCOPED_TRACE(name);
        Coord2u dims{0, 0};
        const std::vector<u32> photo = Photo(name, &dims);
        ASSERT_FALSE(photo.empty()) << "scripts/setup installs the photographs (python3-skimage)";
        TArray<u8> file;
        ASSERT_TRUE(Write(photo, GR_FORMAT_XRGB8888, dims, 1, &file));
        ASSERT_GT(file.Count(), 4u);
        // 0xFF 0xD8 is the marker that opens every JPEG stream.
        EXPECT_EQ(file[0], 0xFF);
        EXPECT_EQ(file[1], 0xD8);
        const Decoded decoded = Decode(file);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, dims.x);
        EXPECT_EQ(decoded.height, dims.y);
        // Chroma stored at half resolution would blur coloured edges, and this check catches it
        // even if the PSNR still passes.
        EXPECT_TRUE(decoded.fullChroma);
        EXPECT_GE(Psnr(photo, decoded.rgb), 40.0);
    }
}

TEST(ImgJpegTest, OnlyOneLevelOfXrgbWithBothSidesIsWritten) {
    const std::vector<u32> pixels(64 * 64, 0xFF336699);
    struct Case {
        u32 format;
        Coord2u dims;
        u32 levels;
    };
    const Case refused[] = {
        {GR_FORMAT_ARGB8888, {64, 64}, 1},  // must be converted to XRGB8888 first
        {GR_FORMAT_RGB565, {64, 64}, 1},   {GR_FORMAT_DXT1, {64, 64}, 1},
        {GR_FORMAT_XRGB8888, {64, 64}, 2}, {GR_FORMAT_XRGB8888, {64, 64}, 0},
        {GR_FORMAT_XRGB8888, {0, 0}, 1},   {GR_FORMAT_XRGB8888, {0, 64}, 1},
        {GR_FORMAT_XRGB8888, {64, 0}, 1},
    };
    for (const Case& c : refused) {
        TArray<u8> out;
        EXPECT_FALSE(Write(pixels, c.format, c.dims, c.levels, &out))
            << c.format << " " << c.dims.x << "x" << c.dims.y << " levels " << c.levels;
        // A refusal must also leave the output empty, so a caller cannot mistake leftover bytes
        // for a file.
        EXPECT_EQ(out.Count(), 0u);
    }
    // The same pixels are accepted with valid arguments, which shows that the refusals above came
    // from format, size or level count.
    TArray<u8> out;
    EXPECT_TRUE(Write(pixels, GR_FORMAT_XRGB8888, {64, 64}, 1, &out));
}

TEST(ImgJpegTest, TheFrontEndWritesJpgFiles) {
    const Coord2u dims{96, 40};
    const std::vector<u32> pixels = ImgTestPhoto(dims, 7);
    TestSupport::TempDir dir;
    const std::string path = dir.File("shot.jpg");
    const u8* bits[1] = {(const u8*)pixels.data()};
    // The path is widened character by character, which is correct only while it is plain ASCII.
    ASSERT_TRUE(GrImageWriteFile(std::u16string(path.begin(), path.end()).c_str(), bits, nullptr, GR_FORMAT_XRGB8888,
                                 dims, 1));
    const std::string bytes = TestSupport::ReadFile(path);
    TArray<u8> file;
    file.Add((const u8*)bytes.data(), (u32)bytes.size());
    const Decoded decoded = Decode(file);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 96u);
    EXPECT_EQ(decoded.height, 40u);
}

// ----- Set-up and shutdown, once per process: each case in a child ---------------------------
// The children are death tests in the "threadsafe" style, which starts the test program afresh:
// a forked child would inherit a set-up that an earlier test of this process had made.

struct LifeCase {
    const char* name;
    u32 faults;
    // Name of one library function to report as absent, or null for none. It is separate from the
    // faults, where the function exists but fails.
    const char* missing;
    bool writes;
    const char* log;  // every call from the first write to the end of the exit shutdown
};

// Calls of one successful write. The number after the save is 0 here and 7 in the log of a failing
// save.
const char* const WRITE_CALLS = "GdipCreateBitmapFromScan0\nGdipSaveImageToStream 0\nGdipDisposeImage\n";

// Kept in a global because an atexit handler takes no arguments.
const LifeCase* s_case;

// Runs after the writer's exit shutdown (registered before it), checks the whole log and ends
// the child with the verdict.
void CheckAtExit() {
    const std::string log = GdiPlusTestLog();
    if (log != s_case->log) {
        fprintf(stderr, "log:\n%s\nwanted:\n%s\n", log.c_str(), s_case->log);
        // Calling exit again from inside an exit handler is undefined, so the child ends with
        // _exit. Status 1 means a wrong log, and the text on stderr shows both versions.
        _exit(1);
    }
    _exit(0);
}

void RunLife(const LifeCase& c) {
    s_case = &c;
    // Faults and missing functions are set before the first write, because that is when the
    // library is loaded and started.
    GdiPlusTestSetFaults(c.faults);
    GdiPlusTestSetMissing(c.missing);
    GdiPlusTestClearLog();
    // Exit handlers run in reverse order of registration. Registering before the first write makes
    // this one run after the writer's shutdown, so the log is complete when it is compared.
    std::atexit(CheckAtExit);
    const std::vector<u32> pixels(16 * 8, 0x00808080);
    // The second write shows whether set-up is repeated: in the expected logs LoadLibrary appears
    // once, even where set-up failed.
    for (int i = 0; i < 2; ++i) {
        TArray<u8> out;
        if (Write(pixels, GR_FORMAT_XRGB8888, {16, 8}, 1, &out) != c.writes) {
            fprintf(stderr, "write %d answered %d\n", i, !c.writes);
            // Status 2 tells a wrong answer from Write apart from a wrong log.
            _exit(2);
        }
    }
    // A normal exit is needed here, since _exit would skip both the writer's shutdown and
    // CheckAtExit.
    exit(0);
}

TEST(ImgJpegLifeTest, SetUpOnceAndShutDownOnceAtExitUnderEveryFault) {
    const std::string setUp = "LoadLibrary\nGdiplusStartup\nGdipGetImageEncodersSize\nGdipGetImageEncoders\n";
    // Shutdown must come before FreeLibrary, as the shutdown function lives in the library being
    // freed.
    const std::string works = setUp + WRITE_CALLS + WRITE_CALLS + "GdiplusShutdown\nFreeLibrary\n";
    const std::string noJpeg = setUp + "GdiplusShutdown\nFreeLibrary\n";
    // Set-up succeeded, so each write tries again to create its bitmap. With no bitmap made, there
    // is nothing to dispose of.
    const std::string bitmapFails = setUp + "GdipCreateBitmapFromScan0\nGdipCreateBitmapFromScan0\n"
                                            "GdiplusShutdown\nFreeLibrary\n";
    // A failed save still disposes of its bitmap, once for each of the two writes.
    const std::string saveFails = setUp +
                                  "GdipCreateBitmapFromScan0\nGdipSaveImageToStream 7\nGdipDisposeImage\n"
                                  "GdipCreateBitmapFromScan0\nGdipSaveImageToStream 7\nGdipDisposeImage\n"
                                  "GdiplusShutdown\nFreeLibrary\n";
    // The missing function is noticed during set-up, so neither write makes a call of its own and
    // the library is still closed at exit.
    const std::string noBitmapCall = setUp + "GdiplusShutdown\nFreeLibrary\n";
    // Without the shutdown function writing still works, and the library is freed all the same.
    const std::string noShutdown = setUp + WRITE_CALLS + WRITE_CALLS + "FreeLibrary\n";
    // The table stores c_str pointers, so the strings above must stay alive and unchanged until
    // the loop is done.
    const LifeCase cases[] = {
        {"works, two writes share one set-up", GDIPLUS_FAULT_NONE, nullptr, true, works.c_str()},
        {"library absent", GDIPLUS_FAULT_LIBRARY_ABSENT, nullptr, false, "LoadLibrary\n"},
        {"start-up fails", GDIPLUS_FAULT_STARTUP_FAILS, nullptr, false,
         "LoadLibrary\nGdiplusStartup\nFreeLibrary\n"},
        {"start-up missing", GDIPLUS_FAULT_NONE, "GdiplusStartup", false, "LoadLibrary\nFreeLibrary\n"},
        {"no image/jpeg listed", GDIPLUS_FAULT_NO_JPEG, nullptr, false, noJpeg.c_str()},
        {"listing above 8,192 bytes", GDIPLUS_FAULT_LISTING_TOO_BIG, nullptr, false,
         "LoadLibrary\nGdiplusStartup\nGdipGetImageEncodersSize\nGdiplusShutdown\nFreeLibrary\n"},
        {"listing function missing", GDIPLUS_FAULT_NONE, "GdipGetImageEncoders", false,
         "LoadLibrary\nGdiplusStartup\nGdiplusShutdown\nFreeLibrary\n"},
        {"bitmap function missing", GDIPLUS_FAULT_NONE, "GdipCreateBitmapFromScan0", false,
         noBitmapCall.c_str()},
        {"save function missing", GDIPLUS_FAULT_NONE, "GdipSaveImageToStream", false, noBitmapCall.c_str()},
        {"bitmap creation fails", GDIPLUS_FAULT_BITMAP_FAILS, nullptr, false, bitmapFails.c_str()},
        {"save fails", GDIPLUS_FAULT_SAVE_FAILS, nullptr, false, saveFails.c_str()},
        {"shutdown missing: nothing to shut down at exit", GDIPLUS_FAULT_NONE, "GdiplusShutdown", true,
         noShutdown.c_str()},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const LifeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case passes only if CheckAtExit ends the child with status 0. The child runs this
        // test body again from the start, so the strings and the table exist there too.
        EXPECT_EXIT(RunLife(c), testing::ExitedWithCode(0), "");
    }
}

}  // namespace

}  // namespace ImgJpegTests
