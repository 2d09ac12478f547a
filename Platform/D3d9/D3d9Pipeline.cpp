// GLSL generation for the fixed-function stages and the shader wrappers.
#include "Platform/D3d9/D3d9Pipeline.h"

#include <cstdio>

#include "Platform/D3d9/D3d9.h"

namespace D3d9Pipeline {
namespace {

// Builds GLSL 1.20 source text for Direct3D 9 drawing, either from small state keys or around
// shaders that are already translated. On the pixel side, FixedPixelShader unrolls the texture
// stages into statements, with Arg naming the operands and Op joining them, while WrapPixelShader
// redirects a translated program's colour output. Both then end in Epilogue, which applies the
// alpha test and fog. The two vertex builders convert positions to GL clip space and write the
// colours and the fog factor those pixel shaders read. AppendKey turns the same keys into bytes
// for a cache lookup, so whatever changes the generated text has to be part of a key.
std::string Fmt(const char* f, int a, int b = 0) {
    char buf[256];
    // printf ignores surplus arguments, so a format with a single %d works with b left at 0.
    // Longer output is cut to 255 characters.
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

std::string Arg(u32 arg, int stage, bool alpha) {
    std::string v;
    switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE:
            v = "gl_Color";
            break;
        case D3DTA_CURRENT:
            v = "cur";
            break;
        case D3DTA_TEXTURE:
            v = Fmt("tex%d", stage);
            break;
        case D3DTA_TFACTOR:
            v = "thv_tfactor";
            break;
        case D3DTA_SPECULAR:
            v = "gl_SecondaryColor";
            break;
        case D3DTA_TEMP:
            v = "tmp";
            break;
        default:
            v = "vec4(1.0)";
            break;
    }
    // The complement comes before the alpha replicate, so a texture argument with both flags in
    // stage 0 becomes vec4((vec4(1.0) - tex0).a). The parentheses let Op append .a or .rgb, or
    // multiply, without changing what the text means.
    if (arg & D3DTA_COMPLEMENT)
        v = "(vec4(1.0) - " + v + ")";
    // Alpha arguments skip the replicate because just the .a of their result is used, and
    // replication leaves that component unchanged.
    if ((arg & D3DTA_ALPHAREPLICATE) && !alpha)
        v = "vec4(" + v + ".a)";
    return v;
}

bool UsesTexture(const StageKey& s) {
    auto uses = [](const u8* args) {
        for (int k = 0; k < 3; k++)
            if ((args[k] & D3DTA_SELECTMASK) == D3DTA_TEXTURE)
                return true;
        return false;
    };
    // The blend operations read the texture's alpha without naming it as an argument. The bump
    // operations count too, because the following stage takes its coordinate offset from this
    // stage's sample; without it that offset would come from the constant white.
    return uses(s.colorArg) || (s.alphaOp != D3DTOP_DISABLE && uses(s.alphaArg)) ||
           s.colorOp == D3DTOP_BLENDTEXTUREALPHA || s.colorOp == D3DTOP_BLENDTEXTUREALPHAPM ||
           s.alphaOp == D3DTOP_BLENDTEXTUREALPHA || s.alphaOp == D3DTOP_BLENDTEXTUREALPHAPM ||
           s.colorOp == D3DTOP_BUMPENVMAP || s.colorOp == D3DTOP_BUMPENVMAPLUMINANCE;
}

// The expression of one operation on vec4 arguments a0, a1, a2 (as text).
std::string Op(u32 op, const std::string& a0, const std::string& a1, const std::string& a2, int stage) {
    // Results are left unclamped and unparenthesised; FixedPixelShader stores them in a variable
    // of their own and clamps afterwards. Arguments must be self-contained terms, as Arg makes
    // them, since they are pasted next to * and in front of .rgb.
    const std::string t = Fmt("tex%d", stage);
    switch (op) {
        case D3DTOP_SELECTARG1:
            return a1;
        case D3DTOP_SELECTARG2:
            return a2;
        case D3DTOP_MODULATE:
            return a1 + " * " + a2;
        case D3DTOP_MODULATE2X:
            return "2.0 * " + a1 + " * " + a2;
        case D3DTOP_MODULATE4X:
            return "4.0 * " + a1 + " * " + a2;
        case D3DTOP_ADD:
            return a1 + " + " + a2;
        case D3DTOP_ADDSIGNED:
            return a1 + " + " + a2 + " - vec4(0.5)";
        case D3DTOP_ADDSIGNED2X:
            return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
        case D3DTOP_SUBTRACT:
            return a1 + " - " + a2;
        // Two inputs of 0.5 give 0.5 + 0.5 - 0.25 = 0.75, so inputs in 0..1 never sum past 1.
        case D3DTOP_ADDSMOOTH:
            return a1 + " + " + a2 + " - " + a1 + " * " + a2;
        // mix takes a2 first, so a weight of 1 yields a1 and a weight of 0 yields a2. The other
        // mix cases keep this order.
        case D3DTOP_BLENDDIFFUSEALPHA:
            return "mix(" + a2 + ", " + a1 + ", gl_Color.a)";
        case D3DTOP_BLENDTEXTUREALPHA:
            return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
        case D3DTOP_BLENDFACTORALPHA:
            return "mix(" + a2 + ", " + a1 + ", thv_tfactor.a)";
        case D3DTOP_BLENDCURRENTALPHA:
            return "mix(" + a2 + ", " + a1 + ", cur.a)";
        case D3DTOP_BLENDTEXTUREALPHAPM:
            return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
        case D3DTOP_PREMODULATE:
            return a1;
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
            return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, " + a1 + ".a)";
        case D3DTOP_MODULATECOLOR_ADDALPHA:
            return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
            return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, " + a1 + ".a)";
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
            return "vec4((vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
        // Both vectors are unpacked from 0..1 around 0.5, and the factor 4 makes up for the halved
        // range: (0.5, 0.5, 1.0) with itself gives 4 * 0.25 = 1.0.
        case D3DTOP_DOTPRODUCT3:
            return "vec4(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)))";
        case D3DTOP_MULTIPLYADD:
            return a0 + " + " + a1 + " * " + a2;
        case D3DTOP_LERP:
            return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
        default:  // bump mapping and unknown operations pass the current colour on
            return "cur";
    }
}

