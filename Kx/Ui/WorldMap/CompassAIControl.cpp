/*
 * Draws the command-flag controls on the compass (a ring, a row of overlapping flag buttons and a
 * withdraw button), picks their tooltip and answers pointer queries about them. The ring is a
 * model built once and rescaled on each resize, while the buttons are laid out afresh on every
 * paint. Hovering only changes the stored hover state and invalidates the frame's content; the
 * next paint turns that state into images and a tooltip.
 */
#include "Kx/Ui/WorldMap/CompassAIControl.h"

#include <algorithm>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

constexpr u32 LAYER_RING = 4, LAYER_BUTTONS = 5, LAYER_WITHDRAW = 2;
constexpr u32 SORT_GROUP = 6, SORT_ORDER = 15, MATERIAL_FLAGS = 0x3e0, TEXTURE_FLAGS = 16;
constexpr u32 RING_OP = 7, RING_ARG = 0x980;

// The tooltip kinds: withdraw-all, a placed flag, the party flag without and with the party's
// henchmen command, heroes 1 to 3, nothing hovered.
enum : u32 { TIP_WITHDRAW = 0, TIP_PLACED = 1, TIP_PARTY = 2, TIP_PARTY_HENCHMEN = 3, TIP_HERO1 = 4, TIP_NONE = 7 };

// The image is the state's base constant plus the button number. The tests run in order of
// priority: unavailable beats hovered, and hovered beats being placed. Button 2, hovered while its
// flag is being placed, therefore gets 2 + COMPASS_FLAG_IMAGE_HOVERED_PLACED, not the placing
// image.
u32 ButtonImage(u32 button, u32 hovered, u32 placing) {
    if (!CompassFlagAvailable(button))
        return button + COMPASS_FLAG_IMAGE_UNAVAILABLE;
    const bool placed = CompassFlagPlaced(button), beingPlaced = button == placing;
    if (button == hovered)
        return button + (placed || beingPlaced ? COMPASS_FLAG_IMAGE_HOVERED_PLACED : COMPASS_FLAG_IMAGE_HOVERED);
    if (beingPlaced)
        return button + COMPASS_FLAG_IMAGE_PLACING;
    return button + (placed ? COMPASS_FLAG_IMAGE_PLACED : COMPASS_FLAG_IMAGE_NORMAL);
}

}  // namespace

CompassAIControl::CompassAIControl(float width, float height, HFrameImageList sheet)
    : m_sheet(sheet), m_width(width), m_height(height) {
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(COMPASS_FLAG_RING_FILE, path);
    if (HGrTexture texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS)) {
        if (HGrMaterial material =
                GrMaterialCreate(1, &texture, &RING_OP, &RING_ARG, nullptr, nullptr, MATERIAL_FLAGS, SORT_ORDER)) {
            const float unit[4] = {0, 0, 1, 1};
            m_ring = GrBuildQuad(unit, 0, 0, material);
            HandleClose(material);
        }
        // The local texture and material handles are closed whether or not the quad was built;
        // only m_ring is kept, for the destructor to close.
        HandleClose(texture);
    }
    if (!m_ring)
        return;
    GrModelSetSortGroup(m_ring, SORT_GROUP);
    // The quad's texture coordinates -1..1 to the texture's 0..1, its first row at the top.
    const float rows[3][4] = {{1, 0, 0, 0.5f}, {0, -1, 0, 0.5f}, {0, 0, 1, 0}};
    CGrMatrix m;
    m.SetRows(rows);
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformLoadMatrix(GR_TRANSFORM_TEXTURE0, m);
    // The scale has to act before the matrix's offset: -1 becomes -0.5, then 0, and 1 becomes 0.5,
    // then 1. The second row's minus sign turns the vertical coordinate 1 into 0.
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE0, 0.5f);
    GrModelSetTextureTransform(m_ring, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE0);
    Place();
}

CompassAIControl::~CompassAIControl() {
    if (m_ring)
        HandleClose(m_ring);
}

void CompassAIControl::Resize(float width, float height) {
    m_width = width;
    m_height = height;
    Place();
}

// Scales the unit quad by the shorter side so that the ring stays square: 200 by 160 gives 160. It
// must run again whenever the size changes, because the model keeps its transform between paints.
void CompassAIControl::Place() {
    if (!m_ring)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::min(m_width, m_height));
    GrModelSetTransform(m_ring, 0);
    GrTransformPop(GR_TRANSFORM_WORLD);
}

void CompassAIControl::Paint(FrameId compass, u32 placing) {
    if (m_ring)
        FrameAddModels(compass, 1, &m_ring, LAYER_RING);
    // Positions are in units of a 256-wide layout and scale with the width alone. At width 128, s
    // is 0.5 and button 1 spans x 42.5 to 74.5; each button is 64 units wide but starts 32 after
    // the last, so neighbours overlap by half.
    const float s = m_width / 256;
    for (u32 i = 0; i < COMPASS_FLAG_BUTTONS; ++i) {
        m_shown[i] = ButtonImage(i, m_hovered, placing);
        const float x0 = 53 * s + 32 * s * (float)i;
        if (m_sheet)
            FrameAddImage(compass, FrameRect{x0, -s, x0 + 64 * s, 63 * s}, m_sheet, m_shown[i], LAYER_BUTTONS,
                          nullptr);
    }
    // With no flag placed the idle image wins, even if the withdraw button is still marked as
    // hovered.
    const bool anyPlaced = CompassAnyFlagPlaced();
    m_shown[COMPASS_FLAG_BUTTONS] = !anyPlaced         ? COMPASS_FLAG_IMAGE_WITHDRAW_IDLE
                                    : m_withdrawHovered ? COMPASS_FLAG_IMAGE_WITHDRAW_HOVERED
                                                        : COMPASS_FLAG_IMAGE_WITHDRAW;
    if (m_sheet)
        FrameAddImage(compass, FrameRect{165 * s, 14 * s, 229 * s, 78 * s}, m_sheet, m_shown[COMPASS_FLAG_BUTTONS],
                      LAYER_WITHDRAW, nullptr);
    Tooltip(compass);
}

