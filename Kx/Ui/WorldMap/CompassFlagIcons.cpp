/*
 * Shows an icon on the compass for each flag that stands. The constructor picks up flags already
 * set, Moved follows later changes and passes them on to the world flag, and Update places the
 * icons around the given centre and direction. An icon's model exists only while its flag is
 * shown: Show builds it from the shared sheet, and a withdrawal or the destructor closes it. Paint
 * hands over the models that exist, so Moved invalidates the content when it changes them.
 */
#include "Kx/Ui/WorldMap/CompassFlagIcons.h"

#include <algorithm>
#include <cmath>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/CompassInt.h"

namespace {

constexpr u32 LAYER = 8, SORT_GROUP = 6;
constexpr float ICON_SCALE = 32.0f / 256;  // of the compass's side

// A withdrawal is exactly both coordinates at plus infinity on plane 0; Moved treats other
// infinite points differently.
bool IsNone(const CharCliLocation& at) {
    return std::isinf(at.x) && at.x > 0 && std::isinf(at.y) && at.y > 0 && at.plane == 0;
}

// Heroes 4 to 7 have hero 1's picture.
u32 ImageOf(u32 flag, bool onMarker) {
    return (flag >= COMPASS_FLAG_BUTTONS ? 1 : flag) + (onMarker ? COMPASS_FLAG_ICON_ON_MARKER : 0);
}

}  // namespace

CompassFlagIcons::CompassFlagIcons(const CompassRect& rect, FrameId compass, HFrameImageList sheet)
    : m_rect(rect), m_compass(compass), m_sheet(sheet) {
    const GmUiProcs& procs = GmProcs();
    // Starting at infinity means a call that writes nothing fails the finite test. Show is used
    // instead of Moved, so flags already standing make no sound and are not set again.
    float at[2] = {INFINITY, INFINITY};
    procs.charGetPartyFlag(at);
    if (std::isfinite(at[0]) && std::isfinite(at[1]))
        Show(0, at[0], at[1], false);
    for (u32 flag = 1; flag < COMPASS_FLAGS; ++flag)
        if (procs.charHeroActiveAgent(flag, at) && std::isfinite(at[0]) && std::isfinite(at[1]))
            Show(flag, at[0], at[1], false);
}

CompassFlagIcons::~CompassFlagIcons() {
    for (Icon& icon : m_icons)
        if (icon.model)
            HandleClose(icon.model);
}

void CompassFlagIcons::Resize(const CompassRect& rect) {
    m_rect = rect;
}

void CompassFlagIcons::Paint() const {
    for (const Icon& icon : m_icons)
        if (icon.model)
            FrameAddModels(m_compass, 1, &icon.model, LAYER);
}

void CompassFlagIcons::Show(u32 flag, float x, float y, bool onMarker) {
    Icon& icon = m_icons[flag];
    icon.x = x;
    icon.y = y;
    // A flag that already has its model only gets the new position. Without a sheet the position
    // is kept but nothing is drawn.
    if (icon.model || !m_sheet)
        return;
    FrameVec2 texDims{}, texPos{};
    icon.image = ImageOf(flag, onMarker);
    if (HGrMaterial material = FrameImageListGetImage(m_sheet, icon.image, &texDims, &texPos)) {
        icon.model = FrameBuildQuad(FrameRect{-0.5f, -0.5f, 0.5f, 0.5f}, texPos,
                                    FrameVec2{texPos.x + texDims.x, texPos.y + texDims.y}, material);
        HandleClose(material);
    }
    if (icon.model)
        GrModelSetSortGroup(icon.model, SORT_GROUP);
}

void CompassFlagIcons::Moved(u32 flag, const CharCliLocation& at, bool onMarker) {
    if (flag >= COMPASS_FLAGS)
        return;
    const GmUiProcs& procs = GmProcs();
    Icon& icon = m_icons[flag];
    if (IsNone(at)) {
        procs.avFlagClear(CompassIntAiFlagToAvFlag(flag));
        if (icon.model) {
            HandleClose(icon.model);
            // Null lets Show build a new model when the flag is set again, and keeps the
            // destructor from closing this one twice.
            icon.model = nullptr;
        }
        FrameInvalidateContent(m_compass);
        return;
    }
    // A point that is no place (a plane given with an infinite point) stays where the flag
    // stood; the world flag is not moved there.
    if (!std::isfinite(at.x) || !std::isfinite(at.y))
        return;
    Show(flag, at.x, at.y, onMarker);
    procs.uiSoundPlay(COMPASS_FLAG_SOUND);
    procs.avFlagSet(CompassIntAiFlagToAvFlag(flag), at);
    FrameInvalidateContent(m_compass);
}

void CompassFlagIcons::Update(const float centre[2], const float dir[2]) {
    const float size = std::min(m_rect.Width(), m_rect.Height());
    for (Icon& icon : m_icons) {
        if (!icon.model)
            continue;
        const float at[2] = {icon.x, icon.y};
        const CompassOffset o = CompassClamp(CompassProject(at, centre, dir), COMPASS_RADIUS);
        // The icon keeps its last transform when the projection gives no usable point.
        if (!std::isfinite(o.u) || !std::isfinite(o.v))
            continue;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD,
                             GrVec3{(o.u + 0.5f) * m_rect.Width(), (o.v + 0.5f) * m_rect.Height() + m_rect.y0, 0});
        // The quad is one unit wide and centred on its origin, so the scale is the icon's size: a
        // compass side of 200 gives 25.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, size * ICON_SCALE);
        GrModelSetTransform(icon.model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD);
    }
}
