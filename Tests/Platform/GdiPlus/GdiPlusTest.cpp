// The imaging library's flat API: reached by name, started and listed as its published
// contract says, bitmaps over the caller's rows, and a save that goes through the stream's
// Write alone and honours the quality parameter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/GdiPlus/GdiPlus.h"
#include "Tests/Support/GoldenImage.h"

namespace {

// Declared first in each test that uses it, so it is destroyed last: shutdown runs after the
// test's bitmaps are disposed and its pixel buffers are gone.
struct Api {
    void* library = nullptr;
    uintptr_t token = 0;
    GdiplusStartupFn startup;
    GdiplusShutdownFn shutdown;
    GdipGetImageEncodersSizeFn getSize;
    GdipGetImageEncodersFn getEncoders;
    GdipCreateBitmapFromScan0Fn create;
    GdipSaveImageToStreamFn save;
    GdipDisposeImageFn dispose;

    Api() {
        library = GdiPlusLoadLibrary("GDIPLUS.DLL");
        startup = (GdiplusStartupFn)GdiPlusGetProcAddress(library, "GdiplusStartup");
        shutdown = (GdiplusShutdownFn)GdiPlusGetProcAddress(library, "GdiplusShutdown");
        getSize = (GdipGetImageEncodersSizeFn)GdiPlusGetProcAddress(library, "GdipGetImageEncodersSize");
        getEncoders = (GdipGetImageEncodersFn)GdiPlusGetProcAddress(library, "GdipGetImageEncoders");
        create = (GdipCreateBitmapFromScan0Fn)GdiPlusGetProcAddress(library, "GdipCreateBitmapFromScan0");
        save = (GdipSaveImageToStreamFn)GdiPlusGetProcAddress(library, "GdipSaveImageToStream");
        dispose = (GdipDisposeImageFn)GdiPlusGetProcAddress(library, "GdipDisposeImage");
        // In field order: version 1, no debug callback, background thread not suppressed, external
        // codecs suppressed. Leaving the background thread alone is what allows the null output
        // argument in the call below.
        const GdiplusStartupInput input = {1, nullptr, 0, 1};
        if (startup)
            startup(&token, &input, nullptr);
    }
    // The token from startup goes back to shutdown first. The library is released last because the
    // shutdown pointer was looked up in it.
    ~Api() {
        if (shutdown)
            shutdown(token);
        GdiPlusFreeLibrary(library);
    }
};

// A stream that takes writes and counts every other call but AddRef and Release, which the
// library must not make.
struct RecordingStream {
    // Must stay the first member: the library is handed the address of base, and Self casts that
    // address back to the whole RecordingStream.
    GdiStream base;
    std::vector<u8> bytes;
    int otherCalls = 0;
    bool failWrites = false;
};

RecordingStream* Self(GdiStream* s) {
    return (RecordingStream*)s;
}

// The call is both counted and refused, so a save that leaned on it would show up in otherCalls
// even if the library ignored the error.
GdiResult Other(GdiStream* s) {
    ++Self(s)->otherCalls;
    return GDI_E_NOTIMPL;
}

// The entries are matched by position, so their order must be that of GdiStreamOps. The lambdas
// capture nothing, which lets them convert to plain function pointers; per-stream state is reached
// through Self. AddRef and Release just answer 1, because the streams live on the test's stack and
// no count may free them.
const GdiStreamOps RECORDING_OPS = {
    [](GdiStream* s, const GdiGuid*, void**) { return Other(s); },
    [](GdiStream*) -> u32 { return 1; },
    [](GdiStream*) -> u32 { return 1; },
    [](GdiStream* s, void*, u32, u32*) { return Other(s); },
    [](GdiStream* s, const void* data, u32 bytes, u32* written) {
        // Tested before anything is stored, so a failing stream keeps bytes empty and leaves the
        // written count untouched.
        if (Self(s)->failWrites)
            return GDI_E_FAIL;
        // Appending joins the output in call order, however many pieces the library writes it in.
        Self(s)->bytes.insert(Self(s)->bytes.end(), (const u8*)data, (const u8*)data + bytes);
        *written = bytes;
        return GDI_S_OK;
    },
    [](GdiStream* s, i64, u32, u64*) { return Other(s); },
    [](GdiStream* s, u64) { return Other(s); },
    [](GdiStream* s, GdiStream*, u64, u64*, u64*) { return Other(s); },
    [](GdiStream* s, u32) { return Other(s); },
    [](GdiStream* s) { return Other(s); },
    [](GdiStream* s, u64, u64, u32) { return Other(s); },
    [](GdiStream* s, u64, u64, u32) { return Other(s); },
    [](GdiStream* s, void*, u32) { return Other(s); },
    [](GdiStream* s, GdiStream**) { return Other(s); },
};

// The result points at the caller's integer and does not copy it, so that integer must live until
// the save has returned.
EncoderParameters Quality(i32* value) {
    EncoderParameters p = {};
    p.count = 1;
    p.parameter[0] = {GDIP_ENCODER_QUALITY, 1, GDIP_ENCODER_PARAMETER_TYPE_LONG, value};
    return p;
}

TEST(GdiPlusTest, OnlyTheLibraryNameIsAnsweredAndEntriesGoByPublishedName) {
    EXPECT_EQ(GdiPlusLoadLibrary("gdi32.dll"), nullptr);
    EXPECT_EQ(GdiPlusLoadLibrary(nullptr), nullptr);
    void* library = GdiPlusLoadLibrary(GDIPLUS_LIBRARY_NAME);
    ASSERT_NE(library, nullptr);
    for (const char* name : {"GdiplusStartup", "GdiplusShutdown", "GdipGetImageEncodersSize", "GdipGetImageEncoders",
                             "GdipCreateBitmapFromScan0", "GdipSaveImageToStream", "GdipDisposeImage"})
        EXPECT_NE(GdiPlusGetProcAddress(library, name), nullptr) << name;
    // A published entry that is not offered gives null, so a caller can tell that it is absent
    // before calling it.
    EXPECT_EQ(GdiPlusGetProcAddress(library, "GdipLoadImageFromFile"), nullptr);
    EXPECT_EQ(GdiPlusGetProcAddress(nullptr, "GdiplusStartup"), nullptr);
    GdiPlusFreeLibrary(library);
}

TEST(GdiPlusTest, TheListingHoldsTheJpegEncoderWithItsTextsInTheBuffer) {
    Api api;
    u32 count = 0, bytes = 0;
    ASSERT_EQ(api.getSize(&count, &bytes), GDIP_OK);
    ASSERT_GE(count, 1u);
    // The size may exceed the plain array of records because the same buffer also holds the
    // strings they point to.
    ASSERT_GE(bytes, count * sizeof(ImageCodecInfo));
    ASSERT_LE(bytes, 8192u);
    std::vector<u8> buffer(bytes);
    ImageCodecInfo* infos = (ImageCodecInfo*)buffer.data();
    ASSERT_EQ(api.getEncoders(count, bytes, infos), GDIP_OK);
    int jpegs = 0;
    for (u32 i = 0; i < count; ++i) {
        const u8* mime = (const u8*)infos[i].mimeType;
        // Checks that the string starts inside the caller's buffer, so the listing needs no second
        // allocation and the text lives exactly as long as the buffer.
        EXPECT_TRUE(mime >= buffer.data() && mime < buffer.data() + bytes);
        if (std::u16string(infos[i].mimeType) == u"image/jpeg") {
            ++jpegs;
            EXPECT_TRUE(GdiGuidEqual(infos[i].clsid, GDIP_JPEG_ENCODER_CLSID));
        }
    }
    EXPECT_EQ(jpegs, 1);
    // A buffer of the wrong size is refused.
    EXPECT_NE(api.getEncoders(count, bytes - 1, infos), GDIP_OK);
}

TEST(GdiPlusTest, BitmapSidesAndFormatsAreChecked) {
    Api api;
    // Must cover the widest accepted case, 65500 pixels in one row; 70000 leaves room to spare.
    std::vector<u32> row(70000, 0x00FF8040);
    struct Case {
        i32 w, h, stride;
        u32 format;
        GpStatus want;
    };
    // Each side is tried at its limit and one past it: 65500 passes, 65501 fails as width and as
    // height. A row of 4 pixels at 4 bytes needs a stride of 16, so 12 is refused.
    const Case cases[] = {
        {4, 4, 16, GDIP_PIXEL_FORMAT_32BPP_RGB, GDIP_OK},
        {65500, 1, 65500 * 4, GDIP_PIXEL_FORMAT_32BPP_RGB, GDIP_OK},
        {65501, 1, 65501 * 4, GDIP_PIXEL_FORMAT_32BPP_RGB, GDIP_INVALID_PARAMETER},
        {1, 65501, 4, GDIP_PIXEL_FORMAT_32BPP_RGB, GDIP_INVALID_PARAMETER},
        {0, 4, 16, GDIP_PIXEL_FORMAT_32BPP_RGB, GDIP_INVALID_PARAMETER},
        {4, -1, 16, GDIP_PIXEL_FORMAT_32BPP_RGB, GDIP_INVALID_PARAMETER},
        {4, 4, 12, GDIP_PIXEL_FORMAT_32BPP_RGB, GDIP_INVALID_PARAMETER},  // stride shorter than a row
        {4, 4, 16, 0x26200A, GDIP_INVALID_PARAMETER},                      // 32 bits with alpha
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy, so the null check below proves that a refused create clears
        // the output itself.
        GpBitmap* bitmap = (GpBitmap*)1;
        EXPECT_EQ(api.create(c.w, c.h, c.stride, c.format, (u8*)row.data(), &bitmap), c.want) << c.w << "x" << c.h;
        if (c.want == GDIP_OK)
            EXPECT_EQ(api.dispose(bitmap), GDIP_OK);
        else
            EXPECT_EQ(bitmap, nullptr);
    }
}

TEST(GdiPlusTest, SavingWritesThroughWriteAloneAndHonoursQuality) {
    Api api;
    const i32 w = 200, h = 120;
    std::vector<u32> pixels((size_t)w * h);
    // Red rises with x, green with y, and blue takes the low byte of x * y, which adds fine detail
    // for the quality setting to act on. At x = 100, y = 60 that is 127, 127 and 6000 & 0xFF =
    // 112, or 0x007F7F70.
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x)
            pixels[(size_t)y * w + x] = (u32)((x * 255 / w) << 16 | (y * 255 / h) << 8 | ((x * y) & 0xFF));
    size_t previous = 0;
    for (i32 quality : {10, 50, 95}) {
        GpBitmap* bitmap = nullptr;
        // The bitmap is laid over these rows, so pixels has to outlive it; the stride is 200 * 4 =
        // 800 bytes.
        ASSERT_EQ(api.create(w, h, w * 4, GDIP_PIXEL_FORMAT_32BPP_RGB, (u8*)pixels.data(), &bitmap), GDIP_OK);
        RecordingStream stream{{&RECORDING_OPS}, {}, 0, false};
        EncoderParameters params = Quality(&quality);
        EXPECT_EQ(api.save(bitmap, &stream.base, &GDIP_JPEG_ENCODER_CLSID, &params), GDIP_OK);
        api.dispose(bitmap);
        EXPECT_EQ(stream.otherCalls, 0);
        // libjpeg decodes it, at the bitmap's size.
        const GoldenImage::Rgb decoded = GoldenImage::DecodeJpeg(stream.bytes);
        ASSERT_FALSE(decoded.pixels.empty());
        EXPECT_EQ(decoded.width, (u32)w);
        EXPECT_EQ(decoded.height, (u32)h);
        // Higher quality keeps more: more bytes.
        EXPECT_GT(stream.bytes.size(), previous) << quality;
        // The qualities run upwards, so each size is compared with the next lower quality's. The
        // first pass compares with 0 and only asks for some output.
        previous = stream.bytes.size();
    }
}

