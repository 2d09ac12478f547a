/*
 * Turns a map number into the stack of pictures that stands for it on the world map and keeps a
 * frame control showing that stack. The map's constant record and the player's progress are first
 * condensed into a small state, rules chosen by world and region turn the state into an ordered
 * list of tokens, and each token is resolved to a size, anchor and material for one child image.
 * When a message, the mouse focus or the label setting changes something, the control computes a
 * fresh token list and updates the children whose token differs. The image lists are shared by the
 * controls and counted by user, so a control must acquire them before it builds its first picture
 * and release them once when destroyed.
 */
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Random.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmApi.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/WorldMap/GmMapCtlLocationTag.h"
#include "Kx/Ui/WorldMap/GmMapHelpers.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Child ids run from FIRST up to but not including TERM, which leaves room for 0x100 = 256 images.
// The token at index i belongs to the child with id FIRST + i.
constexpr u32 CHILD_IMAGE_FIRST = 0x1000000, CHILD_IMAGE_TERM = 0x1000100;
constexpr u32 IMAGE_STYLE = 768;
constexpr u32 FLAG_LABELS_HIDDEN = 0x1, FLAG_PORT = 0x2;
constexpr u32 TYPE_SUCCESSOR = 0x8000000, TYPE_PORT = 0x10000;
constexpr u32 REGION_NOT_CLICKABLE = 2;
constexpr u32 FACTION_FILL_LIST = 14, NO_LIST = GM_MAP_LOCATION_IMAGE_LISTS;
constexpr u32 SOLID = 0xFFB000B0, SOLID_HOVER = 0xFFFF00FF;
constexpr u32 MATERIAL_FLAGS = 992, FILL_OP = 7, FILL_ARG = 18, LIST_ARG = 18;
constexpr u32 TIMER_FADE_IN = 0, TIMER_FADE_OUT = 1;
// One pulse is a quick rise over FADE_IN and a slow fall over FADE_OUT, 0.2 + 1.1 = 1.3 together.
// PULSE_START equals that cycle, so a random share of it can start a tag at a different point of
// the pulse.
constexpr f32 PULSE_LOW = 0.2f, PULSE_HIGH = 0.5f, FADE_IN = 0.2f, FADE_OUT = 1.1f, PULSE_START = 1.3f;
constexpr u32 QUEST_WORD = 14;