std::string Epilogue(const EpilogueKey& e, const char* colour) {
    std::string s = std::string("    vec4 c = ") + colour + ";\n";
    if (e.alphaFunc) {
        static const char* const cmp[] = {"",      "false",  "a < r",  "a == r", "a <= r",
                                          "a > r", "a != r", "a >= r", "true"};
        // The value indexes cmp directly, so the table must keep the D3DCMPFUNC order from 1 to 8.
        // Anything larger falls back to entry 8, which always passes.
        const u32 f = e.alphaFunc <= 8 ? e.alphaFunc : 8;
        // Alpha is compared at 8-bit precision, as the hardware did.
        s += "    float a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5);\n";
        // The reference is compared unscaled, so thv_alpharef has to be on the 0..255 scale. An
        // alpha of 0.5 becomes floor(127.5 + 0.5) = 128.
        s += "    float r = thv_alpharef;\n";
        s += std::string("    if (!(") + cmp[f] + ")) discard;\n";
    }
    if (e.fog) {
        // f is the share of the shaded colour that remains: 1 means no fog, 0 full fog colour.
        // Linear fog with start 0.2, end 0.8 and depth 0.5 gives 0.3 / 0.6 = 0.5. Mode 1 takes the
        // factor from the vertex shader instead of from depth.
        switch (e.fog) {
            case 1:
                s += "    float f = gl_FogFragCoord;\n";
                break;
            case 2:
                s += "    float f = (thv_fog.y - gl_FragCoord.z) / (thv_fog.y - thv_fog.x);\n";
                break;
            case 3:
                s += "    float f = exp(-thv_fog.z * gl_FragCoord.z);\n";
                break;
            default:
                s += "    float f = exp(-(thv_fog.z * gl_FragCoord.z) * (thv_fog.z * gl_FragCoord.z));\n";
                break;
        }
        // Fog touches rgb alone, so the alpha that reaches blending is the one the test saw.
        s += "    c.rgb = mix(thv_fogcolor.rgb, c.rgb, clamp(f, 0.0, 1.0));\n";
    }
    s += "    gl_FragColor = c;\n";
    return s;
}

