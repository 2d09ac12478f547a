/*
 * Draws the changing items on the compass: agent dots, the target's ring, the focus agent's arrow
 * and the quest star. Update hides the ring, rebuilds the dot buffer, which may show the ring
 * again, then places the arrow and, if a quest position is set, the star. Paint adds whatever
 * models exist and leaves hiding to each model's visibility flag. An infinite quest position
 * stands for "no quest" and is the state shared by SetQuestMarker, ClearQuestMarker and Update.
 * The highlight is a child frame that can end by itself, so it is looked up by child id each time.
 */
#include "Kx/Ui/WorldMap/CompassTarget.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/CompassQuestEffect.h"

// UpdateAgents runs the rows in order and stores the row index as each dot's style. If there are
// more dots than the buffer takes, those from the later rows are dropped.
const CompassAgentQuery COMPASS_AGENT_QUERIES[7] = {
    {0xfc0008, true, 0}, {0x140900, true, 0}, {0x40001, true, 0}, {0x1f8d0, false, 1},
    {0x1f808, false, 0}, {0x5f900, false, 0}, {0x801, false, 0},
};

namespace {

constexpr u32 LAYER_DOTS = 4, LAYER_QUEST = 8, LAYER_RING = 4, LAYER_ARROW = 8;
constexpr u32 SORT_GROUP = 6, MATERIAL_FLAGS = 0x3e0;
constexpr u32 RING_COLOR = 0xffffff00;
constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;
constexpr float NEAR_FADE = 0.1015625f;  // the quest star fades in within this distance (1,125 units)

struct DotVertex {
    float x, y, z;
    u32 color;
    float u, v;
};

HGrTexture Texture(u32 fileId, u32 flags) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// Returns a material the caller must close, or null when the texture did not load. The texture
// handle is closed here either way.
HGrMaterial Material(u32 fileId, u32 textureFlags, u32 op, u32 arg, u32 sortOrder) {
    HGrTexture texture = Texture(fileId, textureFlags);
    if (!texture)
        return nullptr;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, sortOrder);
    HandleClose(texture);
    return material;
}

// Takes over the material and closes it even if no model results, so a call to Material can be
// passed straight in, null included.
HGrModel Quad(HGrMaterial material) {
    if (!material)
        return nullptr;
    const float rect[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    HGrModel model = GrBuildQuad(rect, 0, 1, material);
    HandleClose(material);
    if (model)
        GrModelSetSortGroup(model, SORT_GROUP);
    return model;
}

// The scale applies before the offset: with tx 0.5 and sx 0.5, u runs from 0.5 to 1, the right
// half of the texture.
void SetTexture(HGrModel model, float tx, float sx, float sy) {
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, GrVec3{tx, 0, 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, GrVec3{sx, sy, 1});
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
}

// Guards against NaN as well as the infinity that marks an unset position.
bool Finite2(const float p[2]) {
    return std::isfinite(p[0]) && std::isfinite(p[1]);
}

}  // namespace

CompassTarget::CompassTarget(FrameId compass, const CompassRect& rect)
    : m_compass(compass),
      m_rect(rect),
      m_agents(64),
      m_query(64),
      m_points(32),
      m_styles(64),
      m_questPos{INFINITY, INFINITY} {
    const u32 fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
    m_dynaset = GrDynasetCreate(fvf, 0);
    // The dots need both the material and the dynaset; if either is missing m_dots is not created
    // here and Paint leaves them out.
    if (HGrMaterial material = Material(COMPASS_DOT_FILE, 32, 7, 482, 10)) {
        if (m_dynaset) {
            const void* geometry = m_dynaset;
            m_dots = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
            if (m_dots) {
                GrModelSetSortGroup(m_dots, SORT_GROUP);
                // The dots are written in frame units: the world transform is the identity.
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
                GrModelSetTransform(m_dots, 0);
                GrTransformPop(GR_TRANSFORM_WORLD);
            }
        }
        HandleClose(material);
    }
    m_ring = Quad(Material(COMPASS_RING_FILE, 32, 4, 2458, 11));
    if (m_ring) {
        GrModelSetColor(m_ring, RING_COLOR);
        SetTexture(m_ring, 0, 0.5f, 0.5f);
        // Starts hidden; UpdateAgents shows it when it draws the target's dot.
        GrModelSetVisible(m_ring, 0);
    }
    m_arrow = GmMapArrowModelCreate(GmProcs().missionIsObserver());
    if (m_arrow)
        GrModelSetVisible(m_arrow, 0);
    m_quest = Quad(Material(COMPASS_QUEST_FILE, 16, 7, 2458, 11));
    // The active quest's marker as the character client holds it, without the highlight.
    u32 id = 0;
    float at[2] = {INFINITY, INFINITY};
    if (GmProcs().charQuestGetActive(&id, at) && Finite2(at))
        SetQuestMarker((i32)id, at, false);
    else
        ClearQuestMarker();
}