// Art size, image size, margins (left, top, right, bottom) and anchor, in frame units.
struct Geometry {
    u32 artW, artH, w, h;
    f32 margins[4];
    f32 anchor[2];
};
// Addressed by position from ListDef::geometry, so inserting a row in the middle shifts the lists
// that follow. The art is a grid of pictures: entry 1 has 128 x 64 art with 64 x 64 images, two
// side by side, while entry 2 has 128 x 128 art with 32 x 32 images, sixteen in all. Margins
// reduce the measured size but not the drawn one.
constexpr Geometry GEOMETRIES[] = {
    {256, 128, 128, 128, {40, 27, 40, 27}, {64, 64}}, {128, 64, 64, 64, {8, 2, 8, 2}, {30, 40}},
    {128, 128, 32, 32, {2, 0, 2, 0}, {16, 2}},        {64, 32, 32, 32, {3, 2, 3, 2}, {15, 20}},
    {256, 128, 128, 128, {15, 23, 23, 15}, {64, 64}}, {128, 64, 64, 64, {10, 10, 10, 10}, {32, 32}},
    {128, 64, 64, 64, {16, 13, 16, 13}, {32, 32}},    {256, 128, 128, 128, {30, 30, 30, 30}, {64, 64}},
    {256, 128, 128, 128, {28, 22, 28, 22}, {64, 64}}, {128, 64, 64, 64, {7, 2, 7, 2}, {32, 32}},
    {256, 128, 128, 128, {21, 21, 21, 21}, {64, 64}}, {256, 128, 128, 128, {23, 16, 23, 16}, {64, 64}},
    {256, 128, 128, 128, {18, 18, 18, 18}, {64, 64}}, {256, 128, 128, 128, {17, 17, 17, 17}, {64, 64}},
    {128, 64, 64, 64, {8, 8, 8, 8}, {32, 32}},        {256, 128, 128, 128, {36, 36, 36, 36}, {64, 64}},
    {256, 128, 128, 128, {20, 20, 20, 20}, {64, 64}}, {128, 64, 64, 64, {0, 0, 0, 0}, {32, 32}},
    {64, 32, 32, 32, {0, 0, 0, 0}, {16, 16}},         {128, 64, 64, 64, {16, 9, 16, 9}, {32, 32}},
    {128, 64, 64, 64, {12, 12, 12, 12}, {32, 32}},    {256, 128, 128, 128, {18, 18, 18, 18}, {64, 64}},
    {256, 128, 256, 64, {0, 0, 0, 0}, {128, 56}},
};
// The lists: art file, format code, geometry, creation value, and whether the art is one image.
struct ListDef {
    u32 file, format, geometry, value;
    bool single;
};
// The position in this table is the list number that the token rules below use as a plain literal,
// so the order must not change. Some files appear twice with different geometries: lists 45 and 46
// cut the same art for a 64-unit and a 32-unit picture.
constexpr ListDef LISTS[GM_MAP_LOCATION_IMAGE_LISTS] = {
    {55410, 17, 1, 7, false},   {79517, 17, 2, 7, false},   {79518, 21, 2, 4, false},   {164508, 17, 4, 7, false},
    {164510, 19, 5, 7, false},  {164512, 17, 0, 7, false},  {337393, 17, 1, 7, false},  {175139, 17, 0, 7, false},
    {175141, 21, 0, 4, true},   {175143, 17, 0, 7, true},   {175145, 17, 0, 7, true},   {175147, 17, 1, 7, false},
    {175149, 17, 3, 7, false},  {175151, 17, 1, 7, false},  {175153, 19, 6, 7, false},  {175155, 19, 8, 7, false},
    {175157, 19, 7, 7, false},  {175159, 19, 7, 4, true},   {175161, 19, 7, 7, true},   {175163, 19, 7, 7, true},
    {175165, 19, 7, 7, true},   {175167, 19, 8, 7, false},  {175169, 19, 9, 7, false},  {175171, 19, 7, 7, false},
    {265592, 21, 12, 4, true},  {265594, 19, 13, 7, true},  {265596, 19, 13, 4, false}, {265594, 19, 14, 7, true},
    {265596, 19, 14, 4, false}, {229446, 19, 11, 7, false}, {229448, 19, 12, 7, false}, {229452, 19, 12, 7, true},
    {229454, 19, 12, 7, true},  {229456, 19, 12, 7, true},  {229458, 19, 12, 7, false}, {205483, 19, 15, 7, false},
    {205485, 19, 16, 7, false}, {275558, 19, 10, 7, false}, {229462, 19, 11, 7, false}, {229464, 19, 12, 7, false},
    {229468, 19, 12, 7, true},  {229470, 19, 12, 7, true},  {229472, 19, 12, 7, true},  {205487, 19, 15, 7, false},
    {205489, 19, 16, 7, false}, {329775, 0, 17, 7, false},  {329775, 0, 18, 7, false},  {329777, 0, 19, 7, false},
    {329776, 0, 20, 7, false},  {284001, 19, 22, 7, false}, {284003, 19, 21, 7, false}, {284005, 21, 21, 4, true},
    {284007, 19, 21, 7, true},  {284009, 19, 21, 7, true},  {284011, 19, 21, 7, true},  {284013, 19, 21, 7, false},
    {329779, 0, 19, 7, false},  {329778, 0, 20, 7, false},
};

// The lists live while any image control does.
struct ImageLists {
    HFrameImageList lists[GM_MAP_LOCATION_IMAGE_LISTS] = {};
    // Number of live controls; the handles above are created when it leaves 0 and closed when it
    // returns to 0.
    u32 users = 0;
};
ImageLists s_lists;

// The first user loads the lists and later ones just raise the count. The files are requested
// together before the loop creates a list from each path.
void AcquireLists() {
    if (s_lists.users++)
        return;
    u32 files[GM_MAP_LOCATION_IMAGE_LISTS];
    for (u32 i = 0; i < GM_MAP_LOCATION_IMAGE_LISTS; ++i)
        files[i] = LISTS[i].file;
    GmMapRequestFiles(GM_MAP_LOCATION_IMAGE_LISTS, files);
    for (u32 i = 0; i < GM_MAP_LOCATION_IMAGE_LISTS; ++i) {
        const ListDef& l = LISTS[i];
        const GmMapLocationImageArt art = GmMapLocationImageListArt(i);
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(l.file, path);
        s_lists.lists[i] = FrameImageListCreate(l.format, l.value, LIST_ARG, art.image, art.art, path, l.single ? 1 : 0);
    }
}

// The last user closes the handles. They are set back to null so that Resolve sees no list and a
// later first user can fill the array again. A call with the count at zero does nothing, which
// keeps the unsigned count from wrapping.
void ReleaseLists() {
    if (!s_lists.users || --s_lists.users)
        return;
    for (HFrameImageList& l : s_lists.lists)
        if (l) {
            HandleClose(l);
            l = nullptr;
        }
}