const char* kUniforms =
    "uniform vec4 thv_tfactor;\n"
    "uniform vec4 thv_fogcolor;\n"
    "uniform vec4 thv_fog;\n"
    "uniform float thv_alpharef;\n"
    "uniform vec4 thv_bump[8];\n";

}  // namespace

// A field added to a key must be added to its AppendKey too.
static_assert(sizeof(StageKey) == 12 && sizeof(PixelKey) == sizeof(StageKey) * D3D9_MAX_STAGES + 1);
// Every field is a u8, so there is no padding and each size equals the number of bytes AppendKey
// writes; a new field trips the assertion.
static_assert(sizeof(EpilogueKey) == 2 && sizeof(VertexKey) == 4);

// Stages after the first disabled one are written as well, because FixedPixelShader reads their
// texType when it declares samplers.
void AppendKey(std::string* key, const PixelKey& pixel) {
    for (const StageKey& st : pixel.stages) {
        const u8 fields[] = {st.colorOp,       st.colorArg[0],  st.colorArg[1], st.colorArg[2],
                             st.alphaOp,       st.alphaArg[0],  st.alphaArg[1], st.alphaArg[2],
                             st.texCoordIndex, st.projectCount, st.texType,     st.resultTemp};
        // The length is passed explicitly since zero bytes are ordinary values here; appending as
        // a C string would stop at the first one.
        key->append(reinterpret_cast<const char*>(fields), sizeof fields);
    }
    key->push_back(char(pixel.specular));
}

void AppendKey(std::string* key, const EpilogueKey& epilogue) {
    key->push_back(char(epilogue.alphaFunc));
    key->push_back(char(epilogue.fog));
}

void AppendKey(std::string* key, const VertexKey& vertex) {
    key->push_back(char(vertex.rhw));
    key->push_back(char(vertex.color0));
    key->push_back(char(vertex.color1));
    key->push_back(char(vertex.texCount));
}

