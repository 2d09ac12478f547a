/*
 * Draws agents as coloured dots on the map, with a ring on the focused one, and finds the agent
 * under the mouse. Update queries the groups in order, fills the parallel lists m_ids and
 * m_positions and writes a quad for each entry into one dynamic vertex set; AddAgentQuad also
 * places the ring when it meets the focus agent. FindAgent searches the same lists, so clicks and
 * tooltips go by what the last Update found. Map y is negated for drawing, in the lists and in the
 * hit test alike.
 */
#include <algorithm>
#include <cmath>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrRender.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/WorldMap/GmMapLayer.h"
#include "Kx/Ui/WorldMap/GmMapWindow.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
constexpr u32 TEXTURE_FLAGS = 0x20, MATERIAL_FLAGS = 992, SORT_GROUP = 6;
constexpr u32 DOT_OP = 7, DOT_ARG = 482, DOT_SORT = 10;
constexpr u32 RING_OP = 4, RING_ARG = 2458, RING_SORT = 11, RING_COLOR = 0xFFFFFF00;
constexpr f32 DOT_SIZE = 7;
// With four vertices a quad, 0x3FFF quads use 65532 vertices, so the highest index, 65531, still
// fits a u16.
constexpr u32 MAX_QUADS = 0x3FFF;  // 16-bit indices
enum : u32 { GROUP_DIM = 0x1, GROUP_RIGHT_HALF = 0x2 };

// The agent groups in draw order: their query masks and how their dots are drawn.
struct AgentGroup {
    u32 mask, flags;
};
// Update keeps a count for each entry and walks the ids in this same order, which is how a dot
// gets its group's flags back.
constexpr AgentGroup AGENT_QUERY_GROUPS[] = {
    {0xFC0008, GROUP_DIM}, {0x140900, GROUP_DIM}, {0x40001, GROUP_DIM}, {0x1F8D0, GROUP_RIGHT_HALF},
    {0x1F808, 0},          {0x5F900, 0},          {0x801, 0},
};

// Returns null when the texture can't be loaded. The caller owns the returned handle and closes it
// once a model has been built from it.
HGrMaterial Material(u32 fileId, u32 op, u32 arg, u32 sortOrder) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, sortOrder);
    HandleClose(texture);
    return material;
}

// Makes the ring sample one half of its texture across: tx is 0 for the left half and 0.5 for the
// right, the same offsets the dots use as uL.
void SetTexture(HGrModel model, f32 tx) {
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{tx, 0, 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, GrVec3{0.5f, 0.5f, 1});
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
}

}  // namespace

