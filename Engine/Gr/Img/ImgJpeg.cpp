// The JPEG writer: see ImgJpeg.h.
#include "Engine/Gr/Img/ImgJpeg.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Platform/GdiPlus/GdiPlus.h"

namespace {

// Encodes one 32-bit image level as JPEG through GDI+, whose library is loaded at run time. The
// first write that passes the argument checks runs SetUp under a once flag: it loads and starts
// the library and looks up the JPEG encoder. The outcome stays in s_jpeg, which later writes only
// read. A write wraps the caller's pixels in a bitmap and has the library save it into a small
// stream object whose Write appends to the caller's array. The once flag is never reset, so a
// write after ImgJpegShutdown returns false.
constexpr u32 MAX_LISTING_BYTES = 8192;

// The library as the first write left it, read-only afterwards.
struct JpegState {
    std::once_flag once;
    void* library = nullptr;  // null: no library, every write answers false
    uintptr_t token = 0;
    GdiplusShutdownFn shutdown = nullptr;
    GdiGuid encoder = {};
} s_jpeg;

// Folds only ASCII capitals, so "IMAGE/JPEG" matches. The terminators are compared too:
// "image/jpegs" fails at index 10, where the constant has its zero, and so neither string is read
// past its end.
bool MimeIsJpeg(const char16_t* mime) {
    static const char16_t JPEG_MIME[] = u"image/jpeg";
    if (!mime)
        return false;
    for (size_t i = 0;; ++i) {
        char16_t c = mime[i];
        if (c >= u'A' && c <= u'Z')
            c = (char16_t)(c - u'A' + u'a');
        if (c != JPEG_MIME[i])
            return false;
        if (!c)
            return true;
    }
}

// The first listed encoder of "image/jpeg"; false when there is none or the listing is unusable.
bool FindEncoder(void* library, GdiGuid* clsid) {
    auto getSize = (GdipGetImageEncodersSizeFn)GdiPlusGetProcAddress(library, "GdipGetImageEncodersSize");
    auto getEncoders = (GdipGetImageEncodersFn)GdiPlusGetProcAddress(library, "GdipGetImageEncoders");
    if (!getSize || !getEncoders)
        return false;
    u32 count = 0, bytes = 0;
    // The listing must fit the stack buffer below, and the count is checked against the byte size
    // in 64 bits, so the loop over the encoders stays inside the buffer.
    if (getSize(&count, &bytes) != GDIP_OK || !bytes || bytes > MAX_LISTING_BYTES ||
        (u64)count * sizeof(ImageCodecInfo) > bytes)
        return false;
    alignas(ImageCodecInfo) u8 buffer[MAX_LISTING_BYTES];
    ImageCodecInfo* encoders = (ImageCodecInfo*)buffer;
    if (getEncoders(count, bytes, encoders) != GDIP_OK)
        return false;
    for (u32 i = 0; i < count; ++i)
        if (MimeIsJpeg(encoders[i].mimeType)) {
            *clsid = encoders[i].clsid;
            return true;
        }
    return false;
}

void SetUp() {
    void* library = GdiPlusLoadLibrary(GDIPLUS_LIBRARY_NAME);
    if (library) {
        auto startup = (GdiplusStartupFn)GdiPlusGetProcAddress(library, "GdiplusStartup");
        s_jpeg.shutdown = (GdiplusShutdownFn)GdiPlusGetProcAddress(library, "GdiplusShutdown");
        const GdiplusStartupInput input = {1, nullptr, 0, 1};
        if (!startup || startup(&s_jpeg.token, &input, nullptr) != GDIP_OK) {
            // A failed startup left no token to shut down, so only the library is released.
            GdiPlusFreeLibrary(library);
            library = nullptr;
        } else if (!FindEncoder(library, &s_jpeg.encoder)) {
            // From here on the startup has succeeded and must be paired with a shutdown before the
            // library is unloaded.
            if (s_jpeg.shutdown)
                s_jpeg.shutdown(s_jpeg.token);
            GdiPlusFreeLibrary(library);
            library = nullptr;
        }
    }
    s_jpeg.library = library;
    std::atexit(ImgJpegShutdown);
}

// The output stream: Write appends to the caller's array; the rest is not needed.
struct OutStream {
    // Must stay the first member: the library passes back a GdiStream pointer, which Write casts
    // to OutStream.
    GdiStream base;
    TArray<u8>* out;
};

GdiResult NotImplemented() {
    return GDI_E_NOTIMPL;
}

// Stands in for both reference counting calls. The stream lives on the stack of ImgJpegWrite, so
// no count can free it.
u32 One(GdiStream*) {
    return 1;
}

GdiResult Write(GdiStream* self, const void* data, u32 bytes, u32* written) {
    TArray<u8>* out = ((OutStream*)self)->out;
    if (written)
        *written = 0;
    if (!data && bytes)
        return GDI_E_FAIL;
    // Keeps the array's count within 32 bits: with 4294967290 bytes held, 5 more fit and 6 are
    // refused.
    if (bytes > UINT32_MAX - out->Count())
        return GDI_E_FAIL;
    out->Add((const u8*)data, bytes);
    if (written)
        *written = bytes;
    return GDI_S_OK;
}

// The entries follow the method order of the COM IStream interface, since the library calls them
// by position.
const GdiStreamOps OUT_STREAM_OPS = {
    [](GdiStream*, const GdiGuid*, void** out) {
        if (out)
            *out = nullptr;
        return NotImplemented();
    },
    One,
    One,
    [](GdiStream*, void*, u32, u32*) { return NotImplemented(); },
    Write,
    [](GdiStream*, i64, u32, u64*) { return NotImplemented(); },
    [](GdiStream*, u64) { return NotImplemented(); },
    [](GdiStream*, GdiStream*, u64, u64*, u64*) { return NotImplemented(); },
    [](GdiStream*, u32) { return NotImplemented(); },
    [](GdiStream*) { return NotImplemented(); },
    [](GdiStream*, u64, u64, u32) { return NotImplemented(); },
    [](GdiStream*, u64, u64, u32) { return NotImplemented(); },
    [](GdiStream*, void*, u32) { return NotImplemented(); },
    [](GdiStream*, GdiStream** out) {
        if (out)
            *out = nullptr;
        return NotImplemented();
    },
};

}  // namespace