// Null for a number outside the mission table; callers then fall back to zero flags or skip the
// record's words.
const u32* Record(u32 map) {
    return map < MISSION_MAPS ? ConstMissionGet(map) : nullptr;
}

// What the rules read of a map.
struct MapState {
    u32 map, world, type, region;
    bool party4;       // the party's flag 4: the A sets, else the B sets
    u32 level;         // completion 0..3: twice the first set's bit and the second's
    bool c1, c2;       // the first and the second set's bits
    bool pulsing;
    bool hovered;
};

// World 0 looks at the first bit alone: level 1 still pulses there and level 2 stops it. In worlds
// 2, 4 and 5 either bit ends the pulse, as level must be 0. Other worlds have no pulse.
bool Pulsing(const MapState& s) {
    if (s.world == 0)
        return s.region == 5 && !s.c1;
    if (s.world == 2)
        return (s.region == 5 || s.region == 6) && s.level == 0;
    if (s.world == 4 || s.world == 5)
        return s.region == 5 && s.level == 0;
    return false;
}

// Gathers the state in dependency order: the party's flag picks which set of bits is read, the
// bits give level, c1 and c2, and Pulsing reads those, so it has to come last. A map without a
// record gets WORLDS as its world, because a zero would place it in world 0 and apply that world's
// rules.
MapState StateOf(u32 map, bool hovered) {
    const GmUiProcs& procs = GmProcs();
    const u32* r = Record(map);
    MapState s{};
    s.map = map;
    s.world = r ? r[GM_MAP_WORD_WORLD] : WORLDS;
    s.type = r ? r[GM_MAP_WORD_FLAGS] : 0;
    s.region = GmMapGetRegion(map);
    s.party4 = procs.partyIsFlag4();
    // Clamped to 3 so that the level fits the two bits split below and the three marker steps in
    // Progress.
    s.level = std::min(s.party4 ? procs.charGetMapBitsA(map) : procs.charGetMapBitsB(map), 3u);
    // Level 2 is binary 10, which gives c1 set and c2 clear; level 1 gives the reverse.
    s.c1 = s.level >> 1 & 1, s.c2 = s.level & 1;
    s.pulsing = Pulsing(s);
    s.hovered = hovered;
    return s;
}

// Collects tokens in the order in which the rules add them; SyncImages later uses that position as
// the child's z order, so reordering calls restacks the picture. It keeps a reference to the
// state, which therefore has to outlive it.
class Tokens {
public:
    explicit Tokens(const MapState& s) : m_s(s) {}
    // The index picks the picture inside the list: 1 while hovered, else 0. The lists passed here
    // hold more than one picture; those marked single in LISTS go through Marker or Pulse, which
    // stay at index 0.
    void Image(u32 list) { m_out.push_back({GM_MAP_TOKEN_IMAGE_LIST, list, m_s.hovered ? 1u : 0u, 0}); }
    void Marker(u32 list) { m_out.push_back({GM_MAP_TOKEN_IMAGE_LIST, list, 0, 0}); }
    void Pulse(u32 list) { m_out.push_back({GM_MAP_TOKEN_IMAGE_LIST, list, 0, 1}); }
    void Color() { m_out.push_back({GM_MAP_TOKEN_COLOR, 0, m_s.hovered ? 1u : 0u, 0}); }
    void Raw(u32 list, u32 index, u32 pulse) { m_out.push_back({GM_MAP_TOKEN_IMAGE_LIST, list, index, pulse}); }
    void FactionFill() {
        // NO_LIST is one past the last list number. Resolve handles these tokens by type and picks
        // the background's list itself.
        m_out.push_back({GM_MAP_TOKEN_FACTION_FILL_BACKGROUND, NO_LIST, m_s.hovered ? 1u : 0u, 0});
        m_out.push_back({GM_MAP_TOKEN_FACTION_FILL_EMBLEM, NO_LIST, m_s.hovered ? 1u : 0u, 0});
    }
    // The level markers (a list each for levels above 0, 1 and 2), the pulse and, with the
    // party's flag 4, the completion's image.
    void Progress(const u32 (&markers)[3][2], u32 pulse) {
        // Column 0 of the markers is for the party's flag 4, column 1 for its absence. In world 2
        // at level 2 with the flag set, i = 0 and 1 pass the test and add lists 52 and 53, then
        // image 50 follows; without the flag the markers are 18 and 19 and no image is added here,
        // since the caller has already placed one.
        const bool p = m_s.party4;
        for (u32 i = 0; i < 3; ++i)
            if (m_s.level > i)
                Marker(markers[i][p ? 0 : 1]);
        // The worlds that come here pulse at level 0, so a pulse and level markers do not appear
        // together.
        if (m_s.pulsing)
            Pulse(p ? 51 : pulse);
        if (p)
            Image(m_s.level < 3 ? 50 : 55);
    }
    void Common(u32 flags);
    void World2(u32 flags);
    void World4(u32 flags);
    void World5(u32 flags);
    // Moves the list out, so it is meant as the last call on the object.
    std::vector<GmMapImageToken> Take() { return std::move(m_out); }

private:
    const MapState& m_s;
    std::vector<GmMapImageToken> m_out;
};

