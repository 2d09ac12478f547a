// Sample packed models for tests, fuzzer seeds and the content builder: a prop, a skinned
// figure that lists animation files, an animation file, a cloth cape and a type-5 model.
#pragma once

#include <string>
#include <vector>

#include "Tools/ModelPack/ModelPack.h"

// A prop: two texture sets, tangents, two groups, kept vertices, collision data, both
// simplified-list targets.
MpModel MpSampleProp();
// A skinned figure with three animations, events and sound effects, listing animFiles (3005).
MpModel MpSampleFigure(const std::vector<std::u16string>& animFiles);
// An animation file for the figure: the same signatures and animation count; firstId is the
// id of its first sequence. modelSignature other than the figure's makes a mismatched file.
MpModel MpSampleAnimFile(u32 firstId, u32 modelSignature = 0xF16E);
// An effect model: the prop on one bone with one plain material (a layer of operation 7) and
// one sequence of the given id, `length` hundred-thousandths of a second long.
MpModel MpSampleEffect(u32 sequenceId, u32 length);
// A wall: the effect model's two patches stood upright as one opaque wall, 2 x halfWidth wide
// across y and `height` tall (z grows downward) in the plane x = 0, both patches' front faces
// towards -x. Its one layer is opaque (operation 0) and every vertex follows the one bone.
MpModel MpSampleWall(float halfWidth, float height);
// A ghost: the effect model with its sequence 1 half a second long, and a cloud whose one
// emitter, on the bone's action point (key MP_GHOST_POINT), gives a particle every 0.1 s that
// lives 1 to 2 s.
constexpr u32 MP_GHOST_POINT = 0x6057;
MpModel MpSampleGhost();
// A gadget: the effect model with its launch point (key 34894, 20 units up) and three sequences
// of a second each: the activation (904310313) with its execute trigger (kind 1) at 0.5 s, the
// idle (921722417) and the launch (1858019780) with its execute trigger at 0.25 s.
constexpr u32 MP_GADGET_LAUNCH_POINT = 34894;
MpModel MpSampleGadget();
// A blade: the effect model with its two streak points (key 0x5D820664), edge A 20 and edge B 60
// units up.
constexpr u32 MP_BLADE_STREAK_POINT = 0x5D820664;
MpModel MpSampleBlade();
// A projectile: the blade with its flight sequence (0xF60D3909, a second) and the impact sound
// "impact.wav" under its event key 0x300F0AA8.
MpModel MpSampleProjectile();
// A character: the figure's geometry and bones with a sequence for every character animation
// whose base names one, unarmed (letter 'u', 1 s), named from the base by the models' rule
// (base x 23 + letter index - 0x20000000). The idle and the attack come also in letters 's' and
// 'b'; the idle in three runs of one id; one idle variant (0x3036F616). The attacks (bases of
// animations 41 to 44) have their hit (time-table kind 1) at 0.4 s, the long attack (42) its
// second hit (kind 21) at 0.8 s, the bow's attack ('b') its release (kind 19) at 0.3 s; the
// walk and run (17, 24) their footfalls (kinds 2 and 6) at 0.25 and 0.75 s.
MpModel MpSampleCharacter();
// The sequence id of a base in a letter, as the sample character names it.
u32 MpCharacterSequence(u32 base, char letter);
// The bases MpSampleCharacter plays, by character animation (0: none).
extern const u32 MP_CHARACTER_BASES[63];

// A cloth cape hanging from its top row, with soft-lock weights and bend edges.
MpModel MpSampleCape();
// A type-5 model with its two user-interface images.
MpModel MpSampleUiModel();

// Composite models: a skeleton file and part files of matching header words.
constexpr u32 MP_COMPOSITE_SIGNATURE = 0xC0E1, MP_COMPOSITE_VIS_SIGNATURE = 0x5151;
// A composite skeleton: one bone per parent word (the parent's number plus 1, 0 for a root),
// pivot (i, 0, 0); action points {key, bone}; visTracks empty visibility tracks.
MpModel MpCompositeSkeleton(const std::vector<u32>& parents, const std::vector<std::pair<u32, u32>>& points = {},
                            u32 visTracks = 2);
struct MpSeam {
    u32 vertex, key1, key2;
};
// A quad (vertices 0-3 at x0 .. x0 + 1, two triangles) of one texture set from u0 and one vertex
// group of the given bones, with seam vertices.
MpGeoset MpCompositeQuad(float x0, const std::vector<u8>& bones, const std::vector<MpSeam>& seams = {},
                         float u0 = 0.0f);
// A part: its geosets (materialOfGeo: each one's material, 0 when not given) over layered
// materials of one layer each (one a given op) on texture "part.dds"; lists: visibility lists of
// {kind, index} pairs; slots: each layer's slot code (1 + the blit texture it samples), none
// when empty.
MpModel MpCompositePart(std::vector<MpGeoset> geosets, const std::vector<u16>& materialOfGeo = {},
                        const std::vector<u8>& ops = {7},
                        const std::vector<std::vector<std::pair<u32, u32>>>& lists = {},
                        const std::vector<u8>& slots = {});
