// The base of every agent view: the object that gives a shown agent its model, its place and
// facing on the map, its fade with distance, its selection circle, its name text and its part in
// picking, targeting and drawing. The character, gadget and item views derive from it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Types.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Services/Partition.h"
#include "Kx/AgentView/AvModules.h"

// Type tags: bit masks, so that a query mask selects several kinds at once.
constexpr u32 AV_TYPE_CHAR = 219;
constexpr u32 AV_TYPE_GADGET = 512;
constexpr u32 AV_TYPE_ITEM = 1024;

// View flags. Derived views use the bits above 0x4000.
enum : u32 {
    AV_FLAG_NO_GROUND = 0x1,          // the last altitude query found no ground
    AV_FLAG_DRAWN = 0x2,              // render items added in the last gather
    AV_FLAG_CINEMATIC_HIDDEN = 0x4,   // keeps its own opacity during a cinematic
    AV_FLAG_HOVER = 0x8,              // the mouse ray passes through the view
    AV_FLAG_HIGHLIGHT = 0x10,         // hover highlight
    AV_FLAG_NEAR = 0x20,              // within 1,500 units of the focus point
    AV_FLAG_TILT = 0x40,              // the model leans to the ground normal
    AV_FLAG_TARGET = 0x80,            // the current target
    AV_FLAG_MARKED = 0x100,           // the secondary target: shows the name text
    AV_FLAG_SUSPENDED = 0x200,        // the manager is suspended: no name text
    AV_FLAG_NAME_MASK = 0x400,        // answers the manager's name mask
    AV_FLAG_NAME_DIM = 0x800,         // name text only in its dim form
    AV_FLAG_NEAR_NAME_MASK = 0x1000,  // answers the manager's near-name mask
    AV_FLAG_TURN_LEFT = 0x2000,       // turned in the positive sense this frame
    AV_FLAG_TURN_RIGHT = 0x4000,      // turned in the negative sense this frame
};

// The selection circle of a view: its colour (ARGB) and art (0 dashed, 1 double ring, 2 plain).
struct AvSelectLook {
    u32 colour;
    u32 art;
};

// A name-text record. The optional second record has the same shape: the second text, an unused
// word, an extra word (in colour), an unused word and a second extra word (in extra).
struct AvLabel {
    const char16_t* text;  // a coded string; null is no text
    u32 alwaysFull;
    u32 colour;     // ARGB
    u32 dimColour;  // ARGB
    u32 extra;
};

// Shown and near-only: the name text's state for a flag word.
struct AvNameState {
    bool shown;
    bool nearOnly;
    bool operator==(const AvNameState&) const = default;
};
AvNameState AvNameStateOf(u32 flags);
// The layer of the name text: -4 highlighted, else -5 the target, else -6.
i32 AvNameLayerOf(u32 flags);

namespace IAgentView {

class CTrigger;

class CAgentView {
public:
    CAgentView(u32 agentId, u32 type);
    CAgentView(const CAgentView&) = delete;
    CAgentView& operator=(const CAgentView&) = delete;

    // ---- Virtual operations ----
    // The selection circle's colour and art; selected: the target's circle, else the hover one.
    virtual void Describe(u32 selected, AvSelectLook* out);
    // The name-text record, and the second record when second is given. Base: no text.
    virtual void GetLabels(AvLabel* first, AvLabel* second);
    virtual ~CAgentView();
    // The per-frame update. Base: turning and movement after the agent.
    virtual void Update(f32 elapsed);
    // Drops whatever the view has queued.
    virtual void FlushQueues();
    // The ray against the view: on a hit nearer than *distance, true with the distance.
    // Base: the view's upright cylinder while it is not transparent.
    virtual bool PickTest(const f32 origin[3], const f32 direction[3], f32* distance);
    // Appends the view's render items to the list; true when it added any.
    virtual bool Animate(bool notVisible, f32 elapsed, TArray<HGrModel>* renderList) = 0;
    // Non-zero when the view answers the mask, with the penalty target cycling adds.
    // Base: the mask AND the type tag, penalty 0.
    virtual u32 QueryMask(u32 mask, u32* penalty);
    // A trigger of the view fired. Base: nothing.
    virtual void OnTrigger(CTrigger* trigger);

