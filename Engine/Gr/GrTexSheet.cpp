/*
 * Packs small images into one shared texture page and gives each its own texture object over the
 * page's data. The packer splits a tree of rectangles until a leaf has the exact size, and merges
 * free neighbours when a leaf comes back. The page itself is made on first use, either with zeroed
 * texels that images are blitted into or as a render target without bits. A record per rectangle
 * ties texture, leaf and sheet together; the texture's release callback returns the leaf through
 * it. Destroying a sheet first cuts these records loose, so textures can outlive it.
 */
#include "Engine/Gr/GrTexSheet.h"

#include <new>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/GrTexture.h"

// The root is a member and not a pool node, so it is never deleted, and merging ends there because
// it has no parent.
CIGrRectangleSheet::CIGrRectangleSheet(u32 width, u32 height)
    : m_freeTexels(width * height), m_root{GUARD_VALUE, nullptr, {nullptr, nullptr}, 0, 0, 0, width, height} {}

CIGrRectangleSheet::~CIGrRectangleSheet() {
    if (m_root.child[0]) {
        FreeTree(m_root.child[0]);
        FreeTree(m_root.child[1]);
    }
    m_pool.Destroy();
}

// Children are made and removed in pairs, so looking at child[0] is enough to tell a leaf.
void CIGrRectangleSheet::FreeTree(Node* node) {
    ASSERTMSG(node->guardValue == GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
    if (node->child[0]) {
        FreeTree(node->child[0]);
        FreeTree(node->child[1]);
    }
    DeleteNode(node);
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::NewNode(Node* parent, u32 x0, u32 y0, u32 x1, u32 y1) {
    void* block = m_pool.Alloc(sizeof(Node), "CIGrRectangleSheet");
    return new (block) Node{GUARD_VALUE, parent, {nullptr, nullptr}, 0, x0, y0, x1, y1};
}

void CIGrRectangleSheet::DeleteNode(Node* node) {
    m_pool.Free(node);
}

// Finds or cuts a leaf of exactly w x h. A search that fails changes nothing, since cuts start
// only in a leaf that is large enough and then always succeed. A trial cuts as well but leaves the
// leaf unused, so the caller must hand it to Free() to undo the cuts.
CIGrRectangleSheet::Node* CIGrRectangleSheet::Insert(Node* node, u32 w, u32 h, bool trial) {
    ASSERTMSG(node, "node");
    for (;;) {
        if (node->child[0]) {
            ASSERTMSG(node->child[1], "node->child[1]");
            // The child of exactly the height first.
            const u32 first = node->child[0]->y1 - node->child[0]->y0 != h ? 1 : 0;
            if (Node* found = Insert(node->child[first], w, h, trial))
                return found;
            node = node->child[1 - first];
            continue;
        }
        const u32 width = node->x1 - node->x0, height = node->y1 - node->y0;
        if (node->used || width < w || height < h)
            return nullptr;
        if (width == w && height == h) {
            if (!trial)
                node->used = 1;
            return node;
        }
        const bool isFirstChild = node->parent && node->parent->child[0] == node;
        // In an empty 256x256 page, 64x32 first cuts a strip of 256x32 off the top, then 64x32 off
        // that strip. The next 64x32 comes from the remaining 192x32. A free strip that is a first
        // child is cut by width first: 64x16 takes 64x32 from it, then halves that. An exact fit
        // has returned above, so neither part is ever empty.
        if (height == h || (isFirstChild && width != w)) {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x0 + w, node->y1);
            node->child[1] = NewNode(node, node->x0 + w, node->y0, node->x1, node->y1);
        } else {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x1, node->y0 + h);
            node->child[1] = NewNode(node, node->x0, node->y0 + h, node->x1, node->y1);
        }
        node = node->child[0];
    }
}

// After a miss of 64x32, a request for 100x40 is refused at once, while 128x16 still needs a
// search because it is lower.
bool CIGrRectangleSheet::KnownMiss(u32 w, u32 h) const {
    for (u32 i = 0; i < m_missCount; ++i) {
        if (m_miss[i][0] <= w && m_miss[i][1] <= h)
            return true;
    }
    return false;
}

