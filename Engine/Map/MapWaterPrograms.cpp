/*
 * Holds the water's vertex and pixel programs as constant assembly strings, joined at compile time
 * from shared heads and a tail for each pass. A table entry puts the text beside the names of its
 * constants, where name i belongs to register c<i>, so the text and its list have to change
 * together. The two entries of one pass are a pair as well: what the vertex program writes to oT0
 * to oT3, the pixel program reads as t0 to t3. Two lookups by pass hand out references to these
 * tables, and nothing is built or changed at run time.
 */
#include "Engine/Map/MapWaterPrograms.h"

#include "Base/Rtl/Assert.h"

namespace {

// c0-c3 the world-view-projection rows, c4-c7 the world-view rows; r0 the camera-space
// position (w 1), r2 the camera-space normal, oT2.x the fresnel lookup's u.
#define MAP_WATER_VS_HEAD                                                                          \
    "vs_1_1\n"                                                                                     \
    "def c20, 1, 0, 0.5, 0\n"                                                                      \
    "dcl_position v0\n"                                                                            \
    "dcl_normal v1\n"                                                                              \
    "dp4 oPos.x, v0, c0\n"                                                                         \
    "dp4 oPos.y, v0, c1\n"                                                                         \
    "dp4 oPos.z, v0, c2\n"                                                                         \
    "dp4 oPos.w, v0, c3\n"                                                                         \
    "dp4 r0.x, v0, c4\n"                                                                           \
    "dp4 r0.y, v0, c5\n"                                                                           \
    "dp4 r0.z, v0, c6\n"                                                                           \
    "mov r0.w, c20.x\n"                                                                            \
    "dp3 r2.x, v1, c4\n"                                                                           \
    "dp3 r2.y, v1, c5\n"                                                                           \
    "dp3 r2.z, v1, c6\n"                                                                           \
    "dp3 r3.x, r0, r0\n"                                                                           \
    "rsq r3.y, r3.x\n"                                                                             \
    "dp3 r3.z, r0, r2\n"                                                                           \
    "mul r3.z, r3.z, r3.y\n"                                                                       \
    "max oT2.x, r3.z, -r3.z\n"                                                                     \
    "mov oT2.y, c20.z\n"

// Position is register number: c0 to c3 and c4 to c7 serve the shared head, c8 and c9 are
// transform 2, c10 to c12 transform 1, c13 and c14 transform 0. Entry 12, grTexTrans1T2, is thus
// the c12 that yields oT1.w. Inserting a name shifts all later registers, and the list has to stay
// below c20, which the head defines for itself.
const char* const VS_SURFACE_CONSTANTS[] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3",
    "grWorldViewT0",     "grWorldViewT1",     "grWorldViewT2",     "grWorldViewT3",
    "grTexTrans2T0",     "grTexTrans2T1",     "grTexTrans1T0",     "grTexTrans1T1",
    "grTexTrans1T2",     "grTexTrans0T0",     "grTexTrans0T1"};
// The first ten names match the surface list, as both tails begin with the same two instructions.
// Registers c10 to c12 hold transform 3 here, so oT1 carries the highlight's projective
// coordinates in place of the reflection's.
const char* const VS_SPECULAR_CONSTANTS[] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3",
    "grWorldViewT0",     "grWorldViewT1",     "grWorldViewT2",     "grWorldViewT3",
    "grTexTrans2T0",     "grTexTrans2T1",     "grTexTrans3T0",     "grTexTrans3T1",
    "grTexTrans3T2"};