TEST(GdiPlusTest, SaveFailuresAreStatuses) {
    Api api;
    std::vector<u32> pixels(300 * 300, 0x00123456);
    GpBitmap* bitmap = nullptr;
    ASSERT_EQ(api.create(300, 300, 1200, GDIP_PIXEL_FORMAT_32BPP_RGB, (u8*)pixels.data(), &bitmap), GDIP_OK);
    // 101 is one past the top of the 0 to 100 quality scale.
    i32 quality = 95, tooHigh = 101;
    EncoderParameters good = Quality(&quality), bad = Quality(&tooHigh);
    const GdiGuid png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

    RecordingStream failing{{&RECORDING_OPS}, {}, 0, true};
    EXPECT_NE(api.save(bitmap, &failing.base, &GDIP_JPEG_ENCODER_CLSID, &good), GDIP_OK);
    RecordingStream s1{{&RECORDING_OPS}, {}, 0, false};
    EXPECT_EQ(api.save(bitmap, &s1.base, &GDIP_JPEG_ENCODER_CLSID, &bad), GDIP_INVALID_PARAMETER);
    EXPECT_EQ(api.save(bitmap, &s1.base, &png, &good), GDIP_UNKNOWN_IMAGE_FORMAT);
    // Both refused saves used s1, so this one check shows that neither wrote anything before its
    // arguments were rejected.
    EXPECT_TRUE(s1.bytes.empty());
    // The bitmap survives failed saves.
    EXPECT_EQ(api.save(bitmap, &s1.base, &GDIP_JPEG_ENCODER_CLSID, &good), GDIP_OK);
    EXPECT_FALSE(s1.bytes.empty());
    api.dispose(bitmap);
}

}  // namespace
