// Ready-made geometry for simple shapes: an axis-aligned box, a flat disc, a capped cylinder
// and a rectangle, as a geoset or as a one-submodel model with the caller's material. Every
// shape has position, normal and one texture set (format 0x105) and u16 triangle lists.
// Reversed box corners, fewer than three rings, more rings than 16-bit indices reach and a
// null material are refused: logged, null.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrModules.h"

// 26 vertices, 48 indices: caps as fans about their centres, the sides wrapped by the texture.
HGrGeoset GrBuildBoxGeoset(const float minPoint[3], const float maxPoint[3]);
// rings + 1 vertices at the centre's z facing -z; uvMode 1 maps the disc into the unit square.
HGrModel GrBuildDisc(const float centre[3], float radius, u32 rings, int uvMode, HGrMaterial material);
// 4 x rings + 6 vertices between zRange[0] (bottom) and zRange[1] (top).
HGrGeoset GrBuildCylinderGeoset(const float centre[2], float radius, const float zRange[2], u32 rings);
HGrModel GrBuildCylinder(const float centre[2], float radius, const float zRange[2], u32 rings, HGrMaterial material);
// rect is x0, y0, x1, y1; uvMode 1 maps it to the unit square, else to [-1, 1].
HGrGeoset GrBuildQuadGeoset(const float rect[4], float z, int uvMode);
HGrModel GrBuildQuad(const float rect[4], float z, int uvMode, HGrMaterial material);