// Indexed by pass, so the entries keep the order of the MAP_WATER_PASS values. The number is the
// length of the name list: 15 names reach c14, 13 reach c12. The third row of a projective
// transform goes to oT1.w, not z, because the pixel head divides by t1.w.
const MapWaterProgram VERTEX[MAP_WATER_PASSES] = {
    {MAP_WATER_VS_HEAD "dp4 oT0.x, r0, c8\n"
                       "dp4 oT0.y, r0, c9\n"
                       "dp4 oT1.x, r0, c10\n"
                       "dp4 oT1.y, r0, c11\n"
                       "dp4 oT1.w, r0, c12\n"
                       "dp4 oT3.x, r0, c13\n"
                       "dp4 oT3.y, r0, c14\n",
     15, VS_SURFACE_CONSTANTS},
    {MAP_WATER_VS_HEAD "dp4 oT0.x, r0, c8\n"
                       "dp4 oT0.y, r0, c9\n"
                       "dp4 oT1.x, r0, c10\n"
                       "dp4 oT1.y, r0, c11\n"
                       "dp4 oT1.w, r0, c12\n",
     13, VS_SPECULAR_CONSTANTS},
};

// r1.xy the perturbation offset (c4 the matrix), r2.xy the offset projective coordinates of t1;
// r3.a the fresnel term.
#define MAP_WATER_PS_DECL                                                                          \
    "ps_2_0\n"                                                                                     \
    "dcl t0.xy\n"                                                                                  \
    "dcl t1\n"                                                                                     \
    "dcl t2.xy\n"                                                                                  \
    "dcl_2d s0\n"                                                                                  \
    "dcl_2d s1\n"                                                                                  \
    "dcl_2d s2\n"
#define MAP_WATER_PS_HEAD                                                                          \
    "texld r0, t0, s0\n"                                                                           \
    "mul r1.xy, r0.x, c4.xy\n"                                                                     \
    "mad r1.xy, r0.y, c4.zw, r1\n"                                                                 \
    "rcp r2.w, t1.w\n"                                                                             \
    "mul r2.xy, t1, r2.w\n"                                                                        \
    "add r2.xy, r2, r1\n"                                                                          \
    "texld r3, t2, s2\n"                                                                           \
    "mul_sat r3.a, r3.a, c1.x\n"

// Registers c0 to c4, in the order of the MAP_WATER_CONST values in MapWater.h. Both passes share
// the list, although the surface pass doesn't read c3 and the highlight pass reads neither c0 nor
// c2.
const char* const PS_CONSTANTS[] = {"waterAbsorption", "waterFresnel", "waterPattern", "waterSpecularColor",
                                    "waterBumpMatrix"};

// In the surface pass, fresnel 0.25, reflection 0.8 and absorption 0.4 mix to 0.5; a tinted
// pattern of 0.9 with alpha 0.5 then gives 0.7. That second mix writes rgb alone, so the output
// alpha stays that of the first. In the highlight pass the fresnel term scales just the alpha, so
// it affects the colour only through the blend.
const MapWaterProgram PIXEL[MAP_WATER_PASSES] = {
    {MAP_WATER_PS_DECL "dcl t3.xy\n"
                       "dcl_2d s3\n" MAP_WATER_PS_HEAD "texld r2, r2, s1\n"
                       "texld r4, t3, s3\n"
                       "lrp r5, r3.a, r2, c0\n"
                       "mul r4, r4, c2\n"
                       "lrp r5.rgb, r4.a, r4, r5\n"
                       "mov oC0, r5\n",
     5, PS_CONSTANTS},
    {MAP_WATER_PS_DECL MAP_WATER_PS_HEAD "texld r2, r2, s1\n"
                       "mul r4, r2.r, c3\n"
                       "mul r4.a, r4.a, r3.a\n"
                       "mov oC0, r4\n",
     5, PS_CONSTANTS},
};

}  // namespace

// The reference points into the constant table, so the caller never frees it. The pass has to be a
// real index, not the count MAP_WATER_PASSES.
const MapWaterProgram& MapWaterPixelProgram(u32 pass) {
    ASSERT(pass < MAP_WATER_PASSES);
    return PIXEL[pass];
}

// Use it with the pixel program of the same pass: the surface pixel program reads t3, which the
// highlight's vertex program doesn't write.
const MapWaterProgram& MapWaterVertexProgram(u32 pass) {
    ASSERT(pass < MAP_WATER_PASSES);
    return VERTEX[pass];
}
