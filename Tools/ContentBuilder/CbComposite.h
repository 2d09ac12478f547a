// The composite content: the composite data file (archive file 13290) of three races with every
// profession 1..10, and what it names. Per race: a skeleton (two: one per sex), two faces and two
// hair styles per sex, the four body parts and an emblem, listed under each profession; per
// profession, item composites of types 14..19 with and without dye masks, one of one geometry for
// both sexes (file 10, no textures) and an overlay; one development-only item; and the id-0
// record. The files: the skeleton and part models (packed; item parts are user-interface models
// carrying their icon and dye mask), the component textures as ATEX files X with their half files
// X + 1, sized to cover the component rectangles of the constant tables; the tabard shapes,
// detail patterns and emblems that the constant tables name; the two icon placeholders and the
// environment cube.
//
// The figure the parts make stands on the ground (z grows downward), CB_COMPOSITE_CELL_WIDTH x 4
// wide and CB_COMPOSITE_CELL_HEIGHT x 2 tall about x = 0, facing +y: each component a panel at its
// place in a 4 x 2 grid (row 0 on top) that shows the component's cell of the blit texture it
// samples (faces and body parts the skin, hair and items the armour, the emblem the whole
// tabard). The skeleton's head point (CB_COMPOSITE_POINT_HEAD) stands above its middle.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Tools/ModelPack/ModelPack.h"

constexpr u32 CB_COMPOSITE_DATA_FILE = 13290;
constexpr u32 CB_COMPOSITE_ICON = 54560, CB_COMPOSITE_ICON_MASK = 54561;
constexpr u32 CB_COMPOSITE_CUBE = 296939;
constexpr u32 CB_COMPOSITE_SEED = 18;
constexpr u32 CB_COMPOSITE_RACES = 3;
constexpr float CB_COMPOSITE_CELL_WIDTH = 12.0f, CB_COMPOSITE_CELL_HEIGHT = 36.0f;
constexpr u32 CB_COMPOSITE_POINT_HEAD = 39456;
constexpr float CB_COMPOSITE_HEAD_Z = -64.0f;

struct CbCompositeItem {
    u32 id = 0, profession = 0, type = 0;
    bool masked = false;       // its armour and skin textures carry dye masks
    bool anySex = false;       // one geometry for both sexes (file 10), no textures
    bool overlay = false;      // drawn over the base part
    bool development = false;  // kept out of live use
};

struct CbComposite {
    std::map<u32, std::string> files;  // every file by number, the data file among them
    std::vector<CbCompositeItem> items;
    // The files that the start needs before any other (manifest 0's head): the data file, the
    // icon placeholders and the environment cube.
    std::vector<u32> startFiles;
    // The races' base parts (skeletons, faces, hair, body parts, the emblem and their textures),
    // which the select screen's characters are made of: start files too, as an installed
    // client has them.
    std::vector<u32> baseFiles;
    // The skeleton files by race and sex, the part files (each a panel of the figure), and a
    // skin texture: what creatures of composite parts are made of too.
    u32 skeletons[CB_COMPOSITE_RACES][2] = {};
    std::vector<u32> parts;
    u32 skin = 0;
};

CbComposite CbCompositeBuild(u32 seed);
// The skeleton the figure's parts hang from: a root and a bone a component, the four attach
// points of linked items on bones 1 to 4, a bounding cylinder of the height, and the character
// animations below.
MpModel CbCompositeSkeleton(float height);

// The figure's character animations: base ids of the idle (and its combat form), the walk, the
// run and the sprint, each played unarmed; their lengths in ticks (1e-5 s) and whether each
// step's left and right footfall is marked (time-table kinds 2 and 6, at a quarter and three
// quarters).
struct CbFigureSequence {
    u32 base;
    u32 ticks;
    bool footsteps;
};
constexpr CbFigureSequence CB_FIGURE_SEQUENCES[] = {
    {0x33E46F23, 200000, false}, {0x3712868A, 200000, false}, {0x365BE353, 100000, true},
    {0x365BEA51, 80000, true},   {0x365BF223, 60000, true},
};
constexpr u32 CB_FIGURE_LEFT_FOOT = 2, CB_FIGURE_RIGHT_FOOT = 6;
// The unarmed sequence id of a base: base x 23 + the letter 'u' (19th of the naming's 23
// letters, counting from 0) - 0x20000000, modulo 2^32.
constexpr u32 CbFigureSequenceId(u32 base) {
    return base * 23u + 19u - 0x20000000u;
}
// A model of its own, as items of one geometry for both sexes and held items are: a panel on
// that skeleton.
MpModel CbCompositeHeldModel();
// The program's content (the default seed), built once per process on first use.
const CbComposite& CbCompositeContent();
// The content's first plain item (one geometry per sex, no overlay, live) of the profession and
// type, with or without dye masks; null when there is none.
const CbCompositeItem* CbCompositeFindItem(u32 profession, u32 type, bool masked);