    // ---- Operations of the base ----
    // Sets or clears bits; a change of the word runs the name-text notification.
    void SetFlags(u32 bits, bool on);
    void SetHighlight(bool on);
    void SetTarget(bool on);
    void SetMarked(bool on);
    void SetCinematicHidden(bool on);
    void SetTilt(bool on);
    void SetViewOpacity(u32 opacity);
    // Keeps a new handle of the model (closing the previous one) and takes its extents.
    void SetModel(HModel model);
    // Hands the model to the manager's release list (one frame late) and forgets it.
    void ReleaseModel();
    // 0 is taken as 1; the extents follow; the model's scale too when asked.
    void SetScale(f32 scale, bool applyToModel);
    // The opacity from the distance to the camera.
    void UpdateFade();
    // The ground's altitude - 1 under the point, from the map when the point or plane changed.
    f32 GetGroundPoint(const f32 point[2], u32 plane, f32 outNormal[3]);
    void GetVelocity(f32 out[3]);
    // The action point's position when drawn and the model has it, else half-way up the view.
    void GetAttachPoint(u32 pointId, f32 out[3]);
    // The pick's cylinder test; slack widens the cylinder by slack x t along the ray.
    bool RayTestCylinder(const f32 origin[3], const f32 direction[3], f32 maxDistance, f32 slack);
    // A render item's geometry against the ray, while drawn and not transparent.
    bool RayTestModel(HGrModel model, const f32 origin[3], const f32 direction[3], f32* distance);
    // Floating combat texts (sent while the manager is active, within 5,000 of the camera and
    // at a view opacity of at least 2).
    void PostFloatingText(u32 kind, const char16_t* text, const u32* value, u32 a, u32 b);
    void PostFloatingNumber(u32 a1, u32 a2, u32 a3);
    void PostFloatingSkill(u32 skillId, u32 a2, u32 a3, u32 a4);
    void PostFloatingEffect(u32 a1, u32 a2, u32 a3, u32 a4);

    // Moves the selection circle to the view; turns and places the model.
    void PlaceSelectMarker();
    void PlaceModel();
    void NotifyNameText(u32 oldFlags, u32 newFlags, bool force);

    f32 Radius() const { return m_extents[1][0]; }
    f32 Height() const { return m_extents[1][1]; }
    bool IsActiveNameText() const { return AvNameStateOf(m_flags).shown; }

    // ---- Fields ----
    CPartition::Entry m_partitionEntry;
    TLink m_managerLink;
    TLink m_selectLink;  // in the target-cycling list
    u32 m_agentId;
    f32 m_groundOffset = 0;
    // Per bounding-cylinder entry: its first value, its second minus its third; scaled.
    // Entry 1 is the view's radius and height.
    f32 m_extents[3][2] = {};
    f32 m_facing = 0;
    f32 m_direction[2] = {1, 0};
    u32 m_flags = 0;
    u32 m_plane = 0;
    HModel m_model = nullptr;
    f32 m_groundNormal[3] = {0, 0, -1};
    u8 m_alpha = 255;
    u8 m_viewOpacity = 255;
    // The last altitude query: its point (x, y +infinity when none), plane and trapezoid.
    f32 m_altX, m_altY;
    u32 m_altPlane = 0xFFFFFFFF;
    const void* m_altTrapezoid = nullptr;
    f32 m_position[3] = {0, 0, 0};
    // The render items the view added in the last gather: their count and first index.
    u16 m_renderCount = 0;
    u16 m_renderFirst = 0;
    f32 m_scale = 1;
    HMapOverlay m_selectMarker = nullptr;
    u32 m_type;
    f32 m_velocity[3] = {0, 0, 0};
    f32 m_forward[3] = {1, 0, 0};
    f32 m_up[3] = {0, 0, -1};
    // The manager's region queries take each view once by this mark.
    u32 m_queryMark = 0;

private:
    bool Turn(f32 elapsed);
    void Orient();
    void ShowSelectMarker(u32 selected);
    void CloseSelectMarker();
};

}  // namespace IAgentView
