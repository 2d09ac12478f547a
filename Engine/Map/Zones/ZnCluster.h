// Ground-cover clusters: the cluster-model table and its atlas, the clusters of level-0 blocks,
// their material and fade.
#pragma once

#include "Engine/Map/Zones/ZnInt.h"

namespace IZones {

// Positions of the textures in the smallest atlas of the size table that holds them; false
// (logged, every position (0, 0), a 2048 x 2048 atlas) over the budget.
bool ZnAtlasPack(u32 count, const u32 (*sizes)[2], u32 atlas[2], u32 (*positions)[2]);
void ZnClusterTableBuild(CZones* zones);
// The cluster of the block of level-0 chunks from (x0, y0), 4 x 4 chunks.
void ZnClusterBuild(CZones* zones, i32 x0, i32 y0, Cluster* cluster);
// The material of a cluster over the light texture (may be null), chosen by the device's
// capabilities: a built-in material file, else the programmable material while it has not
// failed validation, else the fixed-function one (the atlas alone). Sets the cluster's
// multitextured and animated flags.
HGrMaterial ZnClusterMaterial(CZoneMap* map, HGrTexture light, Cluster* cluster, bool animated);
void ZnClusterFade(const CZoneMap* map, Cluster* cluster);
// A multitextured cluster's light texture transform: world (x, y) to the light texture of the
// terrain chunk under it.
void ZnClusterSetLightTransform(const Cluster* cluster);
// Advances the wind phase and sets the sway constant "znAfs".
void ZnClusterSetWind(CZoneMap* map, f32 elapsed, f32 wind);
void ZnClusterTeardown(CZoneMap* map);

}  // namespace IZones