// Callers ask KnownMiss() first, so no stored size already covers the new one, and the stored
// sizes never cover each other.
void CIGrRectangleSheet::NoteMiss(u32 w, u32 h) {
    // Sizes the new one covers go; the rest stay, the oldest replaced when all places are taken.
    u32 kept = 0;
    for (u32 i = 0; i < m_missCount; ++i) {
        if (!(m_miss[i][0] >= w && m_miss[i][1] >= h)) {
            m_miss[kept][0] = m_miss[i][0];
            m_miss[kept][1] = m_miss[i][1];
            ++kept;
        }
    }
    m_missCount = kept;
    u32 at = m_missCount;
    if (at == MISSES) {
        at = m_missNext;
        m_missNext = (m_missNext + 1) % MISSES;
    } else {
        ++m_missCount;
    }
    m_miss[at][0] = w;
    m_miss[at][1] = h;
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::Alloc(u32 w, u32 h) {
    // The 64-bit product keeps huge sizes from wrapping. Once past this test w * h fits in 32
    // bits, which the subtraction below relies on.
    if (!w || !h || (u64)w * h > m_freeTexels || KnownMiss(w, h))
        return nullptr;
    Node* node = Insert(&m_root, w, h, false);
    if (node)
        m_freeTexels -= w * h;
    else
        NoteMiss(w, h);
    return node;
}

// Returned room can make any stored miss untrue, so they are all forgotten. The loop then climbs:
// as long as both siblings are unused leaves, they are deleted and their parent is treated as the
// freed leaf.
void CIGrRectangleSheet::Free(Node* node) {
    m_missCount = 0;
    m_missNext = 0;
    for (;;) {
        ASSERTMSG(node->guardValue == GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
        ASSERTMSG(!node->child[0] && !node->child[1], "!node->child[0] && !node->child[1]");
        // Only a leaf that was handed out gives texels back. Trial leaves and merged parents are
        // unused and must not be counted again.
        if (node->used) {
            m_freeTexels += (node->x1 - node->x0) * (node->y1 - node->y0);
            ASSERTMSG(m_freeTexels <= m_root.x1 * m_root.y1, "m_freeTexels <= rootWidth * rootHeight");
        }
        node->used = 0;
        Node* parent = node->parent;
        if (!parent)
            return;
        Node* a = parent->child[0];
        Node* b = parent->child[1];
        const auto freeLeaf = [](const Node* n) { return !n->child[0] && !n->used; };
        if (!freeLeaf(a) || !freeLeaf(b))
            return;
        ASSERTMSG(a->guardValue == GUARD_VALUE && b->guardValue == GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
        DeleteNode(a);
        DeleteNode(b);
        parent->child[0] = parent->child[1] = nullptr;
        node = parent;
    }
}

bool CIGrRectangleSheet::CanFit(u32 w, u32 h) {
    const u64 area = (u64)w * h;
    if (area > m_freeTexels)
        return false;
    // Decided by area alone: 128x128 in a 256x256 page gets true whenever enough texels are free,
    // wherever they lie. Alloc() can therefore still return null and its result has to be checked.
    if (area * 4 >= (u64)m_root.x1 * m_root.y1)
        return true;
    if (KnownMiss(w, h))
        return false;
    Node* node = Insert(&m_root, w, h, true);
    if (!node) {
        NoteMiss(w, h);
        return false;
    }
    // Merges what the trial cut. The leaf is unused, so m_freeTexels stays the same; the stored
    // misses are lost, which only costs new searches.
    Free(node);
    return true;
}

// ---- Sheets ------------------------------------------------------------------------------------

class CIGrTextureSheet;

// Belongs to the texture's release callback, which deletes it. The sheet's list merely lets the
// sheet find its records when it is destroyed.
struct SheetAlloc {
    CIGrRectangleSheet::Node* node;
    CIGrTextureSheet* sheet;  // null once the sheet is gone
    TLink link;
};

class CIGrTextureSheet {
public:
    CIGrTextureSheet(const Coord2u& dims, u32 format, u32 flags)
        : m_flags(flags), m_format(format), m_dims(dims), m_packer(dims.x, dims.y) {}

    TList<SheetAlloc> m_allocs{LINK_OFFSET(SheetAlloc, link)};
    u32 m_flags;
    u32 m_format;
    Coord2u m_dims;
    CIGrRectangleSheet m_packer;
    CIGrTexture* m_page = nullptr;  // one reference
};

namespace {

// Runs when the texture object of a rectangle is released. The node lived in the sheet's packer,
// so it may be touched only while a->sheet is set.
void ReleaseRect(CIGrTexture*, void* data) {
    SheetAlloc* a = static_cast<SheetAlloc*>(data);
    if (a->link.IsLinked())
        a->sheet->m_allocs.Unlink(a);
    if (a->sheet)
        a->sheet->m_packer.Free(a->node);
    delete a;
}

// The page starts out zeroed, so texels that no image has covered yet have a defined value.
void MakePage(CIGrTextureSheet* s) {
    if (s->m_page)
        return;
    const size_t bytes = ImgCalcLevelBytes(s->m_format, s->m_dims, 0);
    std::vector<u8> zero(bytes, 0);
    u8* level = zero.data();
    s->m_page = IGrTextureCreate(&level, s->m_format, s->m_dims, 1,
                                 s->m_flags | GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIP_LEVELS);
}

}  // namespace

CIGrTextureSheet* IGrTextureSheetCreate(const Coord2u& dims, u32 format, u32 flags) {
    return new CIGrTextureSheet(dims, format, flags);
}

CIGrTexture* IGrTextureSheetAlloc(CIGrTextureSheet* sheet, const Coord2u& dataDims, const u8* const* bits, u32 format,
                                  const Coord2u& bitsDims, u32 levels, Rect2u* rect) {
    ASSERTMSG(dataDims.x <= bitsDims.x && dataDims.y <= bitsDims.y, "dataDims.x <= dims.x && dataDims.y <= dims.y");
    ASSERTMSG(levels == 1, "!mipLevels || levels == 1");
    ASSERTMSG(rect, "rect");
    // Room is found before the page is made, so a request that does not fit creates nothing.
    CIGrRectangleSheet::Node* node = sheet->m_packer.Alloc(dataDims.x, dataDims.y);
    if (!node)
        return nullptr;
    *rect = {node->x0, node->y0, node->x1, node->y1};
    MakePage(sheet);
    CIGrTexture2dData* data = GrTex2dData(sheet->m_page);
    size_t pitch = ImgCalcLevelPitch(sheet->m_format, sheet->m_dims, 0);
    u32 passes = 0;
    // bitsDims describes the layout of the source and dataDims the part that is wanted, so an
    // image padded to a larger size uses up only its real area in the page.
    GrTexBltRectLevels(data->m_bits, sheet->m_format, {node->x0, node->y0}, sheet->m_dims, &pitch, bits, format,
                       {0, 0, dataDims.x, dataDims.y}, bitsDims, 1, 0, &passes);
    data->ReportRect(*rect);
    SheetAlloc* a = new SheetAlloc{node, sheet, {}};
    sheet->m_allocs.LinkTail(a);
    // A new object over the same data, so that each rectangle has its own release callback and the
    // data stays alive after the sheet lets go of its page.
    CIGrTexture* t = GrTexHandleObject(data, true);
    IGrTextureSetReleaseCallback(t, ReleaseRect, a);
    return t;
}

void IGrTextureSheetDestroy(CIGrTextureSheet* sheet) {
    if (!sheet)
        return;
    if (sheet->m_page)
        IGrTextureRelease(sheet->m_page);
    // Must be done before the delete: a texture released later would otherwise reach into a packer
    // that is gone.
    while (SheetAlloc* a = sheet->m_allocs.Head()) {
        sheet->m_allocs.Unlink(a);
        a->sheet = nullptr;
    }
    delete sheet;
}

CIGrRectangleSheet* IGrTextureSheetPacker(CIGrTextureSheet* sheet) {
    return &sheet->m_packer;
}

// ---- Public sheets ----------------------------------------------------------------------------

namespace {

constexpr u32 SHEET_TARGET_FLAGS =
    DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL;

// The handle object of a public sheet; closing the last handle destroys the sheet.
class CGrTextureSheetObject : public CHandleObject {
public:
    explicit CGrTextureSheetObject(CIGrTextureSheet* sheet) : m_sheet(sheet) {}
    ~CGrTextureSheetObject() override { IGrTextureSheetDestroy(m_sheet); }
    CIGrTextureSheet* m_sheet;
};

CIGrTextureSheet* Sheet(HGrTextureSheet sheet) {
    auto* o = HandleLookupAs<CGrTextureSheetObject>(sheet, GR_TEXTURE_SHEET_KEY);
    ASSERTMSG(o, "ptr");
    return o->m_sheet;
}

// A render-target page has no bits: the device draws into it.
void MakeTargetPage(CIGrTextureSheet* s) {
    if (s->m_page)
        return;
    auto* data = new CIGrTexture2dData(s->m_flags | GR_TEXTURE_ENABLE_MODIFICATION);
    // Holds the data during set-up, until the handle object has taken it over.
    data->IncRef();
    data->m_format = s->m_format;
    data->m_dims = s->m_dims;
    data->m_levels = 1;
    // No file will fill this page, so nothing else would mark it ready.
    data->m_ready = true;
    s->m_page = GrTexHandleObject(data, true);
    data->DecRef();
}

}  // namespace

HGrTextureSheet GrTextureSheetCreate(const Coord2u& dims) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    auto* o = new CGrTextureSheetObject(IGrTextureSheetCreate(dims, GR_FORMAT_ARGB8888, SHEET_TARGET_FLAGS));
    return HandleCreateAs<HGrTextureSheet>(o, "HGrTextureSheet", GR_TEXTURE_SHEET_KEY);
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet, const Coord2u& dims, Rect2u* rect) {
    CIGrTextureSheet* s = Sheet(sheet);
    ASSERTMSG(rect, "rect");
    if ((u64)dims.x * dims.y > s->m_packer.m_freeTexels)
        return nullptr;
    CIGrRectangleSheet::Node* node = s->m_packer.Alloc(dims.x, dims.y);
    if (!node)
        return nullptr;
    *rect = {node->x0, node->y0, node->x1, node->y1};
    MakeTargetPage(s);
    SheetAlloc* a = new SheetAlloc{node, s, {}};
    s->m_allocs.LinkTail(a);
    CIGrTexture* t = GrTexHandleObject(s->m_page->m_data, true);
    IGrTextureSetReleaseCallback(t, ReleaseRect, a);
    HGrTexture h = HandleCreateAs<HGrTexture>(t, "HGrTexture", GR_TEXTURE_KEY);
    // Drops the local reference, leaving the object to the handle. Closing the handle then
    // releases it and so returns the rectangle.
    t->DecRef();
    return h;
}

// Takes no room in the packer, so there is no record and no release callback; the page is made
// here if no rectangle has needed it yet.
HGrTexture GrTextureSheetGetPage(HGrTextureSheet sheet) {
    CIGrTextureSheet* s = Sheet(sheet);
    MakeTargetPage(s);
    CIGrTexture* t = GrTexHandleObject(s->m_page->m_data, true);
    HGrTexture h = HandleCreateAs<HGrTexture>(t, "HGrTexture", GR_TEXTURE_KEY);
    t->DecRef();
    return h;
}

bool GrTextureSheetCanFit(HGrTextureSheet sheet, const Coord2u& dims) {
    return Sheet(sheet)->m_packer.CanFit(dims.x, dims.y);
}

bool GrTextureSheetIsFull(HGrTextureSheet sheet) {
    // Full means not one texel is free. A sheet with scattered gaps is not full, yet may refuse a
    // given size.
    return Sheet(sheet)->m_packer.m_freeTexels == 0;
}
