// The imaging library's flat API, as far as the JPEG writer uses it: start-up and shutdown,
// the encoder listing, a bitmap over the caller's 32-bit rows, and a save through a stream
// object of the caller's. Encoding runs on libjpeg-turbo.
//
// The library is reached by name, as a code library would be: GdiPlusLoadLibrary answers
// GDIPLUS_LIBRARY_NAME with a handle, GdiPlusGetProcAddress gives the entry points by their
// published names, GdiPlusFreeLibrary lets the handle go. Nothing is loaded from disk.
//
// Records keep the published field order; fields that hold pointers are pointer-sized.
// Texts are char16_t.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/Rtl/Types.h"

constexpr const char* GDIPLUS_LIBRARY_NAME = "gdiplus.dll";
// The largest side the encoder takes; larger sides answer GDIP_INVALID_PARAMETER.
constexpr u32 GDIPLUS_MAX_SIDE = 65500;
// 32 bits a pixel, bytes blue, green, red, unused.
constexpr u32 GDIP_PIXEL_FORMAT_32BPP_RGB = 0x22009;
// The type of an encoder parameter's values: 32-bit integers.
constexpr u32 GDIP_ENCODER_PARAMETER_TYPE_LONG = 4;

using GpStatus = u32;
enum : GpStatus {
    GDIP_OK = 0,
    GDIP_GENERIC_ERROR = 1,
    GDIP_INVALID_PARAMETER = 2,
    GDIP_OUT_OF_MEMORY = 3,
    GDIP_WIN32_ERROR = 7,
    GDIP_NOT_IMPLEMENTED = 6,
    GDIP_UNKNOWN_IMAGE_FORMAT = 13,
    GDIP_GDIPLUS_NOT_INITIALIZED = 18,
};

// Stream results.
using GdiResult = i32;
constexpr GdiResult GDI_S_OK = 0;
constexpr GdiResult GDI_E_NOTIMPL = (GdiResult)0x80004001u;
constexpr GdiResult GDI_E_FAIL = (GdiResult)0x80004005u;

struct GdiGuid {
    u32 data1;
    u16 data2;
    u16 data3;
    u8 data4[8];
};

bool GdiGuidEqual(const GdiGuid& a, const GdiGuid& b);

// The published quality parameter: 1d5be4b5-fa4a-452d-9cdd-5db35105e7eb.
extern const GdiGuid GDIP_ENCODER_QUALITY;
// The class id of the library's JPEG encoder.
extern const GdiGuid GDIP_JPEG_ENCODER_CLSID;

struct GdiplusStartupInput {
    u32 gdiplusVersion;            // 1
    void* debugEventCallback;      // null
    i32 suppressBackgroundThread;  // 0: the library may run its own thread
    i32 suppressExternalCodecs;    // 1
};

struct ImageCodecInfo {
    GdiGuid clsid;
    GdiGuid formatId;
    const char16_t* codecName;
    const char16_t* dllName;
    const char16_t* formatDescription;
    const char16_t* filenameExtension;
    const char16_t* mimeType;
    u32 flags;
    u32 version;
    u32 sigCount;
    u32 sigSize;
    const u8* sigPattern;
    const u8* sigMask;
};

struct EncoderParameter {
    GdiGuid guid;
    u32 numberOfValues;
    u32 type;
    void* value;
};

struct EncoderParameters {
    u32 count;
    EncoderParameter parameter[1];
};

// A stream object: its first field is the operations table, in the order of the stream
// interface. The library writes the encoded bytes through `write` alone.
struct GdiStream;
struct GdiStreamOps {
    GdiResult (*queryInterface)(GdiStream* self, const GdiGuid* iid, void** out);
    u32 (*addRef)(GdiStream* self);
    u32 (*release)(GdiStream* self);
    GdiResult (*read)(GdiStream* self, void* data, u32 bytes, u32* read);
    GdiResult (*write)(GdiStream* self, const void* data, u32 bytes, u32* written);
    GdiResult (*seek)(GdiStream* self, i64 move, u32 origin, u64* position);
    GdiResult (*setSize)(GdiStream* self, u64 size);
    GdiResult (*copyTo)(GdiStream* self, GdiStream* dest, u64 bytes, u64* read, u64* written);
    GdiResult (*commit)(GdiStream* self, u32 flags);
    GdiResult (*revert)(GdiStream* self);
    GdiResult (*lockRegion)(GdiStream* self, u64 offset, u64 bytes, u32 type);
    GdiResult (*unlockRegion)(GdiStream* self, u64 offset, u64 bytes, u32 type);
    GdiResult (*stat)(GdiStream* self, void* stat, u32 flags);
    GdiResult (*clone)(GdiStream* self, GdiStream** out);
};
struct GdiStream {
    const GdiStreamOps* ops;
};

struct GpBitmap;

extern "C" {
using GdiplusStartupFn = GpStatus (*)(uintptr_t* token, const GdiplusStartupInput* input, void* output);
using GdiplusShutdownFn = void (*)(uintptr_t token);
using GdipGetImageEncodersSizeFn = GpStatus (*)(u32* count, u32* bytes);
using GdipGetImageEncodersFn = GpStatus (*)(u32 count, u32 bytes, ImageCodecInfo* encoders);
using GdipCreateBitmapFromScan0Fn = GpStatus (*)(i32 width, i32 height, i32 stride, u32 pixelFormat, u8* scan0,
                                                 GpBitmap** bitmap);
using GdipSaveImageToStreamFn = GpStatus (*)(GpBitmap* image, GdiStream* stream, const GdiGuid* clsid,
                                             const EncoderParameters* params);
using GdipDisposeImageFn = GpStatus (*)(GpBitmap* image);
}

// The library's handle, or null when the name is not the library's (or the test mode says it
// is absent). Each successful load must be matched by a free.
void* GdiPlusLoadLibrary(const char* name);
// An entry point by its published name; null when unknown (or removed by the test mode).
void* GdiPlusGetProcAddress(void* library, const char* name);
void GdiPlusFreeLibrary(void* library);

// Test mode: faults, and a log of the calls made, one line each ("GdiplusStartup",
// "GdipSaveImageToStream 0", "FreeLibrary", ...). Not for the program.
enum GdiPlusFault : u32 {
    GDIPLUS_FAULT_NONE = 0,
    GDIPLUS_FAULT_LIBRARY_ABSENT = 1 << 0,
    GDIPLUS_FAULT_STARTUP_FAILS = 1 << 1,
    GDIPLUS_FAULT_NO_JPEG = 1 << 2,        // the listing holds no "image/jpeg"
    GDIPLUS_FAULT_LISTING_TOO_BIG = 1 << 3,  // the listing's size is above 8,192 bytes
    GDIPLUS_FAULT_BITMAP_FAILS = 1 << 4,
    GDIPLUS_FAULT_SAVE_FAILS = 1 << 5,
};
void GdiPlusTestSetFaults(u32 faults);
// Makes GdiPlusGetProcAddress answer null for this name (null: none).
void GdiPlusTestSetMissing(const char* name);
// The calls made since the last clear, one per line.
const char* GdiPlusTestLog();
void GdiPlusTestClearLog();
