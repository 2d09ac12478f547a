// Composite models: the part files of a character or creature merged into one geometry over a
// composited skeleton. Parts that share a material and a visibility track become one geoset;
// vertices on the seams between parts are welded; bones that nothing uses are pruned and the
// rest renumbered in the skeleton and its lineage. The combination state lives for one call.
#pragma once

#include <string>
#include <vector>

#include "Engine/Model/MdlInt.h"

// Limits of the re-exported bone table.
constexpr u32 MDLEXP_GEOANIMFLAG_POPCOUNTMASK = 255;
constexpr u32 MDLEXP_MAX_ANIM_ACTIONPOINTS = 31;  // a bone carries fewer action points than this
constexpr u32 MDLEXP_CHUNKFLAG_LASTPOPCOUNTMASK = 255;
constexpr u32 MDLEXP_MAX_GROUP_TRANSFORMS = 4;
constexpr u32 MDLEXP_MAX_COMBINED_SHADERS = 15;
// Bone flag of a bone kept only as a node (a parent, or a carrier of action points).
constexpr u32 MDLEXP_GEOANIMFLAG_NODE_ONLY = 0x10000000;

// Why a part cannot be combined (0: it can). The part is then left out.
const char* MdlCombinePartFault(const CModelGeometry* part, const CModelSkeleton* skel);
// Why a composite skeleton (with its lineage) cannot take parts (0: it can).
const char* MdlCombineSkeletonFault(const CModelSkeleton* skel);

// Merges the parts into geom (which must be empty) over skel, rewriting skel and its lineage in
// place. outFlags[i] receives part i's class flags, or 0 for a part left out (a part whose
// header words are not the skeleton's, silently; a malformed one, logged by name). False (logged,
// geom left empty and skel unchanged) when the bones cannot be re-exported.
bool MdlCombineGeometry(CModelGeometry* geom, u32 partCount, CModelGeometry* const* parts, CModelSkeleton* skel,
                        const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], u32* outFlags);
