// Texture sheets: one texture page shared by many small images, with a rectangle packer that
// hands out and takes back rectangles of the page. A rectangle handed out comes as a texture
// handle object over the page's data; releasing it gives the rectangle back. Render thread
// only.
#pragma once

#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Img/ImgFmt.h"

class CIGrTexture;

// The packer: a binary tree of rectangles over the page; leaves are free or handed out.
class CIGrRectangleSheet {
public:
    static constexpr u32 GUARD_VALUE = 0xC4EE1C4E;
    struct Node {
        u32 guardValue;
        Node* parent;
        Node* child[2];
        u32 used;
        u32 x0, y0, x1, y1;
    };

    CIGrRectangleSheet(u32 width, u32 height);
    ~CIGrRectangleSheet();
    CIGrRectangleSheet(const CIGrRectangleSheet&) = delete;
    CIGrRectangleSheet& operator=(const CIGrRectangleSheet&) = delete;

    // A free leaf of exactly w x h, marked used; null when none fits.
    Node* Alloc(u32 w, u32 h);
    // Gives a leaf back; free siblings merge into their parent.
    void Free(Node* node);
    // Whether w x h could be placed now (a trial placement for small rectangles).
    bool CanFit(u32 w, u32 h);

    u32 m_freeTexels;
    Node m_root;

private:
    Node* Insert(Node* node, u32 w, u32 h, bool trial);
    // Whether w x h is known not to fit: a placement that finds nothing changes nothing, and
    // placing only takes room, so a size that missed keeps missing, with every size at least as
    // wide and as tall, until a rectangle is given back. A sheet set tries its full sheets
    // first on every allocation; this answers them without a walk of their trees.
    bool KnownMiss(u32 w, u32 h) const;
    void NoteMiss(u32 w, u32 h);
    Node* NewNode(Node* parent, u32 x0, u32 y0, u32 x1, u32 y1);
    void DeleteNode(Node* node);
    void FreeTree(Node* node);

    CBlockPool m_pool;  // the nodes below the root
    static constexpr u32 MISSES = 4;
    u32 m_missCount = 0;
    u32 m_missNext = 0;
    u32 m_miss[MISSES][2] = {};  // the smallest sizes that missed since the last Free
};

class CIGrTextureSheet;

// A sheet of the given page dims, format and texture flags.
CIGrTextureSheet* IGrTextureSheetCreate(const Coord2u& dims, u32 format, u32 flags);
// A rectangle of dataDims, filled from the bits (one level of bitsDims in `format`): a referenced
// handle object over the page, and the rectangle's place; null when the sheet has no room.
CIGrTexture* IGrTextureSheetAlloc(CIGrTextureSheet* sheet, const Coord2u& dataDims, const u8* const* bits, u32 format,
                                  const Coord2u& bitsDims, u32 levels, Rect2u* rect);
// Destroys the sheet; rectangles still handed out stay valid and only free their records.
void IGrTextureSheetDestroy(CIGrTextureSheet* sheet);
// The packer of a sheet (tests).
CIGrRectangleSheet* IGrTextureSheetPacker(CIGrTextureSheet* sheet);

// ---- Public sheets --------------------------------------------------------------------------
// Handles of the key 'grts' over a sheet of GR_FORMAT_ARGB8888 texels that is a render target
// (DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL). Closing
// the handle destroys the sheet; its textures stay valid.

DECLARE_HANDLE(HGrTextureSheet);
DECLARE_HANDLE(HGrTexture);
constexpr u32 GR_TEXTURE_SHEET_KEY = HandleKey("grts");

HGrTextureSheet GrTextureSheetCreate(const Coord2u& dims);
// A texture over the sheet's page for a rectangle of dims (written to *rect); closing it gives
// the rectangle back. Null when the sheet has no room.
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet, const Coord2u& dims, Rect2u* rect);
// The whole page.
HGrTexture GrTextureSheetGetPage(HGrTextureSheet sheet);
// Whether a rectangle of dims would be placed now: never past the free texels; always when it
// takes a quarter of the sheet or more; otherwise a trial placement decides.
bool GrTextureSheetCanFit(HGrTextureSheet sheet, const Coord2u& dims);
bool GrTextureSheetIsFull(HGrTextureSheet sheet);
