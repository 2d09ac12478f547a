// Cursors: the six system cursors (built from the default arrow, replaceable by cursor files),
// a frame's own cursor, which of them is shown (that of the frame under the mouse, else the
// system cursor the non-client part selected), the show counter, and the drag frame that
// follows the mouse. A device with a hardware cursor receives the shown cursor's texture; any
// other device draws a 32-pixel quad of it over the interface after every render pass.
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrInput.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Gr/Img/ImgBlt.h"

struct FrameCursorArt {
    u32 hotX = 0, hotY = 0;          // texels from the texture's top left
    HGrMaterial material = nullptr;  // the software cursor's, made on first use
    HGrTexture texture = nullptr;    // 32 x 32
    bool dirty = true;               // must be handed to the device again
};

namespace {

constexpr u32 CURSOR_SIDE = 32;
constexpr u32 CURSOR_TEXTURE_FLAGS = GR_TEXTURE_CURSOR | GR_TEXTURE_ENABLE_MODIFICATION;
constexpr u32 ADAPTER_HARDWARE_CURSOR = 0x40;
constexpr u32 CURSOR_TEXTURE_OP = 7;
constexpr u32 CURSOR_MATERIAL_FLAGS = 0x3E0;
constexpr u32 CURSOR_SORT_ORDER = 11;
constexpr u32 RENDER_FLAGS = 1;

// The default arrow: 8 x 8 DXT1 blocks of black (colour 0) and white (colour 1), whose 2-bit
// texel indices (row by row, the first texel in the low bits) pick black (0), white (1) or
// transparent (3). The tip is texel 0, 0.
constexpr u16 ARROW_BLACK = 0x0000, ARROW_WHITE = 0xFFFF;
constexpr u32 ARROW_INDICES[64] = {
    0x14C4F0FC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0x54545454, 0x15C5F1FC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0x54545454, 0x15555555, 0x00C5F1FC, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xF0C41454, 0x4F535314, 0xF1FCFCFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFC, 0xFF3F3F4F, 0xF0C5C5F1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
};

// A loaded cursor file, kept until the last frame goes.
struct CursorFile {
    char16_t* name = nullptr;
    HGrTexture texture = nullptr;
    CHashLink link;
};

struct CursorState {
    FrameCursorArt sysArt[FRAME_CURSORS];
    FrameCursorArt* activeArt = &sysArt[0];
    CFrame* cursorFrame = nullptr;  // the frame whose cursor is shown
    u32 systemIndex = 0;
    u32 partCount = 0;     // live frames
    bool hardware = false;  // the device takes the cursor texture
    HGrModel model = nullptr;  // the software cursor
    float mouseX = 0, mouseY = 0;  // 0 to 1 of the interface's width and height
    CFrame* dragFrame = nullptr;
    FrameVec2 dragGrab{0, 0};  // the mouse point's offset from the drag frame's bottom left
    THashTable<CursorFile> files{LINK_OFFSET(CursorFile, link)};
};

CursorState& S() {
    static CursorState s;
    return s;
}

// The show counter outlives the frames: start-up may hide the cursor before the root exists.
i32 s_showCount = 0;

// The side of the software cursor in interface units: 32 screen pixels.
float CursorSide() {
    return (float)CURSOR_SIDE * FrameG().pixelSize;
}

// The slot's material for the software cursor, made once.
HGrMaterial MaterialOf(FrameCursorArt* art) {
    if (!art->material) {
        const u32 op = CURSOR_TEXTURE_OP, arg = 0;
        art->material = GrMaterialCreate(1, &art->texture, &op, &arg, nullptr, nullptr, CURSOR_MATERIAL_FLAGS,
                                         CURSOR_SORT_ORDER);
    }
    return art->material;
}

void ApplyToModel(FrameCursorArt* art) {
    CursorState& s = S();
    GrModelSetMaterial(s.model, 0, MaterialOf(art));
    // The centre of the hot-spot texel lies on the model's origin.
    const float side = CursorSide();
    const float x = -((float)art->hotX / CURSOR_SIDE + 1.0f / (2 * CURSOR_SIDE)) * side;
    const float y = -(1.0f - (float)art->hotY / CURSOR_SIDE - 1.0f / (2 * CURSOR_SIDE)) * side;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{x, y, 0});
    GrModelSetTransform(s.model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

void PlaceModel(const CFrame* root) {
    CursorState& s = S();
    if (!s.model || !root)
        return;
    const FrameGlobals& g = FrameG();
    FrameSetFrameViewportFrame(root);
    GrTransformTranslate(GR_TRANSFORM_VIEW, GrVec3{s.mouseX * g.rootWidth, s.mouseY * g.rootHeight, 0});
    GrModelSetView(s.model);
    FrameViewportPop();
}

void CreateModel() {
    CursorState& s = S();
    const float side = CursorSide();
    s.model = FrameBuildQuad(FrameRect{0, 0, side, side}, FrameVec2{0, 0}, FrameVec2{1, 1}, MaterialOf(&s.sysArt[0]));
}

void Activate(FrameCursorArt* art) {
    CursorState& s = S();
    if (art == s.activeArt)
        return;
    s.activeArt = art;
    if (s.model)
        ApplyToModel(art);
    else
        art->dirty = true;
}

// A slot changed: shown now if it belongs to the frame under the mouse.
void Changed(CFrame* f) {
    CursorState& s = S();
    if (f && f == s.cursorFrame) {
        if (s.activeArt == f->cursor && s.model)
            ApplyToModel(f->cursor);
        Activate(f->cursor);
    } else if (!f && s.model) {
        ApplyToModel(s.activeArt);
    }
}

// The slot takes the picture: drawn into its texture, or a handle of the source's own.
void CopyInto(FrameCursorArt* art, HGrTexture source, u32 bltFlags) {
    if (art->texture) {
        GrTextureBlt(art->texture, Coord2u{0, 0}, source, bltFlags);
    } else {
        art->texture = GrTextureDuplicate(source);
    }
    art->dirty = true;
}

void ReleaseArt(FrameCursorArt* art) {
    if (art->material)
        HandleClose(art->material);
    if (art->texture)
        HandleClose(art->texture);
    *art = FrameCursorArt{};
}

// A cursor file's texture, loaded once per name (case ignored); null, with a log line, when
// the file gives no 32 x 32 picture: cursor files are content.
HGrTexture CursorFileTexture(const char16_t* name) {
    CursorState& s = S();
    const u32 hash = StrHashI(name);
    if (CursorFile* r = s.files.Find(hash, [name](const CursorFile* c) { return StrCmpI(c->name, name) == 0; }))
        return r->texture;
    // An archive file's two-character name is not text: the log names its number.
    const FilePrintName shown(name);
    HGrTexture texture = GrTextureCreateFromFile(name, CURSOR_TEXTURE_FLAGS);
    if (!texture) {
        LOG_AT(2, "Frame: the cursor file %S gives no texture", shown.Text());
        return nullptr;
    }
    Coord2u dims{0, 0};
    u32 levels = 0, flags = 0;
    DdiTextureGetInfo(GrTextureGetDataId(texture), &dims, &levels, &flags);
    if (dims.x != CURSOR_SIDE || dims.y != CURSOR_SIDE) {
        LOG_AT(2, "Frame: the cursor file %S is %u x %u, not %u x %u", shown.Text(), dims.x, dims.y, CURSOR_SIDE,
               CURSOR_SIDE);
        HandleClose(texture);
        return nullptr;
    }
    CursorFile* r = new CursorFile;
    const u32 len = StrLen(name);
    r->name = new char16_t[len + 1];
    std::memcpy(r->name, name, (len + 1) * sizeof(char16_t));
    r->texture = texture;
    s.files.Add(r, hash);
    return texture;
}

void FlushFiles() {
    CursorState& s = S();
    while (CursorFile* r = s.files.Head()) {
        s.files.Unlink(r);
        HandleClose(r->texture);
        delete[] r->name;
        delete r;
    }
}

HGrTexture DefaultTexture() {
    u8 blocks[64 * 8];
    for (u32 i = 0; i < 64; ++i) {
        u8* b = blocks + i * 8;
        std::memcpy(b, &ARROW_BLACK, 2);
        std::memcpy(b + 2, &ARROW_WHITE, 2);
        std::memcpy(b + 4, &ARROW_INDICES[i], 4);
    }
    const u8* levels[1] = {blocks};
    return GrTextureCreate(levels, GR_FORMAT_DXT1, Coord2u{CURSOR_SIDE, CURSOR_SIDE}, 1, CURSOR_TEXTURE_FLAGS);
}

// The frame's own slot, made on first need.
FrameCursorArt* OwnArt(CFrame* f) {
    if (!f->cursor)
        f->cursor = new FrameCursorArt;
    return f->cursor;
}

// Where the drag frame's bottom left goes: the mouse point less the grab offset.
FrameVec2 DragFramePosition() {
    const CursorState& s = S();
    const FrameGlobals& g = FrameG();
    return FrameVec2{s.mouseX * g.rootWidth - s.dragGrab.x, s.mouseY * g.rootHeight - s.dragGrab.y};
}

}  // namespace

void FrameCursorPartCreate(CFrame* f) {
    CursorState& s = S();
    if (s.partCount++)
        return;
    HGrTexture arrow = DefaultTexture();
    for (FrameCursorArt& art : s.sysArt) {
        CopyInto(&art, arrow, 0);
        art.hotX = art.hotY = 0;
    }
    HandleClose(arrow);
    s.hardware = false;
    if (GrDeviceExists()) {
        u32 flags = 0;
        GrDeviceGetAdapterInfo(GrDeviceGetInterface(nullptr), 0, 0, nullptr, &flags, nullptr);
        s.hardware = (flags & ADAPTER_HARDWARE_CURSOR) != 0;
        if (!s.hardware) {
            CreateModel();
            ApplyToModel(&s.sysArt[0]);
            PlaceModel(FrameG().root ? FrameG().root : f);
        }
    }
    s.activeArt = nullptr;
    Activate(&s.sysArt[s.systemIndex]);
}

void FrameSetCursor(FrameId frameId, u32 cursor) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    CFrame* f = FrameFromId(frameId);
    FrameCursorArt* art = OwnArt(f);
    const FrameCursorArt& from = S().sysArt[cursor];
    if (from.texture)
        CopyInto(art, from.texture, 0);
    art->hotX = from.hotX;
    art->hotY = from.hotY;
    Changed(f);
}