GmMapLayerAgents::GmMapLayerAgents(GmMapViewport* viewport, FrameId frame) : GmMapLayer(viewport), m_frameId(frame) {
    m_dynaset = GrDynasetCreate(FVF, 0);
    if (HGrMaterial material = Material(GM_MAP_AGENT_DOT_FILE, DOT_OP, DOT_ARG, DOT_SORT)) {
        if (m_dynaset) {
            const void* geometry = m_dynaset;
            m_dotModel = GmMapModelCreate(1, &geometry, &material);
            if (m_dotModel)
                GrModelSetSortGroup(m_dotModel, SORT_GROUP);
        }
        HandleClose(material);
    }
    if (HGrMaterial material = Material(GM_MAP_AGENT_RING_FILE, RING_OP, RING_ARG, RING_SORT)) {
        m_ringModel = GmMapQuadModelCreate({-0.5f, -0.5f, 0.5f, 0.5f}, material, 1, 1);
        HandleClose(material);
    }
    if (m_ringModel) {
        GrModelSetSortGroup(m_ringModel, SORT_GROUP);
        GrModelSetColor(m_ringModel, 0);
        SetTexture(m_ringModel, 0);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, DOT_SIZE);
        GrModelSetTransform(m_ringModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
    FrameRegisterBroadcast(m_frameId, UI_MSG_FOCUS_AGENT_CHANGED);
}

GmMapLayerAgents::~GmMapLayerAgents() {
    for (void* h : {(void*)m_dotModel, (void*)m_ringModel, (void*)m_dynaset})
        if (h)
            HandleClose(h);
}

// Appends one group to m_ids and m_positions and returns how many it added. A skipped agent goes
// into neither list, so an index means the same agent in both. The MAX_QUADS test counts the
// entries of earlier groups too.
u32 GmMapLayerAgents::QueryGroup(u32 mask) {
    const GmUiProcs& procs = GmProcs();
    m_query.Clear();
    procs.avQueryAgents(mask, &m_query);
    u32 added = 0;
    for (u32 i = 0; i < m_query.Count() && m_ids.Count() < MAX_QUADS; ++i) {
        f32 at[3] = {0, 0, 0};
        procs.avGetPosition(m_query[i], at);
        const GmMapPoint m = GmMapWorldToMap(m_viewport->MapRect(), at);
        // A position that is not finite has no place on the map.
        if (!std::isfinite(m.x) || !std::isfinite(m.y))
            continue;
        m_ids.Add(m_query[i]);
        m_positions.push_back({m.x, -m.y});
        ++added;
    }
    return added;
}

void GmMapLayerAgents::AddAgentQuad(Vertex* v, u32 agent, u32 flags, GmMapPoint p, u32 focus) {
    u32 color = GmProcs().avGetMapColor(agent);
    // Halves red, green and blue and keeps alpha; the mask drops the bit that each channel shifts
    // into the next. 0xFF80FF40 becomes 0xFF407F20.
    if (flags & GROUP_DIM)
        color = (color & 0xFF000000) | (color >> 1 & 0x7F7F7F);
    // Dividing by the zoom keeps the dot's size on screen: at zoom 2, s is 3.5 map units and the
    // quad spans 7, or 14 frame units.
    const f32 s = DOT_SIZE / m_viewport->GetZoom();
    const f32 uL = (flags & GROUP_RIGHT_HALF) ? 0.5f : 0, uR = uL + 0.5f;
    v[0] = {p.x - s, p.y + s, 0, color, uL, 0};
    v[1] = {p.x + s, p.y + s, 0, color, uR, 0};
    v[2] = {p.x - s, p.y - s, 0, color, uL, 0.484375f};
    v[3] = {p.x + s, p.y - s, 0, color, uR, 0.484375f};
    if (agent == focus && m_ringModel) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{p.x, p.y, 0});
        // The ring's quad has a side of 1, so 3 * s makes it one and a half times as wide as the
        // dot, which spans 2 * s.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 3 * s);
        GrModelSetTransform(m_ringModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
        SetTexture(m_ringModel, uL);
        GrModelSetColor(m_ringModel, RING_COLOR);
    }
}

void GmMapLayerAgents::Update(f32) {
    const u32 focus = GmProcs().avGetFocusAgent();
    // Colour 0 is the ring's state without a focus; AddAgentQuad sets RING_COLOR again if the
    // focus agent turns up in this pass.
    if (m_ringModel)
        GrModelSetColor(m_ringModel, 0);
    m_ids.Clear();
    m_positions.clear();
    u32 counts[std::size(AGENT_QUERY_GROUPS)];
    for (size_t g = 0; g < std::size(AGENT_QUERY_GROUPS); ++g)
        counts[g] = QueryGroup(AGENT_QUERY_GROUPS[g].mask);
    // The lists are filled before this test, so the hit test works even when there is no vertex
    // set to draw from.
    if (!m_dynaset)
        return;
    const u32 n = m_ids.Count();
    GrVec3 lo{INFINITY, INFINITY, 0}, hi{-INFINITY, -INFINITY, 0};
    auto* v = (Vertex*)GrDynasetLockVertices(m_dynaset, n * 4);
    u32 i = 0;
    for (size_t g = 0; v && g < std::size(AGENT_QUERY_GROUPS); ++g)
        for (u32 k = 0; k < counts[g]; ++k, ++i) {
            AddAgentQuad(v + 4 * i, m_ids[i], AGENT_QUERY_GROUPS[g].flags, m_positions[i], focus);
            lo = {std::min(lo.x, m_positions[i].x), std::min(lo.y, m_positions[i].y), 0};
            hi = {std::max(hi.x, m_positions[i].x), std::max(hi.y, m_positions[i].y), 0};
        }
    // With no dots the box is still inverted, from +infinity to -infinity, so an empty one at the
    // origin replaces it.
    if (!n)
        lo = hi = GrVec3{0, 0, 0};
    GrDynasetUnlockVertices(m_dynaset, lo, hi);
    // The two triangles share the edge between corners 1 and 2; quad 2 gets the indices 8, 9, 10,
    // 10, 9, 11.
    constexpr u16 QUAD[6] = {0, 1, 2, 2, 1, 3};
    u16* index = GrDynasetLockIndices(m_dynaset, n * 6);
    for (u32 q = 0; index && q < n; ++q)
        for (u32 k = 0; k < 6; ++k)
            index[6 * q + k] = (u16)(4 * q + QUAD[k]);
    GrDynasetUnlockIndices(m_dynaset);
}