// The rules for worlds 0, 1 and 3, and the fallback of the other worlds for ports, hidden labels
// and a few regions. The flags are tested before the region: a port has one image per label
// setting whatever its region is.
void Tokens::Common(u32 flags) {
    const bool p = m_s.party4;
    const u32 t = m_s.region;
    if (flags & FLAG_PORT) {
        Image(flags & FLAG_LABELS_HIDDEN ? 4 : 3);
        return;
    }
    if (flags & FLAG_LABELS_HIDDEN) {
        // The small dot of the kind, its variant by the map's index.
        u32 a, b;
        if (t == 1 || t == 12 || t == 15)
            a = 10, b = 15;
        else if (t == 4)
            a = 15, b = 16;
        else if (t == 5 || t == 6 || t == 7 || t == 9)
            a = 0, b = 5;
        else if (t == 13 || t == 19)
            a = 5, b = 10;
        else
            return;
        // Region 5 with map 12 gives a = 0, b = 5 and 0 + 12 % 5 = picture 2; region 13 with the
        // same map gives 5 + 2 = 7. Region 4 has a range of one, so its picture is 15 for each
        // map. Since the variant depends on the map number alone, it stays the same across
        // rebuilds.
        const u32 d = a + m_s.map % (b - a);
        Raw(1, d, 0);
        // The pulse takes the same index from list 2, so its variant matches the dot under it.
        if (m_s.pulsing)
            Raw(2, d, 1);
        return;
    }
    switch (t) {
        case 1:
        case 12:
        case 15: Image(11); break;
        // Without the party's flag 4 this region yields no token and the control shows nothing.
        case 2:
            if (p)
                Raw(49, GmProcs().charGetMapSetA3(m_s.map) ? 0 : 1, 0);
            break;
        case 4: Image(0); break;
        // Markers go below the region's image and the pulse above it. In world 0 without flag 4,
        // level 1 gives marker 10, image 7 and pulse 8, while level 2 gives marker 9 and image 7
        // with no pulse.
        case 5:
            if (m_s.c2)
                Marker(p ? 53 : 10);
            if (m_s.c1)
                Marker(p ? 52 : 9);
            Image(p ? (m_s.c1 && m_s.c2 ? 55 : 50) : 7);
            if (m_s.pulsing)
                Pulse(p ? 51 : 8);
            break;
        case 10: Image(12); break;
        case 11: Image(5); break;
        case 13: Image(13); break;
        // The index here is the first completion bit, not the hover state, so this region and the
        // next look the same under the mouse.
        case 17: Raw(p ? 56 : 47, m_s.c1, 0); break;
        case 18: Raw(p ? 57 : 48, m_s.c1, 0); break;
        case 19: Image(6); break;
        default: Color(); break;
    }
}

// Ports and hidden labels take the common rules. With flags at 0, regions 2 and 18 also go there
// and land in its region switch.
void Tokens::World2(u32 flags) {
    if (flags) {
        Common(flags);
        return;
    }
    const bool held = GmMapGetMissionFaction(m_s.map) != GM_MAP_FACTION_NONE;
    switch (m_s.region) {
        case 1:
        case 12:
        case 15: Image(21); break;
        case 2:
        case 18: Common(flags); break;
        case 5:
        case 6: {
            // With the party's flag 4 the base image is left out, because Progress then adds image
            // 50 or 55 at the end. The faction's fill goes between the base and the markers.
            if (!m_s.party4)
                Image(16);
            if (held)
                FactionFill();
            static constexpr u32 MARKERS[3][2] = {{52, 18}, {53, 19}, {54, 20}};
            Progress(MARKERS, 17);
            break;
        }
        case 7:
        case 9:
        case 10:
        case 13:
            Image(m_s.region == 10 ? 22 : m_s.region == 13 ? 23 : 15);
            if (held)
                FactionFill();
            break;
        default: Color(); break;
    }
}