void FrameSetCursorFile(FrameId frameId, const char16_t* filename) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(filename, "filename");
    CFrame* f = FrameFromId(frameId);
    HGrTexture texture = CursorFileTexture(filename);
    if (!texture)
        return;
    CopyInto(OwnArt(f), texture, GR_BLT_ALPHA_BLEND);
    Changed(f);
}

void FrameSetCursorTexture(FrameId frameId, HGrTexture texture) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(texture, "texture");
    CFrame* f = FrameFromId(frameId);
    CopyInto(OwnArt(f), texture, GR_BLT_ALPHA_BLEND);
    Changed(f);
}

void FrameSetCursorImage(FrameId frameId, const char16_t* filename, u32 hotX, u32 hotY) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(filename, "filename");
    CFrame* f = FrameFromId(frameId);
    HGrTexture texture = CursorFileTexture(filename);
    if (!texture)
        return;
    FrameCursorArt* art = OwnArt(f);
    CopyInto(art, texture, 0);
    art->hotX = hotX;
    art->hotY = hotY;
    Changed(f);
}

void FrameSetSystemCursorFile(u32 cursor, const char16_t* filename, u32 hotX, u32 hotY) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    ASSERTMSG(filename, "filename");
    CursorState& s = S();
    HGrTexture texture = CursorFileTexture(filename);
    if (!texture)
        return;
    FrameCursorArt* art = &s.sysArt[cursor];
    CopyInto(art, texture, 0);
    art->hotX = hotX;
    art->hotY = hotY;
    if (art == s.activeArt)
        Changed(nullptr);
}

