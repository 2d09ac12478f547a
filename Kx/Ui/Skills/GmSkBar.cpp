/*
 * Lays out eight slot frames as a grid of square cells, hands them their agent and mode, and draws
 * the mode's art behind them. The proc answers the two bar messages itself and leaves the rest to
 * the instance base. Creation picks the first mode from the map kind; later placements change only
 * the edge, so the locked or unlocked type stays as created. Measuring and layout share one grid
 * function, so a bar given its measured size gets the same grid again.
 */
#include "Kx/Ui/Skills/GmSkBar.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Engine/Frame/FrDraw.h"
#include "Kx/Mission/MissionMap.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

constexpr Coord2u ART_SIZE{GM_SK_BAR_ART_SIZE, GM_SK_BAR_ART_SIZE};
constexpr u32 ART_TEXTURE_OP = 7, ART_OP_ARG = 26, ART_LAYER = 0;
// Divisors of eight, so the row count in GmSkBarComputeGrid has no remainder.
constexpr u32 GRID_COLUMNS[] = {1, 2, 4, 8};
constexpr u32 LOCKED_ROW = GM_SK_BAR_ART_LOCKED_ROW, LOCKED_COLUMN = GM_SK_BAR_ART_LOCKED_COLUMN,
              UNLOCKED_ROW = GM_SK_BAR_ART_UNLOCKED_ROW, UNLOCKED_COLUMN = GM_SK_BAR_ART_UNLOCKED_COLUMN;

// Rows: type x 4 + edge (bottom, left, right, top), locked then unlocked.
constexpr GmSkBarMode MODES[(u32)GM_SK_MODE_TYPES * (u32)GM_SK_EDGES] = {
    {LOCKED_ROW, {16, 11, 16, 7}, 0xA, 3, {0, 18}, 0},       {LOCKED_COLUMN, {11, 16, 7, 16}, 0xC, 0xA, {18, 0}, 0},
    {LOCKED_COLUMN, {7, 16, 11, 16}, 0xA, 0xC, {-18, 0}, 1}, {LOCKED_ROW, {16, 7, 16, 11}, 3, 0xA, {0, -18}, 2},
    {UNLOCKED_ROW, {16, 11, 16, 7}, 0xA, 3, {0, 18}, 0},     {UNLOCKED_COLUMN, {11, 16, 7, 16}, 0xC, 0xA, {18, 0}, 0},
    {UNLOCKED_COLUMN, {7, 16, 11, 16}, 0xA, 0xC, {-18, 0}, 1}, {UNLOCKED_ROW, {16, 7, 16, 11}, 3, 0xA, {0, -18}, 2},
};