std::string FixedPixelShader(const PixelKey& key, const EpilogueKey& epilogue) {
    std::string s = "#version 120\n";
    s += kUniforms;
    for (int i = 0; i < int(D3D9_MAX_STAGES); i++)
        if (key.stages[i].texType)
            s += Fmt(key.stages[i].texType == 2 ? "uniform samplerCube thv_s%d;\n"
                                                : "uniform sampler2D thv_s%d;\n",
                     i);
    s += "void main() {\n    vec4 cur = gl_Color;\n    vec4 tmp = vec4(0.0);\n";
    for (int i = 0; i < int(D3D9_MAX_STAGES); i++) {
        const StageKey& st = key.stages[i];
        // A disabled stage ends the whole cascade, and a default key's 0 counts as disabled. With
        // stage 0 disabled the shader outputs the diffuse colour.
        if (st.colorOp == D3DTOP_DISABLE || st.colorOp == 0)
            break;
        // White is the value an argument reads when the stage has no texture bound.
        s += Fmt("    vec4 tex%d = vec4(1.0);\n", i);
        if (st.texType && UsesTexture(st)) {
            s += Fmt("    vec4 tc%d = gl_TexCoord[%d];\n", i, st.texCoordIndex & 7);
            // The last counted coordinate divides: a count of 3 picks "xyzw"[2], giving tc.xyz /=
            // tc.z. The count must not exceed 4. Dividing comes before the bump offset, so the
            // offset itself is not projected.
            if (st.projectCount >= 2)
                s += Fmt("    tc%d.xyz /= tc%d", i, i) + std::string(".") + "xyzw"[st.projectCount - 1] +
                     ";\n";
            // The previous stage's sample supplies (du, dv). With thv_bump holding 00, 01, 10, 11,
            // .xz forms the u offset and .yw the v offset: a matrix of 0.1, 0, 0, 0.1 and a sample
            // of (1.0, 0.5) shift by (0.1, 0.05).
            if (i > 0 && (key.stages[i - 1].colorOp == D3DTOP_BUMPENVMAP ||
                          key.stages[i - 1].colorOp == D3DTOP_BUMPENVMAPLUMINANCE))
                s += Fmt("    tc%d.xy += vec2(dot(thv_bump[%d].xz, tex", i, i - 1) + Fmt("%d.xy), ", i - 1) +
                     Fmt("dot(thv_bump[%d].yw, tex%d.xy));\n", i - 1, i - 1);
            if (st.texType == 2)
                s += Fmt("    tex%d = textureCube(thv_s%d, ", i, i) + Fmt("tc%d.xyz);\n", i);
            else
                s += Fmt("    tex%d = texture2D(thv_s%d, ", i, i) + Fmt("tc%d.xy);\n", i);
        }
        std::string c[3], a[3];
        for (int k = 0; k < 3; k++) {
            c[k] = Arg(st.colorArg[k], i, false);
            a[k] = Arg(st.alphaArg[k], i, true);
        }
        const std::string colour = Op(st.colorOp, c[0], c[1], c[2], i);
        // With no alpha operation the current alpha passes through, even when the result goes to
        // tmp.
        const std::string alpha =
            (st.alphaOp == D3DTOP_DISABLE || st.alphaOp == 0) ? "cur" : Op(st.alphaOp, a[0], a[1], a[2], i);
        const char* dst = st.resultTemp ? "tmp" : "cur";
        s += Fmt("    vec4 col%d = ", i) + colour + ";\n";
        s += Fmt("    vec4 alp%d = ", i) + alpha + ";\n";
        // Colour and alpha were both computed into locals first, so neither sees the other's
        // result. The clamp saturates between stages: 2.0 * 0.8 * 0.9 = 1.44 is handed on as 1.0.
        s += std::string("    ") + dst + Fmt(" = clamp(vec4(col%d.rgb, alp%d.a), 0.0, 1.0);\n", i, i);
    }
    // Specular is added after all stages but ahead of the epilogue, so fog covers it too.
    if (key.specular)
        s += "    cur.rgb = clamp(cur.rgb + gl_SecondaryColor.rgb, 0.0, 1.0);\n";
    s += Epilogue(epilogue, "cur");
    s += "}\n";
    return s;
}