// Same scheme as world 2 but without the faction's fill. Regions not named here, such as 12 and
// 15, get the plain colour instead of an image.
void Tokens::World4(u32 flags) {
    if (flags) {
        Common(flags);
        return;
    }
    switch (m_s.region) {
        case 1: Image(34); break;
        case 2:
        case 18: Common(flags); break;
        case 5: {
            if (!m_s.party4)
                Image(30);
            static constexpr u32 MARKERS[3][2] = {{52, 31}, {53, 32}, {54, 33}};
            Progress(MARKERS, 24);
            break;
        }
        case 9: Image(29); break;
        case 10: Image(35); break;
        case 13: Image(36); break;
        default: Color(); break;
    }
}

// Unlike worlds 2 and 4, region 18 is not passed to the common rules and ends as the plain colour.
// The pulse, list 24, is shared with world 4.
void Tokens::World5(u32 flags) {
    if (flags) {
        Common(flags);
        return;
    }
    switch (m_s.region) {
        case 2: Common(flags); break;
        case 5: {
            if (!m_s.party4)
                Image(39);
            static constexpr u32 MARKERS[3][2] = {{52, 40}, {53, 41}, {54, 42}};
            Progress(MARKERS, 24);
            break;
        }
        case 8: Image(37); break;
        case 9: Image(38); break;
        case 10: Image(43); break;
        case 13: Image(44); break;
        default: Color(); break;
    }
}

}  // namespace

// For a single list the art is reported as large as one image, so list 8 gives 128 x 128 although
// its geometry names 256 x 128 art. AcquireLists builds the lists from this result, so the two
// cannot disagree.
GmMapLocationImageArt GmMapLocationImageListArt(u32 list) {
    ASSERTMSG(list < GM_MAP_LOCATION_IMAGE_LISTS, "list < GM_MAP_LOCATION_IMAGE_LISTS");
    const ListDef& l = LISTS[list];
    const Geometry& g = GEOMETRIES[l.geometry];
    return {l.file, l.single ? Coord2u{g.w, g.h} : Coord2u{g.artW, g.artH}, {g.w, g.h}};
}

bool GmMapCtlLocationImageIsPulsing(u32 map) {
    return StateOf(map, false).pulsing;
}

// Pure rule evaluation: it needs no frame and no loaded image list, just the current client state.
// The state is declared before the token builder because the builder refers to it.
std::vector<GmMapImageToken> GmMapCtlLocationImageTokens(u32 map, bool labelsHidden, bool hovered) {
    const MapState s = StateOf(map, hovered);
    Tokens out(s);
    const u32 flags = (labelsHidden ? FLAG_LABELS_HIDDEN : 0) | (s.type & TYPE_PORT ? FLAG_PORT : 0);
    // These maps skip the world rules and ignore the port flag. The label setting switches between
    // two list numbers with a larger and a smaller geometry; for maps 374 and 383 that is 25 and
    // 26 against 27 and 28, with the marker below the image.
    if (s.type & TYPE_SUCCESSOR) {
        if (map == 374 || map == 383) {
            out.Marker(labelsHidden ? 27 : 25);
            out.Image(labelsHidden ? 28 : 26);
        } else if (map >= 756 && map <= 758) {
            out.Image(labelsHidden ? 46 : 45);
        } else {
            out.Color();
        }
        return out.Take();
    }
    switch (s.world) {
        case 2: out.World2(flags); break;
        case 4: out.World4(flags); break;
        case 5: out.World5(flags); break;
        case 0:
        case 1:
        case 3: out.Common(flags); break;
        default: out.Color(); break;
    }
    return out.Take();
}

