// The command flags on the compass: an icon where each placed flag stands (the party flag's,
// or a hero's; heroes 4 to 7 share hero 1's picture), highlighted when the flag stands on a
// map marker, held on the rim when the flag is out of range. A flag the character client
// reports moved also stands in the world; one reported withdrawn leaves both.
#pragma once

#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrModel.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/WorldMap/CompassFlags.h"
#include "Kx/Ui/WorldMap/CompassGeom.h"

// The icons' sheet: 32 x 32 images in a 128 x 64 sheet, the party flag and heroes 1 to 3, then
// the same on a marker.
constexpr u32 COMPASS_FLAG_ICON_FILE = 256682, COMPASS_FLAG_ICON_IMAGES = 8, COMPASS_FLAG_ICON_ON_MARKER = 4;
constexpr u32 COMPASS_FLAG_SOUND = 50466;  // a flag placed or moved

class CompassFlagIcons {
public:
    // Icons for the flags that stand placed already (without a sound). The sheet stays the
    // compass's; it outlives the icons.
    CompassFlagIcons(const CompassRect& rect, FrameId compass, HFrameImageList sheet);
    ~CompassFlagIcons();
    CompassFlagIcons(const CompassFlagIcons&) = delete;
    CompassFlagIcons& operator=(const CompassFlagIcons&) = delete;

    void Resize(const CompassRect& rect);
    // Every icon on layer 8, over the lines and pings.
    void Paint() const;
    // A flag moved to a point (on a map marker or not), or withdrawn: (+infinity, +infinity)
    // on plane 0.
    void Moved(u32 flag, const CharCliLocation& at, bool onMarker);
    void Update(const float centre[2], const float dir[2]);

    // What the tests look at.
    bool Shown(u32 flag) const { return flag < COMPASS_FLAGS && m_icons[flag].model; }
    u32 Image(u32 flag) const { return m_icons[flag].image; }
    HGrModel Model(u32 flag) const { return m_icons[flag].model; }

private:
    struct Icon {
        HGrModel model = nullptr;
        u32 image = 0;
        float x = 0, y = 0;
    };
    void Show(u32 flag, float x, float y, bool onMarker);

    CompassRect m_rect;
    FrameId m_compass;
    HFrameImageList m_sheet;
    Icon m_icons[COMPASS_FLAGS];
};
