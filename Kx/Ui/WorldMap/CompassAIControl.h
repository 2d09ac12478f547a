// The compass's flag buttons: a collar under the face's lower rim carrying the buttons of the
// party flag and heroes 1 to 3 and, while a flag stands, the withdraw-all button. Each button
// shows its flag's state (normal, hovered, placed, being placed, not available) from the
// buttons' image sheet; the hovered one has a tooltip. The buttons' extent is the square of the
// compass's side at the frame's origin, under the face.
#pragma once

#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrModel.h"
#include "Kx/Ui/WorldMap/Compass.h"
#include "Kx/Ui/WorldMap/CompassFlags.h"

// The collar (a texture of the extent's square) and the buttons' sheet: 64 x 64 images in a
// 256 x 512 sheet, four a row.
constexpr u32 COMPASS_FLAG_RING_FILE = 256680, COMPASS_FLAG_SHEET_FILE = 256681;
constexpr u32 COMPASS_FLAG_SHEET_IMAGES = 27;
// The sheet's images: the four buttons normal, hovered, placed, hovered and placed (or being
// placed), being placed, not available; then withdraw-all, hovered and idle (no flag stands).
enum : u32 {
    COMPASS_FLAG_IMAGE_NORMAL = 0,
    COMPASS_FLAG_IMAGE_HOVERED = 4,
    COMPASS_FLAG_IMAGE_PLACED = 8,
    COMPASS_FLAG_IMAGE_HOVERED_PLACED = 12,
    COMPASS_FLAG_IMAGE_PLACING = 16,
    COMPASS_FLAG_IMAGE_UNAVAILABLE = 20,
    COMPASS_FLAG_IMAGE_WITHDRAW = 24,
    COMPASS_FLAG_IMAGE_WITHDRAW_HOVERED = 25,
    COMPASS_FLAG_IMAGE_WITHDRAW_IDLE = 26,
};
// The tooltips: withdraw-all, a placed flag, the party flag (without and with the party's
// henchmen command), a hero's flag (with the hero's name).
constexpr u32 COMPASS_FLAG_TIP_WITHDRAW = 24, COMPASS_FLAG_TIP_PLACED = 51741, COMPASS_FLAG_TIP_PARTY = 50495,
              COMPASS_FLAG_TIP_PARTY_HENCHMEN = 51766, COMPASS_FLAG_TIP_HERO = 50496;

class CompassAIControl {
public:
    // The sheet stays the compass's; it outlives the buttons.
    CompassAIControl(float width, float height, HFrameImageList sheet);
    ~CompassAIControl();
    CompassAIControl(const CompassAIControl&) = delete;
    CompassAIControl& operator=(const CompassAIControl&) = delete;

    void Resize(float width, float height);
    // The collar on layer 4, the buttons on layer 5, withdraw-all on layer 2; the tooltip of
    // the hovered button.
    void Paint(FrameId compass, u32 placing);
    // Whether the buttons take a point: one is hovered, or the point lies in their band.
    bool Claims(float x, float y) const;
    // A point among the buttons; a button whose flag cannot be given is no choice (invalid).
    CompassFlagHit Resolve(float x, float y, bool* invalid) const;
    // The pointer over the compass: a new hovered button repaints it; lost when it leaves.
    void Hover(FrameId compass, float x, float y);
    void HoverLost(FrameId compass);

    // What the tests look at: the image each button and withdraw-all showed at the last paint.
    u32 ShownImage(u32 button) const { return m_shown[button]; }
    u32 HoveredButton() const { return m_hovered; }
    bool WithdrawHovered() const { return m_withdrawHovered; }
    HGrModel RingModel() const { return m_ring; }

private:
    void Place();
    void Tooltip(FrameId compass);

    u32 m_hovered = COMPASS_FLAG_NONE;
    u32 m_tipKind = 7;
    HFrameImageList m_sheet;
    bool m_withdrawHovered = false;
    float m_width, m_height;
    HGrModel m_ring = nullptr;
    u32 m_shown[COMPASS_FLAG_BUTTONS + 1] = {};
};