namespace {

// A token's picture: its material (a new reference, null for none), texture rectangle, size,
// anchor and margins.
struct Resolved {
    // Whoever receives a non-null material has to close it, as MakeImage does.
    HGrMaterial material = nullptr;
    FrameVec2 texPos{0, 0}, texSize{1, 1};
    f32 size[2] = {0, 0};
    f32 anchor[2] = {0, 0};
    f32 margins[4] = {0, 0, 0, 0};
};

void Geom(u32 list, Resolved* r) {
    const Geometry& g = GEOMETRIES[LISTS[list].geometry];
    r->size[0] = (f32)g.w, r->size[1] = (f32)g.h;
    r->anchor[0] = g.anchor[0], r->anchor[1] = g.anchor[1];
    std::copy(g.margins, g.margins + 4, r->margins);
}

// With material false it fills in just the sizes, anchors and margins, so measuring and layout can
// call it freely without owning a handle. The geometry is set before the picture is tried, so a
// token whose list or texture could not be made still keeps its place and size.
Resolved Resolve(u32 map, const GmMapImageToken& t, bool material) {
    Resolved r;
    switch (t.type) {
        case GM_MAP_TOKEN_FACTION_FILL_BACKGROUND: {
            Geom(FACTION_FILL_LIST, &r);
            const HFrameImageList list = s_lists.lists[FACTION_FILL_LIST];
            if (!material || !list)
                break;
            if (HGrTexture texture = FrameImageListCreateTexture(list, t.index, &r.texSize, &r.texPos)) {
                // The faction's team colour: 1 for faction 0, 2 for faction 1, 5 otherwise.
                const u32 kind = GmMapGetTagImageKind(GmMapGetMissionFaction(map));
                // Without a tint for this kind the background keeps the art's own colours.
                f32 tint[5];
                if (GmProcs().constColorGetTeamTint(kind, tint))
                    GrTextureAdjustColor(texture, tint[0], tint[1], tint[2], tint[3], tint[4]);
                const u32 op = FILL_OP, arg = FILL_ARG;
                r.material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
                // The texture was created here, so this handle is closed once the material has
                // been made.
                HandleClose(texture);
            }
            break;
        }
        case GM_MAP_TOKEN_FACTION_FILL_EMBLEM:
            // The emblem of the alliance holding the map: the guild client names no such alliance.
            r.size[0] = r.size[1] = 24;
            r.anchor[0] = r.anchor[1] = 12;
            break;
        case GM_MAP_TOKEN_COLOR:
            // The margins stay zero, so a plain square measures its full 64 x 64.
            r.size[0] = r.size[1] = 64;
            r.anchor[0] = r.anchor[1] = 32;
            if (material)
                if (HGrTexture texture = GrTextureCreateSolidColor(t.index == 1 ? SOLID_HOVER : SOLID)) {
                    const u32 op = 7;
                    r.material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, MATERIAL_FLAGS, 0);
                    HandleClose(texture);
                }
            break;
        default:
            // Guards the two table accesses below; a list number out of range gives an empty
            // result of size zero.
            if (t.list >= GM_MAP_LOCATION_IMAGE_LISTS)
                break;
            Geom(t.list, &r);
            if (material && s_lists.lists[t.list])
                r.material = FrameImageListGetImage(s_lists.lists[t.list], t.index, &r.texSize, &r.texPos);
            break;
    }
    return r;
}