CompassTarget::~CompassTarget() {
    for (HGrModel m : {m_dots, m_ring, m_arrow, m_quest})
        if (m)
            HandleClose(m);
    if (m_dynaset)
        HandleClose(m_dynaset);
}

void CompassTarget::Paint() {
    if (m_dots)
        FrameAddModels(m_compass, 1, &m_dots, LAYER_DOTS);
    if (m_quest)
        FrameAddModels(m_compass, 1, &m_quest, LAYER_QUEST);
    if (m_ring)
        FrameAddModels(m_compass, 1, &m_ring, LAYER_RING);
    if (m_arrow)
        FrameAddModels(m_compass, 1, &m_arrow, LAYER_ARROW);
}

// A position that is not finite acts as a clear. The star shows at once, but it and the highlight
// are placed by the next Update.
void CompassTarget::SetQuestMarker(i32 questId, const float position[2], bool withEffect) {
    if (!Finite2(position)) {
        ClearQuestMarker();
        return;
    }
    m_questId = questId;
    m_questPos[0] = position[0];
    m_questPos[1] = position[1];
    ShowQuest(true);
    if (!withEffect)
        return;
    // Removes a highlight still running, so the new one starts from the beginning under the same
    // child id.
    if (const FrameId old = FrameGetChild(m_compass, COMPASS_QUEST_EFFECT_CHILD))
        FrameDestroy(old);
    const float size = COMPASS_QUEST_EFFECT_SIZE;
    // The effect reads the size through this pointer while it is being created and keeps its own
    // copy.
    const FrameId effect = FrameCreate(m_compass, 0, COMPASS_QUEST_EFFECT_CHILD, CompassQuestEffectProc,
                                       (uintptr_t)&size, nullptr);
    if (effect) {
        FrameSetZOrder(effect, 1);
        FrameSetSize(effect, {size, size});
    }
    GmProcs().uiSoundPlay(COMPASS_QUEST_SOUND);
}

// The infinite position stops Update from calling UpdateQuest, so the hidden star costs nothing
// per frame.
void CompassTarget::ClearQuestMarker() {
    m_questPos[0] = m_questPos[1] = INFINITY;
    ShowQuest(false);
    if (const FrameId effect = FrameGetChild(m_compass, COMPASS_QUEST_EFFECT_CHILD))
        FrameDestroy(effect);
}

void CompassTarget::ShowQuest(bool shown) {
    if (m_quest)
        GrModelSetVisible(m_quest, shown ? 1 : 0);
}

void CompassTarget::Update(const float centre[2], const float dir[2], const float cameraDir[2], float dt) {
    const GmUiProcs& procs = GmProcs();
    const bool observer = procs.missionIsObserver();
    const u32 focus = procs.avGetFocusAgent();
    // An observer has the watched agent ringed instead of a selected target.
    const u32 target = observer ? focus : procs.avSelectGetTarget();
    const bool northUp = PrefGetFlag(PREF_FLAG_COMPASS_NORTH_UP) != 0;
    // Hidden first on each update, so the ring disappears when the target is gone or lies outside
    // the compass.
    m_ringShown = false;
    if (m_ring)
        GrModelSetVisible(m_ring, 0);
    UpdateAgents(centre, dir, focus, northUp, target);
    UpdateArrow(centre, dir, cameraDir, focus, northUp);
    if (Finite2(m_questPos))
        UpdateQuest(centre, dir, dt);
}

