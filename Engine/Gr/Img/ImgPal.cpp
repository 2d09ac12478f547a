// Inverse palettes: the nearest palette entry of every RGB565 colour, through a grid of cells
// over the colour cube, each listing the opaque entries near it.
#include "Engine/Gr/Img/ImgPal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgInt.h"

namespace {

constexpr u32 CELLS = 15;
constexpr u32 CELL_COUNT = CELLS * CELLS * CELLS;
// An opaque entry goes into at most two cells per axis, so into at most 8 lists, and a cell still
// empty afterwards gets one filler node. The sum bounds what Push can use.
constexpr u32 MAX_NODES = IMG_PALETTE_ENTRIES * 8 + CELL_COUNT;
constexpr i32 NO_NODE = -1;

struct Node {
    u32 entry;
    i32 next;
};

struct Grid {
    i32 head[CELL_COUNT];
    Node nodes[MAX_NODES];
    u32 used = 0;

    // Inserts at the head, so a list runs from the last entry pushed back to the first. The tie
    // rule of the final search depends on this reversal.
    void Push(u32 cell, u32 entry) {
        ASSERT(used < MAX_NODES);
        nodes[used] = Node{entry, head[cell]};
        head[cell] = (i32)used++;
    }
};

// Cell k spans channel values 16k to 16k + 31 around its centre 16(k + 1), so neighbours overlap
// by half. A value of 40 gives CellLow 1 and CellHigh 2; the corrections keep 0 to 15 in cell 0
// alone and 240 to 255 in cell 14 alone.
inline u32 CellLow(u32 c) {
    return c / 16 - (c > 15 ? 1 : 0);
}
inline u32 CellHigh(u32 c) {
    return c / 16 - (c >= 240 ? 1 : 0);
}
// Picks the cell with the nearest centre: 24 gives 32 / 16 - 1 = 1, while 0 to 7 stay in cell 0
// and 248 to 255 in cell 14.
inline u32 LookupCell(u32 v) {
    return ((v + 8) >> 4) - (v > 7 ? 1 : 0) - (v > 247 ? 1 : 0);
}

inline u32 DistSq(u32 c, u32 r, u32 g, u32 b) {
    const i32 dr = (i32)ImgR(c) - (i32)r, dg = (i32)ImgG(c) - (i32)g, db = (i32)ImgB(c) - (i32)b;
    return (u32)(dr * dr + dg * dg + db * db);
}

}  // namespace

// The caller owns the returned table and releases it with ImgPalFreeInverse.
u8* ImgPalCreateInverse(const u32* palette) {
    ASSERT(palette);
    u8* inverse = (u8*)MemAlloc(IMG_INVERSE_BYTES, 0, "ImgPal", __LINE__);

    // The transparent entry: the first entry of the least alpha.
    u32 transparent = 0;
    for (u32 i = 1; i < IMG_PALETTE_ENTRIES; ++i)
        if (ImgA(palette[i]) < ImgA(palette[transparent]))
            transparent = i;
    inverse[IMG_INVERSE_TRANSPARENT] = (u8)transparent;

    bool anyOpaque = false;
    for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i)
        anyOpaque |= ImgA(palette[i]) >= 128;
    if (!anyOpaque) {
        // No entry can be matched (palettes of files): every colour takes the transparent entry.
        LogMsg(2, "ImgPal: palette without an opaque entry; colours map to entry %u", transparent);
        // The length stops short of the last byte, which already holds the transparent index.
        memset(inverse, (int)transparent, IMG_INVERSE_TRANSPARENT);
        return inverse;
    }

    // No constructor runs on this memory, so head and used must be set by hand before the first
    // Push.
    Grid* grid = (Grid*)MemAlloc(sizeof(Grid), 0, "ImgPal", __LINE__);
    for (u32 c = 0; c < CELL_COUNT; ++c)
        grid->head[c] = NO_NODE;
    grid->used = 0;
    for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
        const u32 e = palette[i];
        if (ImgA(e) < 128)
            continue;
        for (u32 r = CellLow(ImgR(e)); r <= CellHigh(ImgR(e)); ++r)
            for (u32 g = CellLow(ImgG(e)); g <= CellHigh(ImgG(e)); ++g)
                for (u32 b = CellLow(ImgB(e)); b <= CellHigh(ImgB(e)); ++b)
                    grid->Push(r * CELLS * CELLS + g * CELLS + b, i);
    }
    for (u32 r = 0; r < CELLS; ++r)
        for (u32 g = 0; g < CELLS; ++g)
            for (u32 b = 0; b < CELLS; ++b) {
                const u32 cell = r * CELLS * CELLS + g * CELLS + b;
                if (grid->head[cell] != NO_NODE)
                    continue;
                // No opaque entry lies near this cell, so it gets the one closest to its centre,
                // and each colour looked up here maps to that entry. Without it the final search
                // would meet an empty list and yield index 0.
                u32 best = 0, bestDist = 0xFFFFFFFF;
                for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
                    if (ImgA(palette[i]) < 128)
                        continue;
                    const u32 d = DistSq(palette[i], 16 * (r + 1), 16 * (g + 1), 16 * (b + 1));
                    if (d <= bestDist) {
                        bestDist = d;
                        best = i;
                    }
                }
                grid->Push(cell, best);
            }
    for (u32 c = 0; c < 65536; ++c) {
        // Pure red, 0xF800, widens to 255, 0, 0 and searches cell 14 * 225 = 3150.
        const u32 r = ImgUp5(c >> 11), g = ImgUp6((c >> 5) & 63), b = ImgUp5(c & 31);
        const u32 cell = LookupCell(r) * CELLS * CELLS + LookupCell(g) * CELLS + LookupCell(b);
        u32 best = 0, bestDist = 0xFFFFFFFF;
        for (i32 n = grid->head[cell]; n != NO_NODE; n = grid->nodes[n].next) {
            const u32 d = DistSq(palette[grid->nodes[n].entry], r, g, b);
            // Lists run from high index to low, so <= gives a tie to the lowest index.
            if (d <= bestDist) {
                bestDist = d;
                best = grid->nodes[n].entry;
            }
        }
        inverse[c] = (u8)best;
    }
    MemFree(grid);
    return inverse;
}

void ImgPalFreeInverse(u8* inverse) {
    ASSERTMSG(inverse, "inverse");
    MemFree(inverse);
}

bool ImgPalHasAlpha(const u32* palette) {
    for (u32 i = 0; i < IMG_PALETTE_ENTRIES; ++i)
        if (ImgA(palette[i]) != 255)
            return true;
    return false;
}
