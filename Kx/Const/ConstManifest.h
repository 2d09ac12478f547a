// The manifests: the file ids that the update at start fetches (manifest 0) and that the
// background download fetches (1 and 2).
#pragma once

#include <array>

#include "Base/Rtl/Types.h"
#include "Kx/Const/ConstText.h"

constexpr u32 CONST_MANIFESTS = 3;
constexpr u32 CONST_MANIFEST0_COUNT = 4704;
constexpr u32 CONST_MANIFEST1_COUNT = 3659;
constexpr u32 CONST_MANIFEST2_COUNT = 109;
constexpr u32 CONST_MANIFEST_TOTAL = 381474;

// The start files that the first screens need, in the order they are fetched, ahead of the
// content ids of manifest 0. Each screen or module that needs a file before the first
// screen adds it here (and the content builder's start files write it).
inline constexpr std::array<u32, 221> CONST_MANIFEST0_NAMED{
    96337,   // the interface's form file
    175192,  // the sound categories, read when sound starts
    175191,  // the sound system's reverb environments
    206255,  // the model effects file, loaded by the interface's start
    376457,  // the account portal's library, loaded when the client starts its connections
    10,      // the announcement file of the login screen's message of the day
    381417,  // the licence texts: English (and every language without its own)
    381418,  //   French
    381419,  //   German
    381420,  //   Spanish
    134737,  // the login screen's logo
    164309,  //   in traditional Chinese
    199311,  //   in simplified Chinese
    192406,  // the message-of-the-day panel
    191398,  // the account pages' explanation panels
    191400,
    192408,  // the account-creation banner
    296233,  // the rating notice's border
    282827,  // the matrix card's cell border
    8957,    // the system cursors: the arrow,
    134682,  //   the gamepad's pointer,
    134688,  //   and the four centred ones
    134690,
    134692,
    134694,
    144535,  // the message dialogs' icons
    192402,  // the marked-up text's list marker
    205453,  // the load screen's top image
    205455,  //   and its banner
    134761,  // the load screen's region pictures: the default,
    134767,  //   art kinds 1..7,
    134771,
    134773,
    134769,
    134763,
    134775,
    134765,
    164522,  //   8..11,
    164516,
    164520,
    164518,
    205497,  //   12..16,
    205495,
    205491,
    205493,
    205499,
    283969,  //   17..20,
    283975,
    283971,
    283973,
    293929,  //   21,
    337363,  //   22..25,
    337357,
    337361,
    337359,
    369352,  //   and 26
    144537,  // the tip box's faces: plain,
    144539,  //   a rim over a colour,
    144541,  //   and its close button
    164437,  // the root's title-bar buttons
    144543,  // the game's dialog frame: the close button,
    144545,  //   the title band,
    144547,  //   the edges in four resize looks
    144549,
    144551,
    144553,
    144555,  //   and of a coloured dialog,
    144557,  //   the plain frame
    144559,  // the game's button: check boxes,
    144561,  //   faces (normal, pressed, default, default pressed, disabled),
    144563,
    144565,
    144567,
    144569,
    144571,  //   tabs (normal, active, disabled)
    144573,
    144575,
    144577,  //   and the hover highlight
    193142,  // the expand button
    108147,  // the bullet
    144579,  // the panel backgrounds (plain, alternate, four looks of their own)
    144581,
    144583,
    144585,
    144587,
    144589,
    134732,  //   and the titled panel's band
    144591,  // the caption bar
    13290,   // the composite data file, read when the composite models start
    54560,   // the item icon that stands in for a model without one,
    54561,   //   and its dye mask
    296939,  // the environment cube of composite models drawn without a map
    301007,  // the pregame scene's models: the stage,
    301072,  //   the marker over the focused character,
    300852,  //   the backdrop (plain, shaded),
    300851,
    229360,  //   the mirror of the scene's picture,
    164377,  //   the ring at the character's spot,
    301069,  //   the sky
    301016,  //   and two more pieces of the stage
    301026,
    96693,   //   and the music it starts with
    164307,  // the character select screen's art: the card face,
    164397,  //   the selected card's rim,
    164398,  //   the free slot's picture,
    200570,  //   the selector's strip,
    296984,  //   the info panel's background,
    164400,  //   the pictures behind the portraits, one a region,
    164406,
    164414,
    164418,
    164410,
    164402,
    164422,
    164404,
    164420,
    164408,
    164416,
    164412,
    256676,
    256674,
    256670,
    256672,
    256678,
    283980,
    283986,
    283982,
    283984,
    293931,
    344370,  //   and the store card's offers and server flags
    344372,
    344374,
    344376,
    344378,
    344380,
    344382,
    344384,
    350610,
    350612,
    350614,
    354845,
    369091,
    357496,
    361131,
    373559,
    353692,
    368342,
    375814,
    365006,
    369579,
    369577,
    369573,
    371690,
    347724,
    144593,  // the drop list: faces (closed, open, disabled),
    144595,
    144597,
    144599,  //   its arrow
    144601,  //   and the face behind its list's entries
    144603,  // the animated selection band
    134723,  // the scroll bar: arrows (vertical, horizontal),
    134724,
    134725,  //   tracks
    134726,
    134727,  //   and thumbs
    134728,
    134716,  // the edit box: its field (unfocused, focused),
    134717,
    8959,    //   the input method's indicators,
    142998,  //   the auto-complete list's face,
    134696,  //   the candidate buttons' faces (under the pointer, pushed)
    134698,
    157942,  //   and their check mark
    143760,  // the dividers (the line, the alternate line, the wide ornament)
    329728,
    294789,
    134730,  // the slider: tracks (enabled, disabled)
    205452,
    134729,  //   and thumbs
    205451,
    134720,  // the pages: body, selected tab, tab
    134721,
    134722,
    205419,  // the progress bars: action skins,
    205420,
    205421,
    205422,
    205423,  //   the action bar's flash, frame and second flash,
    205424,
    205425,
    205426,  //   the stat bar's fill sources 0..8, the team fill and source 9,
    205427,
    205428,
    205429,
    205430,
    205431,
    205432,
    205433,
    205434,
    205435,
    205436,
    205437,  //   its frames (wide, plain) and overlays,
    205438,
    205439,
    205440,
    205441,
    198581,  //   the fill bar's base, marker and border,
    198582,
    198583,
    31522,   //   and the rate arrows
    151817,  // the hint: backgrounds (plain, warning, alternate)
    151819,
    344369,
    151818,  //   and its close box (plain, the other looks)
    151820,
    310201,  // the start menu: its bar's faces,
    310202,  //   the popup's panel,
    310203,  //   the entries' icons,
    310204,  //   and the cursors over an entry
    310205,  //   and over a drop
    122676,  // the inventory's trash can
};