void CompassTarget::UpdateArrow(const float centre[2], const float dir[2], const float cameraDir[2],
                                u32 focus, bool northUp) {
    // The arrow stands in for the focus agent's dot, which UpdateAgents leaves out under the same
    // north-up setting. On a turning compass the arrow is hidden.
    m_arrowShown = northUp && focus && GmProcs().avValidate(focus);
    if (!m_arrow)
        return;
    GrModelSetVisible(m_arrow, m_arrowShown ? 1 : 0);
    if (!m_arrowShown)
        return;
    float p[3] = {};
    GmProcs().avGetPosition(focus, p);
    const CompassOffset o = CompassProject(p, centre, dir);
    const float w = m_rect.Width(), h = m_rect.Height();
    // Rotation that carries the model's up direction (0, 1) onto cameraDir: (0, 1) leaves the
    // arrow as it is, (1, 0) points it to the right.
    const float rows[3][4] = {
        {cameraDir[1], cameraDir[0], 0, 0}, {-cameraDir[0], cameraDir[1], 0, 0}, {0, 0, 1, 0}};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{(o.u + 0.5f) * w, (o.v + 0.5f) * h + m_rect.y0, 0});
    GrTransformMultiply(GR_TRANSFORM_WORLD, rows);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::min(w, h) * 0.6f / 256);
    GrModelSetTransform(m_arrow, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

void CompassTarget::UpdateQuest(const float centre[2], const float dir[2], float dt) {
    // One sixteenth of a turn per second, so a full turn takes 16 seconds. The single wrap is
    // enough for any dt up to that length, and because the pulses use whole multiples of the
    // angle, they do not jump when it wraps.
    m_spin -= dt * 0.0625f * TWO_PI;
    if (m_spin < 0)
        m_spin += TWO_PI;
    CompassOffset o = CompassProject(m_questPos, centre, dir);
    const float heading = std::atan2(o.v, o.u);
    float rotation, pulse;
    // Inside, the star spins, its size swings between 0.8 and 1.2, and it fades towards the
    // centre: distance 0.05 gives alpha 125.
    if (o.inside) {
        const float dist = std::sqrt(o.u * o.u + o.v * o.v);
        const u32 alpha = dist <= NEAR_FADE ? (u32)std::floor(dist * 255 / NEAR_FADE) : 255;
        m_questColor = alpha << 24 | 0xffffff;
        m_questOnRim = false;
        rotation = heading + m_spin;
        pulse = std::sin(8 * m_spin) * 0.2f + 1.0f;
    } else {
        // On the rim the star stops spinning and is turned by its heading from the centre. It is
        // opaque and larger, between 1.4 and 1.6.
        o = CompassClamp(o, COMPASS_RADIUS);
        m_questColor = 0xffffffff;
        m_questOnRim = true;
        rotation = heading;
        pulse = std::sin(12 * m_spin) * 0.1f + 1.5f;
    }
    const float size = std::min(m_rect.Width(), m_rect.Height());
    const float x = (o.u + 0.5f) * size, y = (o.v + 0.5f) * size + m_rect.y0;
    if (m_quest) {
        // The texture's left half is used inside the compass and its right half on the rim.
        SetTexture(m_quest, m_questOnRim ? 0.5f : 0, 0.5f, 1);
        GrModelSetColor(m_quest, m_questColor);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{x, y, 0});
        // The quad is one unit wide, so on a compass of 256 units the star measures 16 times the
        // pulse.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, pulse * 16 * size / 256);
        GrTransformRotate(GR_TRANSFORM_WORLD, rotation, GrVec3{0, 0, -1});
        GrModelSetTransform(m_quest, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
    // Moved on each update so the highlight follows the star; subtracting half its size centres it
    // there.
    if (const FrameId effect = FrameGetChild(m_compass, COMPASS_QUEST_EFFECT_CHILD))
        FrameMove(effect, {x - COMPASS_QUEST_EFFECT_SIZE / 2, y - COMPASS_QUEST_EFFECT_SIZE / 2});
}

void CompassTarget::UpdateAgents(const float centre[2], const float dir[2], u32 focus, bool northUp,
                                 u32 target) {
    const GmUiProcs& procs = GmProcs();
    // Parallel lists: agent i has its point at 2i and 2i + 1 in m_points and its query row in
    // m_styles. They are refilled even when there is no dynaset to draw with.
    m_agents.Clear();
    m_points.Clear();
    m_styles.Clear();
    for (u32 q = 0; q < std::size(COMPASS_AGENT_QUERIES); ++q) {
        m_query.Clear();
        procs.avQueryAgents(COMPASS_AGENT_QUERIES[q].mask, &m_query);
        for (u32 i = 0; i < m_query.Count(); ++i) {
            const u32 agent = m_query[i];
            if (northUp && agent == focus)
                continue;
            float p[3] = {};
            procs.avGetPosition(agent, p);
            const CompassOffset o = CompassProject(p, centre, dir);
            // Unlike the quest star, an agent outside the compass is dropped rather than held on
            // the rim.
            if (!o.inside)
                continue;
            m_agents.Add(agent);
            m_points.Add((o.u + 0.5f) * m_rect.Width());
            m_points.Add((o.v + 0.5f) * m_rect.Height());
            m_styles.Add(q);
        }
    }
    if (!m_dynaset)
        return;
    // 16-bit indices reach 16,383 quads.
    const u32 n = std::min(m_agents.Count(), 0x3fffu);
    // On a 256-unit compass this is 6, making a dot 12 units wide.
    const float half = std::min(m_rect.Width(), m_rect.Height()) * 6 / 256;
    // If the lock gives nothing, the loop writes no dots and the ring stays hidden; the unlock
    // below runs regardless.
    auto* vertex = (DotVertex*)GrDynasetLockVertices(m_dynaset, n * 4);
    for (u32 i = 0; vertex && i < n; ++i) {
        const CompassAgentQuery& style = COMPASS_AGENT_QUERIES[m_styles[i]];
        const float x = m_points[2 * i], y = m_points[2 * i + 1] + m_rect.y0;
        u32 color = procs.avGetMapColor(m_agents[i]);
        // Halves red, green and blue and keeps alpha. The mask drops the bit each channel would
        // shift into the one below it: 0xffff8040 becomes 0xff7f4020.
        if (style.dimmed)
            color = (color & 0xff000000) | (color >> 1 & 0x7f7f7f);
        // Shape 1 takes the right half of the dot texture, other shapes the left; the ring below
        // uses the same offset so that it matches.
        const float l = style.shape == 1 ? 0.5f : 0;
        vertex[4 * i + 0] = {x - half, y + half, 0, color, l, 0};
        vertex[4 * i + 1] = {x + half, y + half, 0, color, l + 0.5f, 0};
        vertex[4 * i + 2] = {x - half, y - half, 0, color, l, 0.484375f};
        vertex[4 * i + 3] = {x + half, y - half, 0, color, l + 0.5f, 0.484375f};
        if (m_agents[i] == target && m_ring) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, GrVec3{x, y, 0});
            // The ring's quad is one unit wide, so it comes out at one and a half times the dot's
            // width: 18 units around a dot of 12.
            GrTransformScaleUniform(GR_TRANSFORM_WORLD, 3 * half);
            GrModelSetTransform(m_ring, 0);
            GrTransformPop(GR_TRANSFORM_WORLD);
            SetTexture(m_ring, l, 0.5f, 0.5f);
            GrModelSetVisible(m_ring, 1);
            m_ringShown = true;
        }
    }
    GrDynasetUnlockVertices(m_dynaset, GrVec3{0, 0, 0}, GrVec3{256, 256, 256});
    u16* index = GrDynasetLockIndices(m_dynaset, n * 6);
    for (u32 i = 0; index && i < n; ++i) {
        const u16 b = (u16)(4 * i);
        // The same corner order as the vertices above: two triangles sharing the diagonal between
        // corners 1 and 2.
        const u16 quad[6] = {b, (u16)(b + 1), (u16)(b + 2), (u16)(b + 2), (u16)(b + 1), (u16)(b + 3)};
        std::copy(quad, quad + 6, index + 6 * i);
    }
    GrDynasetUnlockIndices(m_dynaset);
}
