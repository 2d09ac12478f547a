// The imaging library's flat API on libjpeg-turbo: see GdiPlus.h.
#include "Platform/GdiPlus/GdiPlus.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <jpeglib.h>

namespace {

// Nothing here enforces this size; it serves only the oversized-listing fault, which reports one
// byte more, 8,193.
constexpr u32 MAX_LISTING_BYTES = 8192;
constexpr u32 OUTPUT_CHUNK = 64 * 1024;
constexpr int DEFAULT_QUALITY = 75;

// Library state and the test mode's faults and log, under one lock.
struct Library {
    // The mutex is not recursive, and Log, Faulty and Started each take it for themselves. Calling
    // one of them while a guard is in scope would deadlock, so functions take their own guard
    // after those calls.
    std::mutex lock;
    u32 loads = 0;
    u32 starts = 0;
    u32 faults = GDIPLUS_FAULT_NONE;
    std::string missing;
    std::string log;
    std::string logCopy;
} s_lib;

int s_handle;  // the library's handle is this object's address

void Log(const char* line) {
    std::lock_guard<std::mutex> guard(s_lib.lock);
    s_lib.log += line;
    s_lib.log += '\n';
}

bool Faulty(u32 fault) {
    std::lock_guard<std::mutex> guard(s_lib.lock);
    return (s_lib.faults & fault) != 0;
}

bool Started() {
    std::lock_guard<std::mutex> guard(s_lib.lock);
    return s_lib.starts > 0;
}

}  // namespace