class CGmSkBar final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // Only the slots' own styles are passed down; the background and single-row styles concern
        // the bar alone.
        const u32 slotStyle = FrameTestStyles(
            m_frameId, GM_SK_SLOT_STYLE_ALWAYS_TIP | GM_SK_SLOT_STYLE_DECK_BUILDER_BUTTON | GM_SK_SLOT_STYLE_USE);
        for (u32 k = 0; k < GM_SK_BAR_SLOTS; ++k)
            FrameCreate(m_frameId, slotStyle, k, GmSkSlotProc, k, nullptr);
        const bool outpost = GmProcs().missionGetMapKind() == MISSION_MAP_OUTPOST;
        // Has to follow the creation of the slots, since it sends each of them the mode.
        GmSkBarSetMode(GM_SK_EDGE_BOTTOM, outpost ? GM_SK_MODE_UNLOCKED : GM_SK_MODE_LOCKED);
    }
    void OnPainted(const FramePaintedMsg& painted) override {
        if (!FrameTestStyles(m_frameId, GM_SK_BAR_STYLE_BACKGROUND) || !(painted.layerMask & (1u << ART_LAYER)))
            return;
        const GmSkBarMode& mode = GmSkBarModeOf(m_edge, m_type);
        const float* m = mode.margins;
        FrameRect r = painted.rect;
        // The margins of the art's own orientation, mirrored where the art is.
        const float left = mode.mirror & 1 ? m[2] : m[0], right = mode.mirror & 1 ? m[0] : m[2];
        const float bottom = mode.mirror & 2 ? m[3] : m[1], top = mode.mirror & 2 ? m[1] : m[3];
        r = {r.x0 - left, r.y0 - bottom, r.x1 + right, r.y1 + top};
        // Swapped corners mirror the art. The swap comes after the margins are added, because with
        // x0 beyond x1 the same sums would shrink the rect.
        if (mode.mirror & 1)
            std::swap(r.x0, r.x1);
        if (mode.mirror & 2)
            std::swap(r.y0, r.y1);
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(mode.artFile, path);
        FrameAddArtSlicedThirds(m_frameId, r, path, ART_SIZE, ART_TEXTURE_OP, ART_OP_ARG, ART_LAYER, nullptr);
    }
    void OnPlacement(const FrameMsgRectChanged& rect) override {
        const u32 edge = GmSkBarEdgeOf(rect.x, rect.y, rect.width, rect.height, rect.parentWidth, rect.parentHeight);
        if (edge != m_edge)
            GmSkBarSetMode(edge, m_type);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const GmSkBarGrid g = Grid(layout.clientWidth, layout.clientHeight);
        for (u32 j = 0; j < GM_SK_BAR_SLOTS; ++j) {
            // y grows upwards, so slot 0 is in the top row. In a 200 x 100 client the grid is 4 x
            // 2 with side 50: slot 0 lies at (0, 50) and slot 5 at (50, 0).
            const float x = (float)(j % g.columns) * g.size, y = layout.clientHeight - g.size - (float)(j / g.columns) * g.size;
            FrameSetRect(FrameGetChild(m_frameId, j), {x, y}, {g.size, g.size});
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const GmSkBarGrid g = Grid(measure.maxWidth, measure.maxHeight);
        measure.answer[0] = g.size * (float)g.columns;
        measure.answer[1] = g.size * (float)g.rows;
    }

    void SetAgent(u32 agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        for (u32 k = 0; k < GM_SK_BAR_SLOTS; ++k)
            FrameSendMessage(FrameGetChild(m_frameId, k), GM_SK_SLOT_MSG_SET_AGENT, agent, 0);
    }
    // Slot 0 stands for the others, as layout gives them one size.
    FrameVec2 IconDims() const {
        FrameVec2 position{}, size{}, parent{};
        u32 anchor = 0;
        FrameGetMetrics(FrameGetChild(m_frameId, 0), &position, &size, &parent, &anchor);
        return size;
    }

private:
    GmSkBarGrid Grid(float w, float h) const {
        return GmSkBarComputeGrid(w, h, FrameTestStyles(m_frameId, GM_SK_BAR_STYLE_SINGLE_ROW) != 0);
    }
    void GmSkBarSetMode(u32 edge, u32 type) {
        if (edge == m_edge && type == m_type)
            return;
        m_edge = edge;
        m_type = type;
        for (u32 k = 0; k < GM_SK_BAR_SLOTS; ++k)
            FrameSendMessage(FrameGetChild(m_frameId, k), GM_SK_SLOT_MSG_SET_MODE, edge, type);
        // The stored mode selects the art in OnPainted, so a change needs a repaint.
        FrameInvalidateContent(m_frameId);
    }

    u32 m_agent = 0;
    // Out of range on purpose: the first GmSkBarSetMode always differs and reaches the slots.
    // GmSkBarModeOf asserts on these values, so a mode must be set before the first paint.
    u32 m_edge = GM_SK_EDGES, m_type = GM_SK_MODE_TYPES;
};

}  // namespace

// A grid of c columns has the aspect c * c / 8, and the column count with the aspect nearest the
// given one wins. For 300 x 100 the ratio is 3, nearest to 2, so 4 columns and 2 rows with side
// min(50, 75) = 50. On a tie the fewer columns stay.
GmSkBarGrid GmSkBarComputeGrid(float width, float height, bool singleRow) {
    if (!(height > 0))
        return {GM_SK_BAR_SLOTS, 1, 0};
    if (singleRow)
        return {GM_SK_BAR_SLOTS, 1, std::min(height, width * 0.125f)};
    const float ratio = width / height;
    u32 best = GRID_COLUMNS[0];
    for (u32 c : GRID_COLUMNS)
        if (std::fabs(ratio - (float)(c * c) * 0.125f) < std::fabs(ratio - (float)(best * best) * 0.125f))
            best = c;
    const u32 rows = GM_SK_BAR_SLOTS / best;
    // A negative width gives side 0, not a negative one.
    return {best, rows, std::max(0.0f, std::min(height / (float)rows, width / (float)best))};
}

// A bar taller than wide stands at a side, any other at the bottom or top, by which half of the
// parent holds its centre. An exact middle counts as left or bottom.
u32 GmSkBarEdgeOf(float x, float y, float w, float h, float parentWidth, float parentHeight) {
    if (w < h)
        return x + w / 2 > parentWidth / 2 ? GM_SK_EDGE_RIGHT : GM_SK_EDGE_LEFT;
    return y + h / 2 > parentHeight / 2 ? GM_SK_EDGE_TOP : GM_SK_EDGE_BOTTOM;
}

const GmSkBarMode& GmSkBarModeOf(u32 edge, u32 type) {
    ASSERTMSG(edge < GM_SK_EDGES && type < GM_SK_MODE_TYPES, "modeEdge < MODE_EDGES && modeType < MODE_TYPES");
    return MODES[type * GM_SK_EDGES + edge];
}

i32 GmSkBarProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case GM_SK_BAR_MSG_GET_ICON_DIMS:
            ASSERTMSG(wparam, "iconDims");
            *(FrameVec2*)wparam = UiCtlInstanceGet<CGmSkBar>(hdr)->IconDims();
            return 0;
        case GM_SK_BAR_MSG_SET_AGENT: UiCtlInstanceGet<CGmSkBar>(hdr)->SetAgent((u32)wparam); return 0;
        default: return UiCtlInstanceProc<CGmSkBar>(hdr, wparam, lparam);
    }
}