bool ImgJpegWrite(const u8* const* bits, const u32*, u32 format, const Coord2u& dims, u32 levels, TArray<u8>* out) {
    if (format != GR_FORMAT_XRGB8888 || levels != 1 || !dims.x || !dims.y || !bits || !bits[0] || !out)
        return false;
    std::call_once(s_jpeg.once, SetUp);
    void* library = s_jpeg.library;
    if (!library)
        return false;
    auto create = (GdipCreateBitmapFromScan0Fn)GdiPlusGetProcAddress(library, "GdipCreateBitmapFromScan0");
    auto save = (GdipSaveImageToStreamFn)GdiPlusGetProcAddress(library, "GdipSaveImageToStream");
    auto dispose = (GdipDisposeImageFn)GdiPlusGetProcAddress(library, "GdipDisposeImage");
    // The row pitch is passed as a signed 32-bit number, so the width may be at most 536870911,
    // which gives 2147483644 bytes.
    if (!create || !save || !dispose || dims.x > (u32)INT32_MAX / 4 || dims.y > (u32)INT32_MAX)
        return false;
    GpBitmap* bitmap = nullptr;
    // The bitmap refers to the caller's pixels without copying them, so they must stay in place
    // until dispose.
    if (create((i32)dims.x, (i32)dims.y, (i32)(dims.x * 4), GDIP_PIXEL_FORMAT_32BPP_RGB, const_cast<u8*>(bits[0]),
               &bitmap) != GDIP_OK)
        return false;
    // The parameter block holds only a pointer to this variable, which must therefore outlive the
    // save call.
    i32 quality = IMG_JPEG_QUALITY;
    EncoderParameters params = {};
    params.count = 1;
    params.parameter[0] = {GDIP_ENCODER_QUALITY, 1, GDIP_ENCODER_PARAMETER_TYPE_LONG, &quality};
    OutStream stream = {{&OUT_STREAM_OPS}, out};
    const bool saved = save(bitmap, &stream.base, &s_jpeg.encoder, &params) == GDIP_OK;
    dispose(bitmap);
    return saved;
}

void ImgJpegShutdown() {
    if (!s_jpeg.library)
        return;
    // The shutdown function lies inside the library, so it has to run before the library is freed.
    if (s_jpeg.shutdown)
        s_jpeg.shutdown(s_jpeg.token);
    GdiPlusFreeLibrary(s_jpeg.library);
    s_jpeg.library = nullptr;
}
