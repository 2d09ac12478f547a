// Image lists: equally sized images packed into page textures and reached by index. A list may
// have a second layer whose pages the page material draws over the first one's.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/Img/ImgBlt.h"

namespace {

// Maps an image index to a page and a cell on it, writes pixels into the cell and hands out a
// material for the page. Writes go through WriteImage, which finds the cell with Place and gets
// the page from GetPage, creating it if needed. Reads go through PageMaterial, which builds and
// caches one material per page from the layers that have that page. The two meet in GetPage: a new
// page texture discards the cached material, so a layer first written later still shows up.
constexpr u32 IMAGE_LIST_KEY = 0;
constexpr u32 PAGE_TEXTURE_FLAGS = 0x70;
constexpr u32 PAGE_MATERIAL_FLAGS = 0x3E0;

// The list owns its page textures and cached materials and closes them when it is destroyed.
class CFrameImageList : public CHandleObject {
public:
    ~CFrameImageList() override;

    u32 m_layerCount = 1;
    // The layer arrays are indexed by layer; entries from m_layerCount on are not in use yet.
    u32 m_format[FRAME_IMAGE_LIST_LAYERS] = {};
    u32 m_textureOp[FRAME_IMAGE_LIST_LAYERS] = {};
    u32 m_opArg[FRAME_IMAGE_LIST_LAYERS] = {};
    // Indexed by layer, then page. A null entry is a page that this layer has not needed yet.
    TArray<HGrTexture> m_pages[FRAME_IMAGE_LIST_LAYERS] = {TArray<HGrTexture>(64), TArray<HGrTexture>(64)};
    // One material per page, shared by both layers; null means it is built on next use.
    TArray<HGrMaterial> m_materials{64};
    Coord2u m_imgDims{};
    Coord2u m_pageDims{};
    // The lowest index not yet handed out. Those below it are in use or listed in m_free.
    u32 m_nextIndex = 0;
    TArray<u32> m_free{64};
    u32 m_materialFlags = 0;
    u32 m_sortOrder = 0;
};

CFrameImageList::~CFrameImageList() {
    ASSERTMSG(!m_refCount, "!m_refCount");
    for (auto& pages : m_pages) {
        for (u32 i = 0; i < pages.Count(); ++i)
            HandleCloseSafe(pages[i]);
    }
    for (u32 i = 0; i < m_materials.Count(); ++i)
        HandleCloseSafe(m_materials[i]);
}

CFrameImageList* List(HFrameImageList list) {
    CFrameImageList* l = HandleLookupAs<CFrameImageList>(list, IMAGE_LIST_KEY);
    ASSERTMSG(l, "ptr");
    return l;
}

HFrameImageList MakeHandle(CFrameImageList* l) {
    return HandleCreateAs<HFrameImageList>(l, "HFrameImageList", IMAGE_LIST_KEY);
}

void SetLayer(CFrameImageList* l, u32 layer, u32 format, u32 textureOp, u32 opArg) {
    l->m_format[layer] = format;
    l->m_textureOp[layer] = textureOp;
    l->m_opArg[layer] = opArg | 0x180;
}

// 48 gives 64, 64 stays 64 and 0 gives 1. v must not exceed 0x80000000, the highest power a u32
// can hold.
u32 PowerOfTwoAtLeast(u32 v) {
    u32 p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Cells fill a page row by row. With pages of 128 by 64 and images of 32 by 32 there are 4 columns
// and 8 cells, so index 13 is on page 1, cell 5, at (32, 32). Space too narrow for a whole cell
// stays unused. The index itself is not checked here; that is left to CheckIndex.
void Place(const CFrameImageList* l, u32 index, u32* page, Coord2u* pos) {
    const u32 columns = l->m_pageDims.x / l->m_imgDims.x;
    const u32 perPage = columns * (l->m_pageDims.y / l->m_imgDims.y);
    ASSERTMSG(perPage, "perPage");
    const u32 onPage = index % perPage;
    *page = index / perPage;
    pos->x = l->m_imgDims.x * (onPage % columns);
    pos->y = l->m_imgDims.y * (onPage / columns);
    ASSERTMSG(pos->x < l->m_pageDims.x, "pos->x < m_pageDims.x");
    ASSERTMSG(pos->y < l->m_pageDims.y, "pos->y < m_pageDims.y");
}

// Scans the whole free list, so the cost grows with the number of freed images. It also catches an
// index freed twice.
void CheckIndex(const CFrameImageList* l, u32 index) {
    ASSERTMSG(index < l->m_nextIndex, "index < m_nextIndex");
    for (u32 i = 0; i < l->m_free.Count(); ++i)
        ASSERTMSG(index != l->m_free[i], "index != *ptr");
}

// The page texture of a layer, made empty on first write; a page that changes drops its
// material so that the next use builds it with the new page.
HGrTexture GetPage(CFrameImageList* l, u32 layer, u32 page) {
    TArray<HGrTexture>& pages = l->m_pages[layer];
    if (page < pages.Count() && pages[page])
        return pages[page];
    while (pages.Count() <= page)
        pages.Add(nullptr);
    pages[page] = GrTextureCreateEmpty(l->m_format[layer], l->m_pageDims, 0, PAGE_TEXTURE_FLAGS);
    // The cached material was built without this page and would go on hiding the layer.
    if (page < l->m_materials.Count() && l->m_materials[page]) {
        HandleClose(l->m_materials[page]);
        l->m_materials[page] = nullptr;
    }
    return pages[page];
}

HGrMaterial PageMaterial(CFrameImageList* l, u32 page) {
    while (l->m_materials.Count() <= page)
        l->m_materials.Add(nullptr);
    if (!l->m_materials[page]) {
        HGrTexture textures[FRAME_IMAGE_LIST_LAYERS];
        u32 ops[FRAME_IMAGE_LIST_LAYERS], args[FRAME_IMAGE_LIST_LAYERS];
        u32 n = 0;
        for (u32 layer = 0; layer < l->m_layerCount; ++layer) {
            const TArray<HGrTexture>& pages = l->m_pages[layer];
            // Layers without this page are left out and the rest close up, so a page written only
            // on layer 1 gets a one-layer material with layer 1's op and argument. The loop order
            // keeps layer 0 at the bottom.
            if (page >= pages.Count() || !pages[page])
                continue;
            textures[n] = pages[page];
            ops[n] = l->m_textureOp[layer];
            args[n] = l->m_opArg[layer];
            ++n;
        }
        l->m_materials[page] = GrMaterialCreate(n, textures, ops, args, nullptr, nullptr,
                                                l->m_materialFlags | PAGE_MATERIAL_FLAGS, l->m_sortOrder);
    }
    return l->m_materials[page];
}

// Copies a rectangle of a texture into the image at an offset, on the layer of flags bit 1.
void WriteImage(CFrameImageList* l, u32 index, Coord2u offset, HGrTexture source, const Rect2u& rect, u32 mode,
                u32 flags) {
    CheckIndex(l, index);
    // Bit 0 of flags asks for alpha blending, bit 1 picks the layer: 3 blends onto layer 1, 0
    // overwrites on layer 0.
    const u32 layer = (flags >> 1) & 1;
    ASSERTMSG(layer < l->m_layerCount, "layer < m_layerCount");
    u32 page;
    Coord2u pos;
    Place(l, index, &page, &pos);
    HGrTexture target = GetPage(l, layer, page);
    // Offset plus rectangle must stay within the image size; nothing here clips to the cell, and
    // anything beyond it lands on a neighbour.
    const Coord2u at{pos.x + offset.x, pos.y + offset.y};
    GrTextureBltRect(target, at, source, rect, mode, (flags & 1) ? (u32)GR_BLT_ALPHA_BLEND : 0u);
}

}  // namespace

HFrameImageList FrameImageListCreate(u32 format, u32 textureOp, u32 opArg, Coord2u imgDims, Coord2u artDims,
                                     const char16_t* artFilename, u32 imageCount) {
    ASSERTMSG(artFilename, "artFilename");
    ASSERTMSG(imgDims.x, "imgDims.x");
    ASSERTMSG(imgDims.y, "imgDims.y");
    ASSERTMSG(artDims.x >= imgDims.x, "artDims.x >= imgDims.x");
    ASSERTMSG(artDims.y >= imgDims.y, "artDims.y >= imgDims.y");
    auto* l = new CFrameImageList;
    SetLayer(l, 0, format, textureOp, opArg);
    l->m_imgDims = imgDims;
    l->m_pageDims = artDims;
    // The art file becomes page 0, and its size is the size of each page added later.
    l->m_pages[0].Add(GrTextureCreateFromFile(artFilename, PAGE_TEXTURE_FLAGS));
    // The first imageCount indices count as allocated, so new images get the numbers after them.
    l->m_nextIndex = imageCount;
    return MakeHandle(l);
}

HFrameImageList FrameImageListCreateBlank(u32 format, u32 textureOp, u32 opArg, Coord2u imgDims) {
    ASSERTMSG(imgDims.x, "imgDims.x");
    ASSERTMSG(imgDims.y, "imgDims.y");
    // A side past the page cap would leave no column or row to place images in.
    ASSERTMSG(imgDims.x <= FRAME_IMAGE_LIST_MAX_DIM && imgDims.y <= FRAME_IMAGE_LIST_MAX_DIM, "imgDims <= 512");
    auto* l = new CFrameImageList;
    SetLayer(l, 0, format, textureOp, opArg);
    l->m_imgDims = imgDims;
    // Sides of 48 and 20 give a page of 64 by 32. As rounding up never doubles a side, such a page
    // holds exactly one image.
    l->m_pageDims = {PowerOfTwoAtLeast(imgDims.x), PowerOfTwoAtLeast(imgDims.y)};
    return MakeHandle(l);
}

// Materials already cached stay as they are until the first write to the new layer creates its
// page there.
void FrameImageListAddLayer(HFrameImageList list, u32 format, u32 textureOp, u32 opArg) {
    ASSERTMSG(list, "imgList");
    CFrameImageList* l = List(list);
    const u32 layer = l->m_layerCount;
    ASSERTMSG(layer < FRAME_IMAGE_LIST_LAYERS, "layer < LAYERS");
    SetLayer(l, layer, format, textureOp, opArg);
    l->m_layerCount = layer + 1;
}

// Read when a page material is built, so materials already cached keep the old values. Set them
// before the first FrameImageListGetImage.
void FrameImageListSetMaterialParams(HFrameImageList list, u32 materialFlags, u32 sortOrder) {
    CFrameImageList* l = List(list);
    l->m_materialFlags = materialFlags;
    l->m_sortOrder = sortOrder;
}

// Reuses the index freed last before taking a new one. The cell is not cleared, so a reused image
// shows its old pixels until it is written.
u32 FrameImageListAllocImage(HFrameImageList list) {
    CFrameImageList* l = List(list);
    if (l->m_free.Count()) {
        const u32 index = *l->m_free.Top();
        l->m_free.Pop();
        return index;
    }
    return l->m_nextIndex++;
}

void FrameImageListFreeImage(HFrameImageList list, u32 index) {
    CFrameImageList* l = List(list);
    CheckIndex(l, index);
    l->m_free.Add(index);
}

// Returns a new reference to the page's material, which the caller must close, and the image's
// place on the page in texture coordinates.
HGrMaterial FrameImageListGetImage(HFrameImageList list, u32 index, FrameVec2* texDims, FrameVec2* texPos) {
    ASSERTMSG(list, "imgList");
    ASSERTMSG(texDims, "texDims");
    ASSERTMSG(texPos, "texPos");
    CFrameImageList* l = List(list);
    u32 page;
    Coord2u pos;
    Place(l, index, &page, &pos);
    const float W = (float)l->m_pageDims.x, H = (float)l->m_pageDims.y;
    // The area runs from the centre of the first texel to the centre of the last, so filtering
    // does not pull in neighbouring images. An image 32 wide at x 32 on a page of 128 starts at
    // 32.5 / 128 and spans 31 / 128.
    texDims->x = (float)(l->m_imgDims.x - 1) / W;
    texDims->y = (float)(l->m_imgDims.y - 1) / H;
    texPos->x = (float)pos.x / W + 0.5f / W;
    texPos->y = (float)pos.y / H + 0.5f / H;
    HGrMaterial material = PageMaterial(l, page);
    return material ? reinterpret_cast<HGrMaterial>(HandleDuplicate(material)) : nullptr;
}

// Flattens the layers of one image into a texture of its own, which the caller must close. Later
// changes to the list do not reach it.
HGrTexture FrameImageListCreateTexture(HFrameImageList list, u32 index, FrameVec2* texDims, FrameVec2* texPos) {
    CFrameImageList* l = List(list);
    u32 page;
    Coord2u pos;
    Place(l, index, &page, &pos);
    // The texture may be larger than the image: 48 by 48 sits in the corner of 64 by 64, and the
    // outputs below cover just that part.
    const Coord2u dims{PowerOfTwoAtLeast(l->m_imgDims.x), PowerOfTwoAtLeast(l->m_imgDims.y)};
    HGrTexture result = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, dims, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    const Rect2u rect{pos.x, pos.y, pos.x + l->m_imgDims.x, pos.y + l->m_imgDims.y};
    for (u32 layer = 0; layer < l->m_layerCount; ++layer) {
        const TArray<HGrTexture>& pages = l->m_pages[layer];
        if (page >= pages.Count() || !pages[page])
            continue;
        HGrTexture scratch = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, dims, 0, GR_TEXTURE_ENABLE_MODIFICATION);
        GrTextureBltRect(scratch, Coord2u{0, 0}, pages[page], rect, 0, 0);
        // The bottom layer is copied as it is, the one above is blended over it.
        GrTextureBlt(result, Coord2u{0, 0}, scratch, layer ? (u32)GR_BLT_ALPHA_BLEND : 0u);
        HandleClose(scratch);
    }
    texPos->x = 0.5f / (float)dims.x;
    texPos->y = 0.5f / (float)dims.y;
    texDims->x = (float)(l->m_imgDims.x - 1) / (float)dims.x;
    texDims->y = (float)(l->m_imgDims.y - 1) / (float)dims.y;
    return result;
}