// The control for one map. Its child frames mirror m_current by index, and SyncImages is the one
// place that creates, changes or destroys them, so new code should go through it instead of
// touching the children.
class GmMapCtlLocationImage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t map) override {
        // Must come before Rebuild, which takes its pictures from the shared lists.
        AcquireLists();
        // Clamped before the cast, as a wide value cut to 32 bits could otherwise pass for a real
        // map: 0x100000005 would become 5.
        m_map = (u32)std::min<uintptr_t>(map, GM_MAP_NONE);
        if (GmMapGetMissionIconFlags(m_map) & GM_MAP_ICON_TRAVEL) {
            char16_t path[FILE_ID_MAX_PATH];
            FilePathFromId(GM_MAP_TAG_CURSOR_FILE, path);
            FrameSetCursorImage(m_frameId, path, 0, 0);
        }
        Rebuild();
        // The guild client's table of alliances holding maps, the party's flag 4, a quest gone,
        // the character client's map state.
        for (u32 msg : {UI_MSG_GUILD_LIST_DONE, UI_MSG_PARTY_FLAG4, UI_MSG_CHALLENGE_REMOVED, UI_MSG_RECORD_LIST,
                        UI_MSG_SERVER_NOTICE_FLAGS})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    // Balances the AcquireLists in OnCreate.
    void OnDestroy() override {
        m_current.clear();
        ReleaseLists();
    }
    // Can just withdraw a hit that the default handling has found. With hidden labels, maps whose
    // flags name neither a successor nor a port let the mouse through, and region 2 does so in
    // either setting.
    void HitTest(const FrameMsgHitTest& hit) const {
        const u32* r = Record(m_map);
        const u32 type = r ? r[GM_MAP_WORD_FLAGS] : 0;
        if (GmMapGetRegion(m_map) == REGION_NOT_CLICKABLE || (m_labelsHidden && !(type & (TYPE_SUCCESSOR | TYPE_PORT))))
            *hit.result = 0;
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        if (mouse.button == 0)
            FrameNotifyParent(m_frameId, mouse.doubleClick ? GM_MAP_TAG_NOTIFY_TRAVEL : GM_MAP_TAG_NOTIFY_CLICK, 0, 0);
    }
    // Hovering changes the index in many tokens, so the list is computed again; tokens that come
    // out equal leave their child alone.
    void OnMouseFocus(bool) override { Rebuild(); }
    // The images' own reports stay here: the tag hears only clicks.
    void OnNotify(const NotifyParams&) override {}
    // Puts each image's anchor, not its middle, on the centre of the control. With geometry 1,
    // anchor (30, 40), in a 48 x 60 client area the image starts at (24 - 30, 30 - 40) = (-6,
    // -10): the margins hang over the edge.
    void OnLayout(const FrameMsgLayout& layout) override {
        for (u32 i = 0; i < m_current.size(); ++i) {
            const Resolved r = Resolve(m_map, m_current[i], false);
            if (const FrameId child = FrameGetChild(m_frameId, CHILD_IMAGE_FIRST + i))
                FrameSetRect(child, {layout.clientWidth / 2 - r.anchor[0], layout.clientHeight / 2 - r.anchor[1]},
                             {r.size[0], r.size[1]});
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const FrameVec2 s = Measure();
        if (measure.answer)
            measure.answer[0] = s.x, measure.answer[1] = s.y;
    }
    // The two timers take turns. Fade-in raises the pulsing children from 0.2 to 0.5 and arms
    // fade-out to go off when that is finished; fade-out lowers them again and arms fade-in.
    // SyncImages starts the chain and breaks it.
    void OnTimer(const FrameTimerMsg& timer) override {
        const bool in = timer.timerId == TIMER_FADE_IN;
        for (u32 i = 0; i < m_current.size(); ++i)
            if (m_current[i].pulse)
                if (const FrameId child = FrameGetChild(m_frameId, CHILD_IMAGE_FIRST + i))
                    FrameFadeOpacity(child, in ? PULSE_LOW : PULSE_HIGH, in ? PULSE_HIGH : PULSE_LOW,
                                     in ? FADE_IN : FADE_OUT, 0);
        FrameSetTimer(m_frameId, in ? TIMER_FADE_OUT : TIMER_FADE_IN, in ? FADE_IN : FADE_OUT);
    }
    // Values other than 0 and 1 are ignored, and so is the setting already in force.
    void SetLabels(u32 hidden) {
        if (hidden > 1 || (hidden == 1) == m_labelsHidden)
            return;
        m_labelsHidden = hidden == 1;
        Rebuild();
        // Small and large pictures have different anchors and sizes, so the children need new
        // rectangles.
        FrameInvalidateLayout(m_frameId);
    }
    void OnUiMessage(u32 msg, const uintptr_t* words, u32 count) {
        const u32* r = Record(m_map);
        switch (msg) {
            case UI_MSG_GUILD_LIST_DONE:
                // The holder's colour is baked into the material and is not part of the token, so
                // an unchanged token would be skipped by SyncImages. Emptying the set first
                // destroys the children and makes Rebuild create them with the new colour.
                if (r && r[GM_MAP_WORD_THRESHOLD]) {
                    SyncImages({});
                    Rebuild();
                }
                break;
            case UI_MSG_CHALLENGE_REMOVED: {
                // The map's own quest removed: its progress may have changed.
                if (words && count >= 1 && r && (u32)words[0] == r[QUEST_WORD])
                    Rebuild();
                break;
            }
            case UI_MSG_RECORD_LIST:
            case UI_MSG_SERVER_NOTICE_FLAGS:
                // These messages matter just to the control whose map equals the client's current
                // one.
                if (GmProcs().missionGetMapId() == m_map)
                    Rebuild();
                break;
            default: Rebuild(); break;
        }
    }
    u32 Map() const { return m_map; }
    const std::vector<GmMapImageToken>& Current() const { return m_current; }

private:
    // The largest margin-trimmed width and height among the tokens, taken separately; anchors play
    // no part. Geometry 0 gives 128 - 40 - 40 = 48 by 128 - 27 - 27 = 74. An empty set measures 0
    // x 0.
    FrameVec2 Measure() const {
        FrameVec2 s{0, 0};
        for (const GmMapImageToken& t : m_current) {
            const Resolved r = Resolve(m_map, t, false);
            s.x = std::max(s.x, r.size[0] - r.margins[0] - r.margins[2]);
            s.y = std::max(s.y, r.size[1] - r.margins[1] - r.margins[3]);
        }
        return s;
    }
    void Rebuild() { SyncImages(GmMapCtlLocationImageTokens(m_map, m_labelsHidden, FrameHasMouseFocus(m_frameId))); }
    // Used for new children and for reused ones alike, so it sets both the picture and the
    // opacity. The reference obtained from Resolve is closed after the message has been sent.
    void MakeImage(FrameId child, const GmMapImageToken& t) {
        const Resolved r = Resolve(m_map, t, true);
        const FrameImageRecord image{r.material, r.texPos, r.texSize, {r.size[0], r.size[1]}};
        FrameSendMessage(child, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&image, 0);
        if (r.material)
            HandleClose(r.material);
        // A pulsing image starts at the low value from which fade-in rises. The 1 is needed too: a
        // reused child may have stopped part-way through a fade of its former token.
        FrameSetOpacity(child, t.pulse ? PULSE_LOW : 1);
    }
    // Brings the children in line with the new set: the shared front part is compared token by
    // token, missing children are appended and surplus ones destroyed. Going from {A, B} to {A, C,
    // D} leaves child 0 alone, gives child 1 a new picture and creates child 2.
    void SyncImages(std::vector<GmMapImageToken> set) {
        if (set.size() > CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST)
            set.resize(CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST);
        // The old size and the old pulse state must be read before the loop below overwrites
        // m_current.
        const FrameVec2 before = Measure();
        const auto pulses = [](const std::vector<GmMapImageToken>& v) {
            return std::any_of(v.begin(), v.end(), [](const GmMapImageToken& t) { return t.pulse; });
        };
        const bool pulsed = pulses(m_current), pulse = pulses(set);
        for (u32 i = 0; i < set.size(); ++i) {
            const u32 id = CHILD_IMAGE_FIRST + i;
            if (i < m_current.size()) {
                // Skipping an equal token also leaves a running fade undisturbed.
                if (m_current[i] == set[i])
                    continue;
                if (const FrameId child = FrameGetChild(m_frameId, id))
                    MakeImage(child, set[i]);
                m_current[i] = set[i];
                continue;
            }
            const FrameId child = FrameCreate(m_frameId, IMAGE_STYLE, id, CtlImgProc, 0, nullptr);
            if (child) {
                FrameSetZOrder(child, (i32)i);
                MakeImage(child, set[i]);
            }
            // Recorded even if the frame could not be created, so that indices and child ids stay
            // in step; later lookups test for a missing child.
            m_current.push_back(set[i]);
        }
        for (u32 i = (u32)set.size(); i < m_current.size(); ++i)
            if (const FrameId child = FrameGetChild(m_frameId, CHILD_IMAGE_FIRST + i))
                FrameDestroy(child);
        // Shrinks after the loop, which still needs the old length to find the surplus children.
        m_current.resize(set.size());
        // Tags that begin to pulse together pulse out of step.
        if (pulsed && !pulse) {
            FrameKillTimer(m_frameId, TIMER_FADE_IN);
            FrameKillTimer(m_frameId, TIMER_FADE_OUT);
        } else if (!pulsed && pulse) {
            FrameSetTimer(m_frameId, TIMER_FADE_IN, RandomFloat() * PULSE_START);
        }
        const FrameVec2 after = Measure();
        // The size is reported upward when it differs by more than a small tolerance, so a hover
        // that merely swaps pictures does not cause a new measurement.
        if (std::fabs(after.x - before.x) > 0.01f || std::fabs(after.y - before.y) > 0.01f)
            FrameInvalidateSize(m_frameId);
    }

    u32 m_map = GM_MAP_NONE;
    std::vector<GmMapImageToken> m_current;
    bool m_labelsHidden = false;
};

}  // namespace

