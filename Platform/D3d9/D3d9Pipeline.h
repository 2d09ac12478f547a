// GLSL for the fixed-function pipeline and the wrappers around translated shaders, which carry
// Direct3D 9's conventions (half-pixel offset, y-flip, depth range 0..1, alpha test and fog
// after the pixel shader).
//
// Uniforms shared by the generated programs: thv_vp (viewport x, y, width, height),
// thv_posfix (1/width, 1/height), thv_tfactor, thv_fogcolor, thv_fog (start, end, density),
// thv_alpharef, thv_bump[8] (bump matrix 00, 01, 10, 11 of each stage); samplers thv_s0 up to
// thv_s7, one per fixed-function stage (D3D9_MAX_STAGES). Translated pixel shaders name theirs
// ps_s0 up to ps_s15 (D3D9_MAX_SAMPLERS).
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Platform/D3d9/D3d9.h"

namespace D3d9Pipeline {

struct StageKey {
    u8 colorOp = 0;
    u8 colorArg[3] = {};  // arg0, arg1, arg2
    u8 alphaOp = 0;
    u8 alphaArg[3] = {};
    u8 texCoordIndex = 0;
    u8 projectCount = 0;  // 0: not projected, else the coordinate count whose last one divides
    u8 texType = 0;       // 0 none, 1 2-D, 2 cube
    u8 resultTemp = 0;
};

struct PixelKey {
    StageKey stages[D3D9_MAX_STAGES];
    u8 specular = 0;
};

struct EpilogueKey {
    u8 alphaFunc = 0;  // 0: no alpha test, else a D3DCMPFUNC
    u8 fog = 0;        // 0 none, 1 vertex fog factor, 2 linear, 3 exp, 4 exp2 (from depth)
};

struct VertexKey {
    u8 rhw = 0;  // pre-transformed positions
    u8 color0 = 0;
    u8 color1 = 0;
    u8 texCount = 0;
};

// Appends a key to the program cache's key, field by field.
void AppendKey(std::string* key, const PixelKey& pixel);
void AppendKey(std::string* key, const EpilogueKey& epilogue);
void AppendKey(std::string* key, const VertexKey& vertex);

std::string FixedPixelShader(const PixelKey& key, const EpilogueKey& epilogue);
std::string FixedVertexShader(const VertexKey& key);
// Wraps MojoShader's GLSL of a vertex program: Direct3D clip space to GL, fog output.
std::string WrapVertexShader(const std::string& glsl, bool writesFog);
// Wraps MojoShader's GLSL of a pixel program: alpha test and fog after it.
std::string WrapPixelShader(const std::string& glsl, const EpilogueKey& epilogue);

}  // namespace D3d9Pipeline
