#include "Tools/PostProcGen/PpgMaterials.h"

#include "Base/Rtl/Types.h"
#include "Tools/ContentBuilder/CbMaterial.h"

namespace {

// ---- Vertex programs ------------------------------------------------------------------------
// Every program places the unit square over the whole screen: (x, y) -> (2x - 1, 1 - 2y).
// Texture coordinates address texel centres the way the device samples them: the half-texel
// offset of the source is added to the square's position.

#define PPG_VS_DECL                                                                                \
    "def c10, 2, -2, -1, 1\n"                                                                      \
    "def c11, 0, 1, 0.5, 0.125\n"                                                                  \
    "dcl_position v0\n"
#define PPG_VS_PLACE                                                                               \
    "mad oPos.xy, v0.xy, c10.xy, c10.zw\n"                                                         \
    "mov oPos.zw, c11.xxxy\n"

// c0 ScreenDimsInv: one texture.
const char* VS_ONE =
    "vs_1_1\n" PPG_VS_DECL PPG_VS_PLACE
    "mad oT0.xy, c0.xy, c11.z, v0.xy\n"
    "mov oT0.zw, c11.xxxy\n";

// c0 ScreenDimsInv: the scene at the half texel, the blurred quarter at an eighth.
const char* VS_TWO =
    "vs_1_1\n" PPG_VS_DECL PPG_VS_PLACE
    "mad oT0.xy, c0.xy, c11.z, v0.xy\n"
    "mov oT0.zw, c11.xxxy\n"
    "mad oT1.xy, c0.xy, c11.w, v0.xy\n"
    "mov oT1.zw, c11.xxxy\n";

// c0 ScreenDimsInv, c1 MotionBlur: the picture scaled about the centre.
const char* VS_MOTION =
    "vs_1_1\n" PPG_VS_DECL PPG_VS_PLACE
    "mad r0.xy, c0.xy, c11.z, v0.xy\n"
    "mad oT0.xy, r0.xy, c1.y, c1.x\n"
    "mov oT0.zw, c11.xxxy\n";

// c0 BlurParams: four taps along one axis at d = BlurParams.w times the texel size.
#define PPG_VS_BLUR(axisMul, axisZero)                                                             \
    "vs_1_1\n" PPG_VS_DECL                                                                         \
    "def c12, -2.24766, -0.444672, 1.33924, 3\n" PPG_VS_PLACE                                      \
    "mad r0.xy, c0.xy, c11.z, v0.xy\n"                                                             \
    "mul r1." axisMul ", c0.w, c0." axisMul "\n"                                                   \
    "mov r1." axisZero ", c11.x\n"                                                                 \
    "mad oT0.xy, r1.xy, c12.x, r0.xy\n"                                                            \
    "mad oT1.xy, r1.xy, c12.y, r0.xy\n"                                                            \
    "mad oT2.xy, r1.xy, c12.z, r0.xy\n"                                                            \
    "mad oT3.xy, r1.xy, c12.w, r0.xy\n"                                                            \
    "mov oT0.zw, c11.xxxy\n"                                                                       \
    "mov oT1.zw, c11.xxxy\n"                                                                       \
    "mov oT2.zw, c11.xxxy\n"                                                                       \
    "mov oT3.zw, c11.xxxy\n"
const char* VS_BLUR_H = PPG_VS_BLUR("x", "y");
const char* VS_BLUR_V = PPG_VS_BLUR("y", "x");

// c0 ScreenDimsInv of the full-size source: four taps, each between four source pixels.
const char* VS_DOWNSAMPLE =
    "vs_1_1\n" PPG_VS_DECL
    "def c12, 1, 3, 0, 0\n" PPG_VS_PLACE
    "mad oT0.xy, c0.xy, c12.x, v0.xy\n"
    "mad oT1.xy, c0.xy, c12.yx, v0.xy\n"
    "mad oT2.xy, c0.xy, c12.xy, v0.xy\n"
    "mad oT3.xy, c0.xy, c12.y, v0.xy\n"
    "mov oT0.zw, c11.xxxy\n"
    "mov oT1.zw, c11.xxxy\n"
    "mov oT2.zw, c11.xxxy\n"
    "mov oT3.zw, c11.xxxy\n";

// c0 ScreenDimsInv, c1 DistortAFT (amplitude, frequency x pi, phase): the grid's vertices
// move by the sum of a radial wave and two diagonal ones, faded out towards the edges; the
// texture coordinates stay, so the picture wobbles. Sines take their argument in -pi..pi.
#define PPG_VS_SIN(dst, arg)                                                                       \
    "mad " arg ", " arg ", c13.x, c13.y\n"                                                         \
    "frc " arg ", " arg "\n"                                                                       \
    "mad " arg ", " arg ", c13.z, c13.w\n"                                                         \
    "sincos " dst ", " arg ", c14, c15\n"
const char* VS_DISTORT =
    "vs_2_0\n" PPG_VS_DECL
    "def c12, 1.41421356, 10, 0.001, 0.333333333\n"
    "def c13, 0.159154943, 0.5, 6.28318531, -3.14159265\n"
    "def c14, -1.5500992e-006, -2.1701389e-005, 0.0026041667, 0.00026041668\n"
    "def c15, -0.020833334, -0.125, 1, 0.5\n"
    "def c16, 1e-012, 0, 0, 0\n"
    "mov oPos.zw, c11.xxxy\n"
    // p = (x, y) - 0.5; |p| and 1 / |p|.
    "add r0.xy, v0.xy, -c11.z\n"
    "mul r1.x, r0.x, r0.x\n"
    "mad r1.x, r0.y, r0.y, r1.x\n"
    "max r1.x, r1.x, c16.x\n"
    "rsq r1.y, r1.x\n"
    "mul r1.x, r1.x, r1.y\n"
    // Radial: p / |p| sin(|p| F + T).
    "mad r2.x, r1.x, c1.y, c1.z\n" PPG_VS_SIN("r3.y", "r2.x")
    "mul r4.xy, r0.xy, r1.y\n"
    "mul r4.xy, r4.xy, r3.y\n"
    // Diagonals: sqrt2 sin(sqrt2 (px + py) F + T) (1, 1) + sin(sqrt2 (py - px) F + T) (-sqrt2, sqrt2).
    "add r2.y, r0.x, r0.y\n"
    "mul r2.y, r2.y, c12.x\n"
    "mad r2.y, r2.y, c1.y, c1.z\n" PPG_VS_SIN("r5.y", "r2.y")
    "add r2.z, r0.y, -r0.x\n"
    "mul r2.z, r2.z, c12.x\n"
    "mad r2.z, r2.z, c1.y, c1.z\n" PPG_VS_SIN("r6.y", "r2.z")
    "add r7.x, r5.y, -r6.y\n"
    "add r7.y, r5.y, r6.y\n"
    "mad r4.xy, r7.xy, c12.x, r4.xy\n"
    // Edge falloff: min(1, 10 ex) min(1, 10 ey), below 0.001 counted as 0; then A / 3.
    "add r8.xy, c11.y, -v0.xy\n"
    "min r8.xy, r8.xy, v0.xy\n"
    "mul r8.xy, r8.xy, c12.y\n"
    "min r8.xy, r8.xy, c11.y\n"
    "mul r8.x, r8.x, r8.y\n"
    "sge r8.y, r8.x, c12.z\n"
    "mul r8.x, r8.x, r8.y\n"
    "mul r8.x, r8.x, c12.w\n"
    "mul r8.x, r8.x, c1.x\n"
    "mad r9.xy, r4.xy, r8.x, v0.xy\n"
    "mad oPos.xy, r9.xy, c10.xy, c10.zw\n"
    "mad oT0.xy, c0.xy, c11.z, v0.xy\n"
    "mov oT0.zw, c11.xxxy\n"
    "mad oT1.xy, c0.xy, c11.w, v0.xy\n"
    "mov oT1.zw, c11.xxxy\n";

// ---- Pixel programs -------------------------------------------------------------------------
// Texture 0 is the first source (the scene), texture 1 the second (the blurred quarter).

const char* PS_COPY =
    "ps_1_1\n"
    "tex t0\n"
    "mov r0, t0\n";

// c0 MotionBlur: the colour with alpha MotionBlur.w.
const char* PS_MOTION =
    "ps_1_1\n"
    "tex t0\n"
    "mov r0.rgb, t0\n"
    "+mov r0.a, c0.w\n";

// c0 BloomAmount: scene + 2 BloomAmount blur.
const char* PS_BLOOM =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul_x2 r1, t1, c0\n"
    "add r0, t0, r1\n";

// c0 BloomAmount: 1 - (1 - scene) (1 - 2 BloomAmount blur).
const char* PS_BLOOM_SCREEN =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul_x2 r1, t1, c0\n"
    "mul r0, 1-t0, 1-r1\n"
    "mov r0, 1-r0\n";

#define PPG_PS_TWO_TEXTURES                                                                        \
    "dcl t0.xy\n"                                                                                  \
    "dcl t1.xy\n"                                                                                  \
    "dcl_2d s0\n"                                                                                  \
    "dcl_2d s1\n"                                                                                  \
    "texld r0, t0, s0\n"                                                                           \
    "texld r1, t1, s1\n"

// c0 BloomAmount, c1 PostProcSaturation: L + saturate(S) (scene - L) + 2 BloomAmount blur.
const char* PS_BLOOM_GRADE =
    "ps_2_0\n"
    "def c4, 0.2125, 0.7154, 0.0721, 2\n" PPG_PS_TWO_TEXTURES
    "dp3 r2.x, r0, c4\n"
    "add r3, r0, -r2.x\n"
    "mov_sat r4, c1\n"
    "mad r0, r4, r3, r2.x\n"
    "mul r1, r1, c0\n"
    "mad r0, r1, c4.w, r0\n"
    "mov oC0, r0\n";

// c0 BloomAmount, c1 PostProcSaturation, c2 PostProcTintColor, c3 PostProcTintColorComp:
// g = L + S (scene - L); a multiplying tint g TC in the dark parts turning into a screen tint
// 1 - (1 - g) TCC in the bright parts (weight L squared), mixed into g by TC.w; plus the bloom.
const char* PS_BLOOM_TINT =
    "ps_2_0\n"
    "def c4, 0.2125, 0.7154, 0.0721, 2\n"
    "def c5, 1, 0, 0, 0\n" PPG_PS_TWO_TEXTURES
    "dp3 r2.x, r0, c4\n"
    "add r3, r0, -r2.x\n"
    "mad r3, c1, r3, r2.x\n"
    "mul r2.y, r2.x, r2.x\n"
    "mul r4, r3, c2\n"
    "add r5, c5.x, -r3\n"
    "mul r5, r5, c3\n"
    "add r5, c5.x, -r5\n"
    "add r5, r5, -r4\n"
    "mad r4, r5, r2.y, r4\n"
    "add r4, r4, -r3\n"
    "mad r3, r4, c2.w, r3\n"
    "mul r1, r1, c0\n"
    "mad r3, r1, c4.w, r3\n"
    "mov r3.w, r2.y\n"
    "mov oC0, r3\n";

// Four weighted taps (sum 1).
const char* PS_BLUR =
    "ps_2_0\n"
    "def c0, 0.147914, 0.487427, 0.328026, 0.0366328\n"
    "dcl t0.xy\n"
    "dcl t1.xy\n"
    "dcl t2.xy\n"
    "dcl t3.xy\n"
    "dcl_2d s0\n"
    "texld r0, t0, s0\n"
    "texld r1, t1, s0\n"
    "texld r2, t2, s0\n"
    "texld r3, t3, s0\n"
    "mul r0, r0, c0.x\n"
    "mad r0, r1, c0.y, r0\n"
    "mad r0, r2, c0.z, r0\n"
    "mad r0, r3, c0.w, r0\n"
    "mov oC0, r0\n";

// The average of four taps times its own luminance: bright parts count more.
const char* PS_DOWNSAMPLE =
    "ps_2_0\n"
    "def c0, 0.25, 0, 0, 0\n"
    "def c1, 0.2125, 0.7154, 0.0721, 0\n"
    "dcl t0.xy\n"
    "dcl t1.xy\n"
    "dcl t2.xy\n"
    "dcl t3.xy\n"
    "dcl_2d s0\n"
    "texld r0, t0, s0\n"
    "texld r1, t1, s0\n"
    "texld r2, t2, s0\n"
    "texld r3, t3, s0\n"
    "add r0, r0, r1\n"
    "add r0, r0, r2\n"
    "add r0, r0, r3\n"
    "mul r0, r0, c0.x\n"
    "dp3 r1.x, r0, c1\n"
    "mul r0, r0, r1.x\n"
    "mov oC0, r0\n";

// ---- Materials ------------------------------------------------------------------------------

constexpr u32 ONE_REGISTER = 1u << 16;
constexpr u16 VERSION_1_1 = 0x101, VERSION_2_0 = 0x200;
// Render states: alpha blending on and off.
constexpr u32 RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_ALPHABLENDENABLE = 27;
constexpr u32 BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6;
// Sampler states: clamped, bilinear, no mip levels.
constexpr u32 SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7;
constexpr u32 ADDRESS_CLAMP = 3, FILTER_NONE = 0, FILTER_LINEAR = 2;

struct Program {
    const char* text;
    std::vector<const char*> constants;  // at c0, c1, ... in order
};

struct MaterialDef {
    const char* name;
    Program vertex;
    Program pixel;
    u32 textures;
    bool blend;
};

bool Assemble(const Program& p, CbShader* shader, std::string* error) {
    if (!CbMaterialAssemble(p.text, shader, error))
        return false;
    for (u32 i = 0; i < p.constants.size(); ++i)
        shader->constants.push_back({p.constants[i], i | ONE_REGISTER});
    return true;
}

u16 Version(const char* text) {
    return text[3] == '2' ? VERSION_2_0 : VERSION_1_1;
}

bool Build(const MaterialDef& def, std::string* bytes, std::string* error) {
    CbShaderData data;
    for (u32 t = 0; t < def.textures; ++t) {
        CbSampler sampler;
        sampler.word = t;
        sampler.mask = 1u << SAMP_ADDRESSU | 1u << SAMP_ADDRESSV | 1u << SAMP_MAGFILTER | 1u << SAMP_MINFILTER |
                       1u << SAMP_MIPFILTER;
        sampler.values = {ADDRESS_CLAMP, ADDRESS_CLAMP, FILTER_LINEAR, FILTER_LINEAR, FILTER_NONE};
        data.samplers.push_back(sampler);
    }
    CbShader pixel, vertex;
    if (!Assemble(def.pixel, &pixel, error) || !Assemble(def.vertex, &vertex, error)) {
        *error = std::string(def.name) + ": " + *error;
        return false;
    }
    data.shaders = {pixel, vertex};
    CbTechnique tech;
    tech.name = "high";
    tech.minCaps[0] = Version(def.pixel.text);
    tech.minCaps[1] = Version(def.vertex.text);
    CbPass pass;
    pass.stateMasks[0] = 1u << RS_ALPHABLENDENABLE;
    pass.stateValues = {0};
    if (def.blend) {
        pass.stateMasks[0] |= 1u << RS_SRCBLEND | 1u << RS_DESTBLEND;
        pass.stateValues = {BLEND_SRCALPHA, BLEND_INVSRCALPHA, 1};
    }
    for (u32 t = 0; t < def.textures; ++t)
        pass.samplers.push_back(t);
    pass.pixelShader = 0;
    pass.secondShader = 1;
    tech.passes.push_back(pass);
    data.techniques.push_back(tech);

    // Header: texture count, sort code (8 for the blended pass), level masks 0, 0, n, n with n
    // the textures' bits.
    CbMaterialHeader header;
    header.texArrayRange = 0;
    header.textureCount = (u8)def.textures;
    header.texTransformRange = 0;
    header.sortCode = def.blend ? 8 : 1;
    const u32 levels = def.textures == 2 ? 3 : 1;
    header.levelMasks[0] = header.levelMasks[1] = 0;
    header.levelMasks[2] = header.levelMasks[3] = levels;
    *bytes = CbMaterialFile({CbMaterialHeaderChunk(header), CbMaterialShaderChunk(data)});
    return true;
}

}  // namespace