// Handles the messages that need this class's own methods and passes the rest, creation included,
// to the shared instance procedure.
i32 GmMapCtlLocationImageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The instance pointer is empty until creation has filled it, and the direct calls below would
    // have no object to act on.
    const bool bound = hdr.param && *hdr.param;
    if (bound && hdr.msgId == FRAME_MSG_HIT_TEST && wparam) {
        // The default procedure runs first because HitTest adjusts the result it leaves behind.
        FrameDefProc(hdr, wparam, lparam);
        UiCtlInstanceGet<GmMapCtlLocationImage>(hdr)->HitTest(*(const FrameMsgHitTest*)wparam);
        return 0;
    }
    if (bound && hdr.msgId == GM_MAP_TAG_MSG_GET_MAP && lparam) {
        *(u32*)lparam = UiCtlInstanceGet<GmMapCtlLocationImage>(hdr)->Map();
        return 0;
    }
    if (bound && hdr.msgId == GM_MAP_TAG_MSG_LABELS) {
        UiCtlInstanceGet<GmMapCtlLocationImage>(hdr)->SetLabels((u32)wparam);
        return 0;
    }
    // A range of 0x200 message ids is forwarded, with wparam as the word array and lparam as its
    // length; an id without its own case in OnUiMessage causes a plain rebuild.
    if (bound && hdr.msgId >= UI_MSG_BASE && hdr.msgId <= UI_MSG_BASE + 0x1FF) {
        UiCtlInstanceGet<GmMapCtlLocationImage>(hdr)->OnUiMessage(hdr.msgId, (const uintptr_t*)wparam, (u32)lparam);
        return 0;
    }
    return UiCtlInstanceProc<GmMapCtlLocationImage>(hdr, wparam, lparam);
}
