// The device window's cursor: a colour cursor of the window layer built from a 32 x 32 cursor
// texture of the graphics core. Level 0 is read twice, as alpha and as colour; texels whose
// alpha is below 128 are transparent, the others opaque. The colour is read as ARGB8888
// whatever the swap chain's format: the window layer's colour cursors are 32-bit.
#include "Base/Os/Linux/OsWin.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Img/ImgFmt.h"

namespace {

constexpr u32 CURSOR_SIDE = 32;
constexpr u8 OPAQUE_FROM = 128;

// Callback slots of the graphics core.
enum : u32 {
    CB_TEXTURE_BLT = 31,
    CB_TEXTURE_INFO = 34,
};

using TextureInfoProc = void (*)(u32 textureId, Coord2u* dims, u32* levels, u32* flags);
using TextureBltProc = void (*)(u32 textureId, u8* destBits, u32 destFormat, u32 destPitch, u32 level);

template <class Proc>
Proc Callback(u32 slot) {
    return GrDdiCallbackAs<Proc>(Dx9Callbacks(), slot);
}

}  // namespace

u32 Dx9SetCursorCommand(Dx9Context* context, const CGrCommand* cmd) {
    if (!(context->info.devCaps & DX9_CAP_HARDWARE_DEVICE))
        return DDI_UNSUPPORTED;
    const u32 textureId = Dx9Word(cmd, 8);
    if (textureId != DX9_INVALID_ID) {
        // The cursor's buffers hold 32 x 32 texels: a larger texture is refused.
        Coord2u dims{0, 0};
        u32 levels = 0, flags = 0;
        Callback<TextureInfoProc>(CB_TEXTURE_INFO)(textureId, &dims, &levels, &flags);
        if (dims.x > CURSOR_SIDE || dims.y > CURSOR_SIDE) {
            LogMsg(2, "Cursor texture %u is %u x %u, larger than %u x %u.", textureId, dims.x, dims.y, CURSOR_SIDE,
                   CURSOR_SIDE);
            return DDI_UNSUPPORTED;
        }
    }
    context->cursorTexture = textureId;
    context->cursorHotX = Dx9Word(cmd, 12);
    context->cursorHotY = Dx9Word(cmd, 16);
    Dx9DeviceBuildCursor(context);
    return DDI_OK;
}

void Dx9DeviceFreeCursor(Dx9Context* context) {
    if (!context->cursor)
        return;
    OsCursorSet(nullptr);
    OsCursorDestroy(context->cursor);
    context->cursor = nullptr;
}

void Dx9DeviceBuildCursor(Dx9Context* context) {
    Dx9DeviceFreeCursor(context);
    OsCursorSet(nullptr);
    if (context->cursorTexture == DX9_INVALID_ID)
        return;
    u8 alpha[CURSOR_SIDE * CURSOR_SIDE] = {};
    u32 color[CURSOR_SIDE * CURSOR_SIDE] = {};
    const TextureBltProc blt = Callback<TextureBltProc>(CB_TEXTURE_BLT);
    blt(context->cursorTexture, alpha, GR_FORMAT_A8, CURSOR_SIDE, 0);
    blt(context->cursorTexture, reinterpret_cast<u8*>(color), GR_FORMAT_ARGB8888, CURSOR_SIDE * 4, 0);
    for (u32 i = 0; i < CURSOR_SIDE * CURSOR_SIDE; ++i)
        color[i] = alpha[i] < OPAQUE_FROM ? 0 : color[i] | 0xFF000000;
    context->cursor = OsCursorCreate(color, CURSOR_SIDE, CURSOR_SIDE, (int)context->cursorHotX, (int)context->cursorHotY);
    if (context->cursor)
        OsCursorSet(context->cursor);
}

void Dx9DeviceShowCursor(Dx9Context* context) {
    if (context->cursor)
        OsCursorSet(context->cursor);
}