void FrameClearCursor(FrameId frameId) {
    ASSERTMSG(frameId, "frameId");
    CFrame* f = FrameFromId(frameId);
    if (!f->cursor)
        return;
    CursorState& s = S();
    if (s.activeArt == f->cursor)
        Activate(&s.sysArt[0]);
    ReleaseArt(f->cursor);
    delete f->cursor;
    f->cursor = nullptr;
}

void FrameSetSystemCursorIndex(u32 cursor) {
    ASSERTMSG(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    CursorState& s = S();
    s.systemIndex = cursor;
    if (!s.cursorFrame)
        Activate(&s.sysArt[cursor]);
}

i32 FrameGetActiveSystemCursor() {
    CursorState& s = S();
    for (u32 i = 0; i < FRAME_CURSORS; ++i) {
        if (s.activeArt == &s.sysArt[i])
            return (i32)i;
    }
    return -1;
}

void FrameCursorSetHoverFrame(CFrame* f) {
    CursorState& s = S();
    s.cursorFrame = f;
    if (!f)
        Activate(&s.sysArt[s.systemIndex]);
    else
        Activate(f->cursor ? f->cursor : &s.sysArt[0]);
}

void FrameShowCursor(bool show) {
    const i32 old = s_showCount;
    s_showCount += show ? 1 : -1;
    CursorState& s = S();
    if (!s.hardware || !s.partCount)
        return;
    if (show && old < 0) {
        s.activeArt->dirty = true;
    } else if (!show && old >= 0 && GrDeviceExists()) {
        const i32 hot[2] = {0, 0};
        GrDeviceSetCursor(nullptr, nullptr, hot);
    }
}

i32 FrameCursorShowCount() {
    return s_showCount;
}

bool FrameIsCursorShown() {
    return s_showCount >= 0;
}

void FrameCursorOnMousePos(float x, float y) {
    CursorState& s = S();
    s.mouseX = x;
    s.mouseY = y;
    // Mouse events may come before the root frame exists or after it went.
    PlaceModel(FrameG().root);
    if (s.dragFrame)
        FrameMove(FrameIdOf(s.dragFrame), DragFramePosition());
}

FrameId FrameCreateDragFrame(u32 style, FrameProc frameProc, uintptr_t createParam, FrameVec2 size, FrameVec2 grab) {
    CursorState& s = S();
    ASSERTMSG(frameProc && !s.dragFrame, "frameProc && !s_dragFrame");
    CFrame* root = FrameG().root;
    ASSERTMSG(root, "root");
    CFrame* f = FrameCreateFrame(root, style | FRAME_STYLE_POPUP, FRAME_CHILD_DRAG, frameProc, createParam, nullptr);
    if (!f)
        return 0;  // a handler of its creation destroyed it
    const FrameId id = FrameIdOf(f);
    s.dragFrame = f;
    s.dragGrab = grab;
    // Never under the mouse: the frames below it are the drop targets.
    FrameSetMouseFlags(id, 0, 0xFFFFFFFFu);
    FrameSetRectAnchored(id, DragFramePosition(), size, ANCHOR_LEFT | ANCHOR_BOTTOM);
    return id;
}

void FrameDestroyDragFrame() {
    FrameCursorEndDrag();
}

bool FrameCursorIsDragFrame(const CFrame* f) {
    return f && f == S().dragFrame;
}

void FrameCursorEndDrag() {
    CursorState& s = S();
    CFrame* f = s.dragFrame;
    s.dragFrame = nullptr;
    if (f && !f->tearingDown)
        FrameClose(FrameIdOf(f));
}

void FrameCursorPartDestroy(CFrame* f) {
    CursorState& s = S();
    if (f == s.dragFrame)
        s.dragFrame = nullptr;
    if (f == s.cursorFrame) {
        s.cursorFrame = nullptr;
        Activate(&s.sysArt[0]);
    }
    if (f->cursor) {
        if (s.activeArt == f->cursor)
            Activate(&s.sysArt[0]);
        ReleaseArt(f->cursor);
        delete f->cursor;
        f->cursor = nullptr;
    }
    ASSERTMSG(s.partCount, "s_cursorCount");
    if (--s.partCount)
        return;
    if (s.model) {
        HandleClose(s.model);
        s.model = nullptr;
    }
    for (FrameCursorArt& art : s.sysArt)
        ReleaseArt(&art);
    FlushFiles();
    s.activeArt = &s.sysArt[0];
    s.systemIndex = 0;
    s.hardware = false;
}

void FrameCursorUpload() {
    CursorState& s = S();
    if (!s.hardware || s_showCount < 0 || !s.activeArt->dirty || !GrDeviceExists())
        return;
    ASSERTMSG(s.activeArt->texture, "m_texture");
    // The hand-over switches textures, which a sub-frame in progress may not see.
    if (GrDeviceInSubFrame(nullptr))
        GrDeviceFlush(nullptr);
    const i32 hot[2] = {(i32)s.activeArt->hotX, (i32)s.activeArt->hotY};
    GrDeviceSetCursor(nullptr, s.activeArt->texture, hot);
    s.activeArt->dirty = false;
}

void FrameCursorRender() {
    CursorState& s = S();
    if (s_showCount < 0 || !s.model)
        return;
    const void* model = s.model;
    GrDeviceRenderModels(nullptr, 1, &model, RENDER_FLAGS);
}

void FrameCursorOnWindowSize(u32, u32) {
    CursorState& s = S();
    if (!s.model)
        return;
    ASSERTMSG(s.activeArt, "s_activeArt");
    HandleClose(s.model);
    CreateModel();
    ApplyToModel(s.activeArt);
    PlaceModel(FrameG().root);
}

HGrModel FrameCursorGetModel() {
    return S().model;
}