// Returns the nearest agent within a dot's half size of the point, or 0. At zoom 2 the radius is
// 3.5 map units and best starts at 12.25, so a dot 3 units away, with d at 9, is taken. avValidate
// is asked because the ids date from the last Update.
u32 GmMapLayerAgents::FindAgent(f32 x, f32 y) const {
    const MathVec2 m = m_viewport->FrameToMap(m_viewport->Normalised(x, y));
    const f32 px = m.x, py = -m.y, r = DOT_SIZE / m_viewport->GetZoom();
    f32 best = r * r;
    u32 found = 0;
    for (u32 i = 0; i < m_ids.Count() && i < m_positions.size(); ++i) {
        const f32 dx = m_positions[i].x - px, dy = m_positions[i].y - py, d = dx * dx + dy * dy;
        if (d < best && GmProcs().avValidate(m_ids[i]))
            best = d, found = m_ids[i];
    }
    return found;
}

// A miss returns false, so the press is not claimed. m_clickSelected is set before the broadcast,
// since the focus message may arrive while the broadcast is still running.
bool GmMapLayerAgents::OnMouseDown(const FrameMouseMsg& mouse) {
    const u32 agent = FindAgent(mouse.x, mouse.y);
    if (!agent)
        return false;
    // The focus change the selection brings does not move the view.
    m_clickSelected = true;
    const u32 flags = mouse.doubleClick ? UiMsgGameSelect::FLAG_DBL_CLICK | UiMsgGameSelect::FLAG_DUE_TO_CLICK : UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT;
    FrameBroadcastWords(UI_MSG_GAME_SELECT, {flags, agent});
    return true;
}

// m_hoverAgent is the agent whose tooltip is up, not just the one under the mouse. If ShowTooltip
// returns false it is 0 afterwards, so a later hover over the same agent tries again.
void GmMapLayerAgents::OnMouseHover(const FrameMouseMsg& mouse) {
    const u32 agent = FindAgent(mouse.x, mouse.y);
    if (agent == m_hoverAgent)
        return;
    const char16_t* name = agent ? GmProcs().charAgentGetName(agent) : nullptr;
    if (ShowTooltip(m_frameId, mouse, name)) {
        m_hoverAgent = agent;
    } else if (m_hoverAgent) {
        m_hoverAgent = 0;
        FrameClearTooltip(m_frameId);
    }
}

void GmMapLayerAgents::OnUiMessage(u32 msg, uintptr_t, uintptr_t) {
    if (msg != UI_MSG_FOCUS_AGENT_CHANGED)
        return;
    if (m_clickSelected)
        m_clickSelected = false;
    else
        m_viewport->SetCentre(m_viewport->GetFocusPosition(), false);
}

void GmMapLayerAgents::Render() {
    HGrModel models[2];
    u32 count = 0;
    for (HGrModel m : {m_dotModel, m_ringModel})
        if (m)
            models[count++] = m;
    if (count)
        m_viewport->RenderModels(count, models);
}