std::string FixedVertexShader(const VertexKey& key) {
    std::string s = "#version 120\nattribute vec4 a_pos;\nuniform vec4 thv_vp;\nuniform vec4 thv_posfix;\n";
    if (key.color0)
        s += "attribute vec4 a_col0;\n";
    if (key.color1)
        s += "attribute vec4 a_col1;\n";
    // The a_ names are looked up by CurrentProgram after linking, so both places must agree.
    for (int i = 0; i < key.texCount && i < 8; i++)
        s += Fmt("attribute vec4 a_tex%d;\n", i);
    s += "void main() {\n";
    // Multiplying by w cancels the later perspective divide while varyings still interpolate with
    // perspective. In a 640-wide viewport at 0, x = 319.5 gives 320 / 640 * 2 - 1 = 0, the centre.
    if (key.rhw) {
        // Screen positions: pixel centres are at whole coordinates, rows top first (the
        // render targets keep Direct3D's row order).
        s += "    float w = a_pos.w != 0.0 ? 1.0 / a_pos.w : 1.0;\n"
             "    vec2 ndc = (a_pos.xy + vec2(0.5) - thv_vp.xy) / thv_vp.zw * 2.0 - vec2(1.0);\n"
             "    gl_Position = vec4(ndc * w, (a_pos.z * 2.0 - 1.0) * w, w);\n";
    } else {
        // No matrix is applied, so the position must already be in Direct3D clip space. Depth goes
        // from 0..w to -w..w, and 1/width in GL's two-unit range is half a pixel.
        s += "    vec4 p = vec4(a_pos.xyz, 1.0);\n"
             "    gl_Position = vec4(p.x + thv_posfix.x * p.w, -p.y + thv_posfix.y * p.w, p.z * 2.0 - p.w, "
             "p.w);\n";
    }
    s += key.color0 ? "    gl_FrontColor = a_col0;\n" : "    gl_FrontColor = vec4(1.0);\n";
    s += key.color1 ? "    gl_FrontSecondaryColor = a_col1;\n    gl_FogFragCoord = a_col1.a;\n"
                    : "    gl_FrontSecondaryColor = vec4(0.0);\n    gl_FogFragCoord = 1.0;\n";
    // All eight sets are written because a pixel stage may select any of them by texCoordIndex,
    // whatever the vertex format supplies.
    for (int i = 0; i < 8; i++)
        s += i < key.texCount ? Fmt("    gl_TexCoord[%d] = a_tex%d;\n", i, i)
                              : Fmt("    gl_TexCoord[%d] = vec4(0.0, 0.0, 0.0, 1.0);\n", i);
    s += "}\n";
    return s;
}

namespace {
void ReplaceAll(std::string* s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the pattern
    // cannot loop. The pattern must not be empty.
    for (size_t at = s->find(from); at != std::string::npos; at = s->find(from, at + to.size()))
        s->replace(at, from.size(), to);
}
void RenameMain(std::string* s, const char* name) {
    ReplaceAll(s, "void main()", std::string("void ") + name + "()");
}
}  // namespace

std::string WrapVertexShader(const std::string& glsl, bool writesFog) {
    std::string s = glsl;
    // The match is on the exact spelling "void main()"; with any other, the shader would end up
    // with two entry points and fail to compile.
    RenameMain(&s, "thv_vs_main");
    // A program that leaves its colour outputs unwritten gives the pixel stages the fixed
    // pipeline's colours (white diffuse, black specular) rather than whatever the varying held.
    s += "uniform vec4 thv_posfix;\nvoid main() {\n"
         "    gl_FrontColor = vec4(1.0);\n"
         "    gl_FrontSecondaryColor = vec4(0.0);\n"
         "    thv_vs_main();\n"
         "    gl_Position.y = -gl_Position.y;\n"
         "    gl_Position.xy += thv_posfix.xy * gl_Position.w;\n"
         "    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n";
    s += writesFog ? "    gl_FogFragCoord = vs_oFog;\n" : "    gl_FogFragCoord = 1.0;\n";
    s += "}\n";
    return s;
}

std::string WrapPixelShader(const std::string& glsl, const EpilogueKey& epilogue) {
    std::string s = glsl;
    // This must run before Epilogue is appended, since the epilogue's own write to gl_FragColor
    // has to stay the real output.
    ReplaceAll(&s, "gl_FragColor", "thv_color");
    ReplaceAll(&s, "gl_FragData[0]", "thv_color");
    RenameMain(&s, "thv_ps_main");
    const size_t eol = s.find('\n');
    // The global has to be declared ahead of its first use, yet a #version directive must stay in
    // front, so it goes in after the first line.
    s.insert(eol == std::string::npos ? s.size() : eol + 1, "vec4 thv_color = vec4(0.0);\n");
    s += kUniforms;
    s += "void main() {\n    thv_ps_main();\n";
    s += Epilogue(epilogue, "thv_color");
    s += "}\n";
    return s;
}

}  // namespace D3d9Pipeline