void FrameImageListGetImageDims(HFrameImageList list, FrameVec2* dims) {
    CFrameImageList* l = List(list);
    dims->x = (float)l->m_imgDims.x;
    dims->y = (float)l->m_imgDims.y;
}

void FrameImageListCopyImage(HFrameImageList dstList, u32 dstIndex, HFrameImageList srcList, u32 srcIndex,
                             u32 flags) {
    ASSERTMSG(dstList, "dstList");
    ASSERTMSG(srcList, "srcList");
    CFrameImageList* d = List(dstList);
    CFrameImageList* s = List(srcList);
    ASSERTMSG(d->m_imgDims.x == s->m_imgDims.x && d->m_imgDims.y == s->m_imgDims.y,
              "m_imgDims == srcList.m_imgDims");
    // The target index is checked in WriteImage, so both images must be allocated.
    CheckIndex(s, srcIndex);
    u32 page;
    Coord2u pos;
    Place(s, srcIndex, &page, &pos);
    // The source is taken from layer 0, whatever flags says; flags applies to the target. A source
    // page that does not exist yet is created by this call.
    HGrTexture source = GetPage(s, 0, page);
    WriteImage(d, dstIndex, Coord2u{0, 0}, source, Rect2u{pos.x, pos.y, pos.x + s->m_imgDims.x, pos.y + s->m_imgDims.y},
               0, flags);
}

// Writes part of an image; the source rectangle may be smaller than the cell and offset places it
// inside.
void FrameImageListBltImage(HFrameImageList list, u32 index, Coord2u offset, HGrTexture source,
                            const Rect2u& sourceRect, u32 mode, u32 flags) {
    WriteImage(List(list), index, offset, source, sourceRect, mode, flags);
}

// Replaces or blends a whole image, taking a rectangle of the list's image size at sourcePos.
void FrameImageListSetImage(HFrameImageList list, u32 index, HGrTexture source, Coord2u sourcePos, u32 mode,
                            u32 flags) {
    CFrameImageList* l = List(list);
    const Rect2u rect{sourcePos.x, sourcePos.y, sourcePos.x + l->m_imgDims.x, sourcePos.y + l->m_imgDims.y};
    WriteImage(l, index, Coord2u{0, 0}, source, rect, mode, flags);
}

void FrameImageListPlace(HFrameImageList list, u32 index, u32* page, Coord2u* pos) {
    Place(List(list), index, page, pos);
}

Coord2u FrameImageListGetPageDims(HFrameImageList list) {
    return List(list)->m_pageDims;
}