// Runs at the end of each paint. The placed test precedes the party and hero cases, so a placed
// flag gets the same tip whichever button it belongs to. Otherwise button 2 gives TIP_HERO1 + 2 -
// 1, which is 5.
void CompassAIControl::Tooltip(FrameId compass) {
    const GmUiProcs& procs = GmProcs();
    u32 kind = TIP_NONE;
    if (m_withdrawHovered)
        kind = TIP_WITHDRAW;
    else if (m_hovered < COMPASS_FLAG_BUTTONS && CompassFlagPlaced(m_hovered))
        kind = TIP_PLACED;
    else if (m_hovered == 0)
        kind = procs.partyIsFlag7() ? TIP_PARTY_HENCHMEN : TIP_PARTY;
    else if (m_hovered < COMPASS_FLAG_BUTTONS)
        kind = TIP_HERO1 + m_hovered - 1;
    if (kind == TIP_NONE) {
        if (m_tipKind != TIP_NONE)
            FrameClearTooltip(compass);
        m_tipKind = kind;
        return;
    }
    // Avoids setting the same tooltip again on every paint, but does set it again if the frame has
    // lost it.
    if (kind == m_tipKind && FrameHasTooltip(compass))
        return;
    m_tipKind = kind;
    const char16_t* text = nullptr;
    switch (kind) {
        case TIP_WITHDRAW: text = TextEncodeId(COMPASS_FLAG_TIP_WITHDRAW); break;
        case TIP_PLACED: text = TextEncodeId(COMPASS_FLAG_TIP_PLACED); break;
        case TIP_PARTY: text = TextEncodeId(COMPASS_FLAG_TIP_PARTY); break;
        case TIP_PARTY_HENCHMEN: text = TextEncodeId(COMPASS_FLAG_TIP_PARTY_HENCHMEN); break;
        default: {
            float unused[2];
            const u32 agent = procs.charHeroActiveAgent(m_hovered, unused);
            const char16_t* name = agent ? procs.charAgentGetName(agent) : nullptr;
            text = TextEncode(COMPASS_FLAG_TIP_HERO, TEXT_PARAM_LITERAL1, name ? name : u"", 0u);
            break;
        }
    }
    if (!text)
        return;
    // The size is in bytes and includes the terminator: five characters give 12.
    FrameSetTooltip(compass, 0, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * (u32)sizeof(char16_t));
    // Beside the compass, toward the middle of the screen.
    const FrameVec2 corner = FrameMapPoint(compass, FrameVec2{0, 0}, 0);
    const bool right = corner.x > FrameGetRootSize().x / 4;
    const float dx = m_width / 4, dy = m_height * 0.1f;
    if (right)
        FrameSetTooltipPlacement(compass, 3, 12, FrameVec2{dx, dy});
    else
        FrameSetTooltipPlacement(compass, 5, 10, FrameVec2{-dx, dy});
}

bool CompassAIControl::Claims(float x, float y) const {
    // A current hover keeps the claim wherever the point lies, until Hover or HoverLost changes
    // it.
    if (m_hovered != COMPASS_FLAG_NONE || m_withdrawHovered)
        return true;
    const CompassFlagHit hit = CompassFlagHitTest(x, y, m_width, m_height, CompassAnyFlagPlaced());
    return hit.button != COMPASS_FLAG_NONE || hit.withdrawAll;
}

// Leaves the hover state alone. An unavailable button is still returned as the hit, so the caller
// must check invalid before acting on it.
CompassFlagHit CompassAIControl::Resolve(float x, float y, bool* invalid) const {
    const CompassFlagHit hit = CompassFlagHitTest(x, y, m_width, m_height, CompassAnyFlagPlaced());
    *invalid = hit.button != COMPASS_FLAG_NONE && !CompassFlagAvailable(hit.button);
    return hit;
}

void CompassAIControl::Hover(FrameId compass, float x, float y) {
    const CompassFlagHit hit = CompassFlagHitTest(x, y, m_width, m_height, CompassAnyFlagPlaced());
    if (hit.button != COMPASS_FLAG_NONE && !CompassFlagAvailable(hit.button))
        return;
    // Pointer moves within the same button cause no repaint.
    if (hit.button == m_hovered && hit.withdrawAll == m_withdrawHovered)
        return;
    m_hovered = hit.button;
    m_withdrawHovered = hit.withdrawAll;
    FrameInvalidateContent(compass);
}

void CompassAIControl::HoverLost(FrameId compass) {
    m_hovered = COMPASS_FLAG_NONE;
    m_withdrawHovered = false;
    // The repaint also removes the tooltip, since Tooltip then finds nothing hovered.
    FrameInvalidateContent(compass);
}