// The composite figure's base parts, one run of files: the skeletons of every race and sex, the
// faces, hair styles, body parts and emblem of every profession, and their textures. The select
// screen's characters are made of them before any map's manifest is fetched.
constexpr u32 CONST_MANIFEST0_COMPOSITE_FIRST = 0x140000;
constexpr u32 CONST_MANIFEST0_COMPOSITE_COUNT = 27;
// The pregame scene's textures, one run of files that its models name.
constexpr u32 CONST_MANIFEST0_SCENE_ART_FIRST = 0x13FF00;
constexpr u32 CONST_MANIFEST0_SCENE_ART_COUNT = 6;

// The start files: the named ones, the composite base parts, the pregame scene's textures, then
// the string files of the default text language (0), the first screen's texts. The other
// languages' files come when asked for.
constexpr u32 CONST_MANIFEST0_TEXT_LANGUAGE = 0;
constexpr u32 CONST_MANIFEST0_HEAD_SIZE = CONST_MANIFEST0_NAMED.size() + CONST_MANIFEST0_COMPOSITE_COUNT +
                                          CONST_MANIFEST0_SCENE_ART_COUNT + CONST_TEXT_FILES;
inline constexpr std::array<u32, CONST_MANIFEST0_HEAD_SIZE> CONST_MANIFEST0_HEAD = [] {
    std::array<u32, CONST_MANIFEST0_HEAD_SIZE> head{};
    u32 n = 0;
    for (u32 id : CONST_MANIFEST0_NAMED)
        head[n++] = id;
    for (u32 i = 0; i < CONST_MANIFEST0_COMPOSITE_COUNT; ++i)
        head[n++] = CONST_MANIFEST0_COMPOSITE_FIRST + i;
    for (u32 i = 0; i < CONST_MANIFEST0_SCENE_ART_COUNT; ++i)
        head[n++] = CONST_MANIFEST0_SCENE_ART_FIRST + i;
    for (u32 file = 0; file < CONST_TEXT_FILES; ++file)
        head[n++] = ConstTextFileIdOf(CONST_MANIFEST0_TEXT_LANGUAGE, file);
    return head;
}();

void ConstManifestGet(u32 manifest, const u32** ids, u32* count);
u32 ConstManifestGetTotal();