// A const at namespace scope is private to its source file unless declared extern first; the
// header's extern declarations are what let other files link to these two.
const GdiGuid GDIP_ENCODER_QUALITY = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
const GdiGuid GDIP_JPEG_ENCODER_CLSID = {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

bool GdiGuidEqual(const GdiGuid& a, const GdiGuid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 && !memcmp(a.data4, b.data4, 8);
}

// ----- Encoder listing ------------------------------------------------------------------------

namespace {

struct CodecText {
    GdiGuid clsid;
    const char16_t* name;
    const char16_t* extension;
    const char16_t* mime;
};

const GdiGuid BMP_CLSID = {0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GdiGuid PNG_CLSID = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

// The listing: BMP and PNG are named but not encoded here; JPEG is the one that works.
const CodecText CODECS[] = {
    {BMP_CLSID, u"Built-in BMP Codec", u"*.BMP;*.DIB;*.RLE", u"image/bmp"},
    {GDIP_JPEG_ENCODER_CLSID, u"Built-in JPEG Codec", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg"},
    {PNG_CLSID, u"Built-in PNG Codec", u"*.PNG", u"image/png"},
};

// The size includes the terminating zero, which the packed copy needs: u"*.PNG" has 5 characters
// and takes (5 + 1) * 2 = 12 bytes.
size_t TextBytes(const char16_t* text) {
    size_t n = 0;
    while (text[n])
        ++n;
    return (n + 1) * sizeof(char16_t);
}

bool Listed(const CodecText& codec) {
    return !(GdiGuidEqual(codec.clsid, GDIP_JPEG_ENCODER_CLSID) && Faulty(GDIPLUS_FAULT_NO_JPEG));
}

// Both listing calls take their totals from here, so size and contents agree while the faults stay
// the same. With 8-byte pointers a record is 104 bytes; JPEG adds texts of 40 + 52 + 22, giving
// 218, and all three codecs come to 590.
void ListingSize(u32* count, u32* bytes) {
    *count = 0;
    size_t total = 0;
    for (const CodecText& codec : CODECS) {
        if (!Listed(codec))
            continue;
        ++*count;
        total += sizeof(ImageCodecInfo) + TextBytes(codec.name) + TextBytes(codec.extension) + TextBytes(codec.mime);
    }
    // Only the reported byte count grows; the codecs counted and later written stay the same.
    if (Faulty(GDIPLUS_FAULT_LISTING_TOO_BIG))
        total = MAX_LISTING_BYTES + 1;
    *bytes = (u32)total;
}

}  // namespace

extern "C" {

static GpStatus GdiplusStartupImpl(uintptr_t* token, const GdiplusStartupInput* input, void* output) {
    Log("GdiplusStartup");
    if (!token || !input || input->gdiplusVersion != 1)
        return GDIP_INVALID_PARAMETER;
    // Without suppressing the background thread the caller needs no output record.
    if (input->suppressBackgroundThread && !output)
        return GDIP_INVALID_PARAMETER;
    if (Faulty(GDIPLUS_FAULT_STARTUP_FAILS))
        return GDIP_GENERIC_ERROR;
    // The guard starts only here because Log and Faulty lock for themselves. The token is the new
    // start count, 1 for the first start, so it differs from the 0 that shutdown ignores.
    std::lock_guard<std::mutex> guard(s_lib.lock);
    *token = ++s_lib.starts;
    return GDIP_OK;
}

static void GdiplusShutdownImpl(uintptr_t token) {
    Log("GdiplusShutdown");
    std::lock_guard<std::mutex> guard(s_lib.lock);
    // Starts are counted, not matched by token: after two startups, one shutdown leaves the
    // library started.
    if (token && s_lib.starts)
        --s_lib.starts;
}

static GpStatus GdipGetImageEncodersSizeImpl(u32* count, u32* bytes) {
    Log("GdipGetImageEncodersSize");
    if (!count || !bytes)
        return GDIP_INVALID_PARAMETER;
    if (!Started())
        return GDIP_GDIPLUS_NOT_INITIALIZED;
    ListingSize(count, bytes);
    return GDIP_OK;
}

static GpStatus GdipGetImageEncodersImpl(u32 count, u32 bytes, ImageCodecInfo* encoders) {
    Log("GdipGetImageEncoders");
    if (!encoders)
        return GDIP_INVALID_PARAMETER;
    if (!Started())
        return GDIP_GDIPLUS_NOT_INITIALIZED;
    u32 needCount = 0, needBytes = 0;
    ListingSize(&needCount, &needBytes);
    // Both numbers must equal what the size call gives now. If a fault that alters the listing is
    // switched between the two calls, the caller gets an error instead of a listing that does not
    // fit its buffer.
    if (count != needCount || bytes != needBytes)
        return GDIP_GENERIC_ERROR;
    // The records first, their texts packed after them.
    u8* text = (u8*)(encoders + count);
    // Copies one text to the write position, moves that position past it and returns where the
    // copy lies. The records therefore point into the caller's own buffer and their texts last
    // only as long as it does.
    auto place = [&text](const char16_t* source) {
        const size_t n = TextBytes(source);
        memcpy(text, source, n);
        const char16_t* placed = (const char16_t*)text;
        text += n;
        return placed;
    };
    // Counted apart from the loop so that a codec left out of the listing leaves no gap between
    // records.
    u32 index = 0;
    for (const CodecText& codec : CODECS) {
        if (!Listed(codec))
            continue;
        ImageCodecInfo& info = encoders[index++];
        // Fields not set below, such as dllName and formatDescription, stay null, so a reader has
        // to allow for that.
        memset(&info, 0, sizeof(info));
        info.clsid = codec.clsid;
        info.codecName = place(codec.name);
        info.filenameExtension = place(codec.extension);
        info.mimeType = place(codec.mime);
        info.flags = 0x10007;  // encoder, decoder, supports bitmaps, built in
        info.version = 1;
    }
    return GDIP_OK;
}

}  // extern "C"

// ----- Bitmaps and saving ---------------------------------------------------------------------

struct GpBitmap {
    i32 width;
    i32 height;
    i32 stride;
    // Borrowed from the caller: the rows are read at save time, so they must outlive the bitmap's
    // last save.
    const u8* scan0;
};

namespace {

// Write slot's destination: whole chunks go to the caller's stream as they fill.
struct StreamDest {
    // Must stay the first member: libjpeg hands back a pointer to base, and the callbacks cast it
    // to the whole StreamDest. ErrorExit relies on the same layout.
    jpeg_destination_mgr base;
    GdiStream* stream;
    u8 buffer[OUTPUT_CHUNK];
    bool failed;
};

struct ErrorExit {
    jpeg_error_mgr base;
    jmp_buf jump;
};

bool Flush(StreamDest* dest, size_t bytes) {
    if (!bytes)
        return true;
    u32 written = 0;
    const GdiResult result = dest->stream->ops->write(dest->stream, dest->buffer, (u32)bytes, &written);
    // A short write counts as failure even when the stream answers GDI_S_OK. The failed mark later
    // tells Encode to blame the stream rather than the encoder.
    if (result != GDI_S_OK || written != bytes) {
        dest->failed = true;
        return false;
    }
    return true;
}

void InitDestination(j_compress_ptr info) {
    StreamDest* dest = (StreamDest*)info->dest;
    dest->base.next_output_byte = dest->buffer;
    dest->base.free_in_buffer = OUTPUT_CHUNK;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
    StreamDest* dest = (StreamDest*)info->dest;
    // libjpeg calls this when the buffer is full and expects all of it to be written, whatever the
    // pointer and free count say. The error exit does not return, so the buffer is reset only
    // after a good write.
    if (!Flush(dest, OUTPUT_CHUNK))
        (*info->err->error_exit)((j_common_ptr)info);
    InitDestination(info);
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    StreamDest* dest = (StreamDest*)info->dest;
    // Writes the part-filled last chunk: with 60,000 bytes free, 65,536 - 60,000 = 5,536 go out.
    // An empty remainder makes no write call.
    if (!Flush(dest, OUTPUT_CHUNK - dest->base.free_in_buffer))
        (*info->err->error_exit)((j_common_ptr)info);
}

// libjpeg's own error exit ends the process; this one returns to the save.
void ReturnOnError(j_common_ptr info) {
    longjmp(((ErrorExit*)info->err)->jump, 1);
}

void SilentMessage(j_common_ptr) {}

// The quality of the parameters: the default without one; -1 when a parameter is malformed.
int QualityOf(const EncoderParameters* params) {
    if (!params)
        return DEFAULT_QUALITY;
    int quality = DEFAULT_QUALITY;
    for (u32 i = 0; i < params->count; ++i) {
        const EncoderParameter& p = params->parameter[i];
        // Parameters of other kinds are skipped unchecked. When quality appears more than once the
        // last one counts, so 80 followed by 90 gives 90, but a malformed one anywhere fails the
        // save.
        if (!GdiGuidEqual(p.guid, GDIP_ENCODER_QUALITY))
            continue;
        if (p.numberOfValues != 1 || p.type != GDIP_ENCODER_PARAMETER_TYPE_LONG || !p.value)
            return -1;
        const i32 value = *(const i32*)p.value;
        if (value < 0 || value > 100)
            return -1;
        quality = value;
    }
    return quality;
}

// Encodes the bitmap as baseline JPEG with full-resolution chroma (screenshots hold UI text).
// Kept free of objects with destructors: the error exit jumps out of it.
GpStatus Encode(const GpBitmap* bitmap, GdiStream* stream, int quality) {
    jpeg_compress_struct info;
    ErrorExit error;
    // Allocated before setjmp and not reassigned after it, so the pointer still holds its value
    // when an error jumps back and the branch below can free it.
    StreamDest* dest = new StreamDest;
    dest->stream = stream;
    dest->failed = false;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = ReturnOnError;
    error.base.output_message = SilentMessage;
    // An error in any libjpeg call below lands here a second time with a nonzero value; this
    // branch then does the clean-up that the normal path does at the end.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        const bool streamFailed = dest->failed;
        delete dest;
        return streamFailed ? GDIP_WIN32_ERROR : GDIP_GENERIC_ERROR;
    }
    jpeg_create_compress(&info);
    dest->base.init_destination = InitDestination;
    dest->base.empty_output_buffer = EmptyOutputBuffer;
    dest->base.term_destination = TermDestination;
    info.dest = &dest->base;
    info.image_width = (JDIMENSION)bitmap->width;
    info.image_height = (JDIMENSION)bitmap->height;
    info.input_components = 4;
    // The input colour space has to be set before jpeg_set_defaults, which picks the JPEG's own
    // colour space from it. BGRX matches the bitmap's byte order, so rows need no conversion
    // first.
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // The defaults halve the chroma in both directions; equal factors of 1 keep it whole. This has
    // to follow jpeg_set_defaults, which would overwrite it.
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The offset is signed, so a negative stride walks upward through memory from the top row:
        // with stride -400, row 2 starts 800 bytes before scan0.
        JSAMPROW row = (JSAMPROW)(bitmap->scan0 + (ptrdiff_t)info.next_scanline * bitmap->stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing flushes the last chunk through TermDestination, so a stream failure can still jump
    // back from here; dest is freed only afterwards.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    delete dest;
    return GDIP_OK;
}

}  // namespace

extern "C" {

static GpStatus GdipCreateBitmapFromScan0Impl(i32 width, i32 height, i32 stride, u32 pixelFormat, u8* scan0,
                                              GpBitmap** bitmap) {
    Log("GdipCreateBitmapFromScan0");
    if (!bitmap)
        return GDIP_INVALID_PARAMETER;
    *bitmap = nullptr;
    if (!Started())
        return GDIP_GDIPLUS_NOT_INITIALIZED;
    // The stride's size is taken in 64 bits because negating the lowest i32 would overflow. A
    // width of 100 needs at least 400 bytes a row: -400 passes, 399 does not.
    if (width <= 0 || height <= 0 || (u32)width > GDIPLUS_MAX_SIDE || (u32)height > GDIPLUS_MAX_SIDE || !scan0 ||
        pixelFormat != GDIP_PIXEL_FORMAT_32BPP_RGB || (i64)(stride < 0 ? -(i64)stride : stride) < (i64)width * 4)
        return GDIP_INVALID_PARAMETER;
    if (Faulty(GDIPLUS_FAULT_BITMAP_FAILS))
        return GDIP_OUT_OF_MEMORY;
    *bitmap = new GpBitmap{width, height, stride, scan0};
    return GDIP_OK;
}

static GpStatus GdipSaveImageToStreamImpl(GpBitmap* image, GdiStream* stream, const GdiGuid* clsid,
                                          const EncoderParameters* params) {
    GpStatus status = GDIP_OK;
    // Worked out before the checks so that a malformed parameter, reported as -1, is refused
    // together with the null arguments.
    const int quality = QualityOf(params);
    if (!image || !stream || !stream->ops || !stream->ops->write || !clsid || quality < 0)
        status = GDIP_INVALID_PARAMETER;
    else if (!Started())
        status = GDIP_GDIPLUS_NOT_INITIALIZED;
    else if (!GdiGuidEqual(*clsid, GDIP_JPEG_ENCODER_CLSID))
        status = GDIP_UNKNOWN_IMAGE_FORMAT;
    else if (Faulty(GDIPLUS_FAULT_SAVE_FAILS))
        status = GDIP_WIN32_ERROR;
    else
        status = Encode(image, stream, quality);
    // Each outcome meets here so that the log line can carry the status; it is therefore written
    // after the stream calls of the save. The longest line, 21 letters, a space, 10 digits and the
    // zero, needs 33 bytes.
    char line[48];
    snprintf(line, sizeof(line), "GdipSaveImageToStream %u", status);
    Log(line);
    return status;
}

static GpStatus GdipDisposeImageImpl(GpBitmap* image) {
    Log("GdipDisposeImage");
    if (!image)
        return GDIP_INVALID_PARAMETER;
    // Frees the record alone; the pixel rows remain the caller's.
    delete image;
    return GDIP_OK;
}

}  // extern "C"

// ----- The library by name --------------------------------------------------------------------

namespace {

// The cast to void* drops the signature, so the compiler cannot check an entry against its Fn type
// in the header. Change both together.
struct Entry {
    const char* name;
    void* proc;
};

const Entry ENTRIES[] = {
    {"GdiplusStartup", (void*)&GdiplusStartupImpl},
    {"GdiplusShutdown", (void*)&GdiplusShutdownImpl},
    {"GdipGetImageEncodersSize", (void*)&GdipGetImageEncodersSizeImpl},
    {"GdipGetImageEncoders", (void*)&GdipGetImageEncodersImpl},
    {"GdipCreateBitmapFromScan0", (void*)&GdipCreateBitmapFromScan0Impl},
    {"GdipSaveImageToStream", (void*)&GdipSaveImageToStreamImpl},
    {"GdipDisposeImage", (void*)&GdipDisposeImageImpl},
};

}  // namespace

void* GdiPlusLoadLibrary(const char* name) {
    Log("LoadLibrary");
    if (!name || strcasecmp(name, GDIPLUS_LIBRARY_NAME) != 0 || Faulty(GDIPLUS_FAULT_LIBRARY_ABSENT))
        return nullptr;
    std::lock_guard<std::mutex> guard(s_lib.lock);
    ++s_lib.loads;
    return &s_handle;
}

void* GdiPlusGetProcAddress(void* library, const char* name) {
    if (library != &s_handle || !name)
        return nullptr;
    {
        // The lock covers only the test setting; the table below is constant and is searched
        // without it.
        std::lock_guard<std::mutex> guard(s_lib.lock);
        if (s_lib.missing == name)
            return nullptr;
    }
    for (const Entry& entry : ENTRIES)
        if (!strcmp(entry.name, name))
            return entry.proc;
    return nullptr;
}

void GdiPlusFreeLibrary(void* library) {
    Log("FreeLibrary");
    std::lock_guard<std::mutex> guard(s_lib.lock);
    if (library == &s_handle && s_lib.loads)
        --s_lib.loads;
}

// ----- Test mode ------------------------------------------------------------------------------

void GdiPlusTestSetFaults(u32 faults) {
    std::lock_guard<std::mutex> guard(s_lib.lock);
    // Replaces the whole set, so faults wanted together go in one call: NO_JPEG | SAVE_FAILS is 4
    // | 32 = 36.
    s_lib.faults = faults;
}

void GdiPlusTestSetMissing(const char* name) {
    std::lock_guard<std::mutex> guard(s_lib.lock);
    s_lib.missing = name ? name : "";
}

const char* GdiPlusTestLog() {
    std::lock_guard<std::mutex> guard(s_lib.lock);
    // The caller gets a pointer into this copy, so later logged calls or a clear do not disturb
    // it. The next GdiPlusTestLog call rewrites the copy, so older pointers must not be used after
    // that.
    s_lib.logCopy = s_lib.log;
    return s_lib.logCopy.c_str();
}

void GdiPlusTestClearLog() {
    std::lock_guard<std::mutex> guard(s_lib.lock);
    s_lib.log.clear();
}
