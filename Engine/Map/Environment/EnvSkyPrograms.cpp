/*
 * Holds the sky's shader text in two constant tables, which the accessors at the end index by the
 * enum values of the header. Each entry pairs a program with the names of its constants, where a
 * name's position is its register number. The two vertex programs share a body made by a macro and
 * differ in which texture coordinates they scroll. Pixel programs for one environment need no
 * constants, while those for two read a weight for each. The order of the tables, the name lists
 * and the texture slots must agree with the code that builds the materials.
 */
#include "Engine/Map/Environment/EnvSkyPrograms.h"

#include "Base/Rtl/Assert.h"

namespace {

// Registers c0-c3 the world-view-projection rows, c4 the haze scale, c5 the layer's scroll.
#define ENV_SKY_VS(scroll)                                                                         \
    "vs_1_1\n"                                                                                     \
    "def c10, 1, 0, 0, 0\n"                                                                        \
    "dcl_position v0\n"                                                                            \
    "dcl_color v1\n"                                                                               \
    "dcl_texcoord0 v2\n"                                                                           \
    "dp4 oPos.x, v0, c0\n"                                                                         \
    "dp4 oPos.y, v0, c1\n"                                                                         \
    "dp4 oPos.z, v0, c2\n"                                                                         \
    "dp4 oPos.w, v0, c3\n"                                                                         \
    "mov oD0, v1\n"                                                                                \
    "add r0.x, c10.x, -v2.y\n"                                                                     \
    "mul r0.x, r0.x, r0.x\n"                                                                       \
    "mad oFog, r0.x, c4.x, c4.y\n"                                                                 \
    "add r1, v2, " scroll "\n"

// Position is the register: c0 to c3, then c4 and c5. c10 is defined inside the program and so is
// not listed. The count of 6 in the table must follow the length of this list.
const char* const VS_DOME_CONSTANTS[] = {"grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2",
                                         "grWorldViewProjT3", "skyHazeScale",      "skyCloudScroll1"};
const char* const VS_LAYER2_CONSTANTS[] = {"grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2",
                                           "grWorldViewProjT3", "skyHazeScale",      "skyCloudScroll2"};
const char* const PS_WEIGHTS[] = {"skyBlendWeights0", "skyBlendWeights1"};

// Second dome first, as in the enum. It scrolls both coordinate sets, since both slots hold
// clouds; the first dome scrolls only the odd slots and leaves the gradients in the even ones
// still.
const EnvSkyProgram VERTEX[ENV_SKY_VERTEX_PROGRAMS] = {
    {ENV_SKY_VS("c5") "mov oT0, r1\n"
                      "mov oT1, r1\n",
     6, VS_LAYER2_CONSTANTS},
    {ENV_SKY_VS("c5") "mov oT0, v2\n"
                      "mov oT1, r1\n"
                      "mov oT2, v2\n"
                      "mov oT3, r1\n",
     6, VS_DOME_CONSTANTS},
};

// lrp r0, t1.a, t1, t0 gives t1 x a + t0 x (1 - a), so clouds with zero alpha leave the gradient.
// The programs for two environments add both results times their weights, which must sum to 1 to
// keep the brightness.
const EnvSkyProgram PIXEL[ENV_SKY_PIXEL_PROGRAMS] = {
    {"ps_1_1\n"
     "tex t0\n"
     "tex t1\n"
     "lrp r0, t1.a, t1, t0\n",
     0, nullptr},
    {"ps_1_1\n"
     "tex t0\n"
     "tex t1\n"
     "tex t2\n"
     "tex t3\n"
     "lrp r0, t1.a, t1, t0\n"
     "lrp r1, t3.a, t3, t2\n"
     "mul r1, r1, c1.a\n"
     "mad r0, r0, c0.a, r1\n",
     2, PS_WEIGHTS},
    {"ps_1_1\n"
     "tex t0\n"
     "mov r0, t0\n",
     0, nullptr},
    {"ps_1_1\n"
     "tex t0\n"
     "tex t1\n"
     "mul r1, t1, c1.a\n"
     "mad r0, t0, c0.a, r1\n",
     2, PS_WEIGHTS},
};

}  // namespace

// The reference is to a constant table and stays valid for the whole run.
const EnvSkyProgram& EnvSkyPixelProgram(u32 which) {
    ASSERT(which < ENV_SKY_PIXEL_PROGRAMS);
    return PIXEL[which];
}

const EnvSkyProgram& EnvSkyVertexProgram(u32 which) {
    ASSERT(which < ENV_SKY_VERTEX_PROGRAMS);
    return VERTEX[which];
}