bool PpgBuildMaterials(std::vector<PpgMaterial>* out, std::string* error) {
    const std::vector<const char*> dims = {"ScreenDimsInv"};
    const std::vector<const char*> distort = {"ScreenDimsInv", "DistortAFT"};
    const std::vector<const char*> tint = {"BloomAmount", "PostProcSaturation", "PostProcTintColor",
                                           "PostProcTintColorComp"};
    const MaterialDef defs[] = {
        {"s_bloom", {VS_TWO, dims}, {PS_BLOOM, {"BloomAmount"}}, 2, false},
        {"s_bloomGrade", {VS_TWO, dims}, {PS_BLOOM_GRADE, {"BloomAmount", "PostProcSaturation"}}, 2, false},
        {"s_bloomScreen", {VS_TWO, dims}, {PS_BLOOM_SCREEN, {"BloomAmount"}}, 2, false},
        {"s_bloomTint", {VS_TWO, dims}, {PS_BLOOM_TINT, tint}, 2, false},
        {"s_distort", {VS_DISTORT, distort}, {PS_BLOOM_TINT, tint}, 2, false},
        {"s_blurH", {VS_BLUR_H, {"BlurParams"}}, {PS_BLUR, {}}, 1, false},
        {"s_blurV", {VS_BLUR_V, {"BlurParams"}}, {PS_BLUR, {}}, 1, false},
        {"s_copy", {VS_ONE, dims}, {PS_COPY, {}}, 1, false},
        {"s_downsample", {VS_DOWNSAMPLE, dims}, {PS_DOWNSAMPLE, {}}, 1, false},
        {"s_motionBlur", {VS_MOTION, {"ScreenDimsInv", "MotionBlur"}}, {PS_MOTION, {"MotionBlur"}}, 1, true},
    };
    out->clear();
    for (const MaterialDef& def : defs) {
        PpgMaterial m;
        m.name = def.name;
        if (!Build(def, &m.bytes, error))
            return false;
        out->push_back(std::move(m));
    }
    return true;
}

std::string PpgWriteSource(const std::vector<PpgMaterial>& materials) {
    std::vector<std::pair<std::string, std::string>> arrays;
    for (const PpgMaterial& m : materials)
        arrays.push_back({m.name, m.bytes});
    return CbByteTableSourceText(
        {"// Written by thv-postproc-gen (Tools/PostProcGen) from the pass programs' text; run it again\n"
         "// after changing them. A test checks that this file is current.\n",
         "Engine/Services/PostProc/PostProcMaterials.h", "PostProcMaterialFile", "s_files", "POSTPROC_MATERIALS",
         "PostProcGetMaterialFile", ""},
        arrays);
}
