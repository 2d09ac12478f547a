// The vertex-program generator: one vs_1_1 program per key, written token by token. The key
// gives the vertex format, the lighting and haze wanted, the light counts and the texture-
// coordinate sources. Named constants take registers from c0 upward in order of first use, the
// bone palette starts at c53, and float literals become def registers after the named ones.
// Derived values (positions, normals, eye and light directions) are emitted once, at their first
// use, into temporaries kept to the end.
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Platform/D3d9/D3d9.h"

namespace {

// Turns a shader key into a Direct3D 9 vertex-program token stream and a list of constant
// bindings. Dx9ShaderGenerate sets a CShaderGen over the caller's two vectors, and Program runs
// the sections in a fixed order: declarations, bone index, tangent frame, position, lighting,
// texture coordinates, haze. Sections ask for derived values through getters that emit
// instructions at the moment of the call, so the order of the C++ calls is the order of the
// program and also decides the register numbers. A failure just sets m_failed; emission runs on
// and Program reports it at the end. Finish comes last, because literals can be placed only once
// the count of named constants is settled.
constexpr u32 CONST_FLOAT_OFFSET = 512;
constexpr u32 NONE = 0xFFFFFFFF;

// Opcodes of vs_1_1.
enum : u32 {
    OP_MOV = 1,
    OP_ADD = 2,
    OP_MAD = 4,
    OP_MUL = 5,
    OP_RCP = 6,
    OP_RSQ = 7,
    OP_DP3 = 8,
    OP_DP4 = 9,
    OP_MIN = 10,
    OP_MAX = 11,
    OP_SLT = 12,
    OP_M4X4 = 20,
    OP_M4X3 = 21,
    OP_M3X3 = 23,
    OP_DCL = 31,
    OP_DEF = 81,
    OP_END = 0xFFFF,
};

// Register words: the type in bits 28..30 and the number.
enum : u32 {
    REG_TEMP = 0x00000000,
    REG_INPUT = 0x10000000,
    REG_CONST = 0x20000000,
    REG_ADDR = 0x30000000,
    REG_RASTOUT = 0x40000000,
    REG_ATTROUT = 0x50000000,
    REG_TEXOUT = 0x60000000,
};
constexpr u32 O_POS = REG_RASTOUT | 0;
constexpr u32 O_FOG = REG_RASTOUT | 1;
constexpr u32 V_POSITION = REG_INPUT | 0;
constexpr u32 V_BLEND = REG_INPUT | 1;
constexpr u32 V_NORMAL = REG_INPUT | 2;
constexpr u32 V_TANGENT = REG_INPUT | 3;
constexpr u32 V_BINORMAL = REG_INPUT | 4;
constexpr u32 V_COLOR = REG_INPUT | 5;
constexpr u32 V_TEXCOORD0 = REG_INPUT | 7;

// Write masks and swizzles.
enum : u32 { X = 1, Y = 2, Z = 4, W = 8, XY = 3, XYZ = 7, ZW = 12, XYZW = 15 };
// Two bits per destination component, x lowest. SW_WYZX is 0x27, whose pairs from the bottom are
// 3, 1, 2, 0, so it swaps x and w and leaves y and z in place.
enum : u32 { SW_XYZW = 0xE4, SW_X = 0x00, SW_Y = 0x55, SW_Z = 0xAA, SW_W = 0xFF, SW_WYZX = 0x27 };

// Vertex format bits read here.
enum : u32 {
    // The position type is a field, not a set of flags, so it is compared under this mask. A
    // format with 0xE in the field contains the bits of 0x6 but does not count as skinned.
    FVF_POSITION_MASK = 0x400E,
    FVF_SKINNED = 0x6,
    FVF_NORMAL = 0x10,
    FVF_DIFFUSE = 0x40,
    FVF_TANGENT = 0x10000,
    FVF_BINORMAL = 0x20000,
    FVF_TANGENT_FRAME = 0x40000,
};

// A source operand: a register word with swizzle, negation and relative addressing.
struct Src {
    u32 reg;
    u32 swizzle = SW_XYZW;
    bool negate = false;
    bool relative = false;
    Src(u32 r) : reg(r) {}  // NOLINT: registers read as operands
    Src(u32 r, u32 s) : reg(r), swizzle(s) {}
    // Toggles the sign instead of setting it, so negating an operand that is already negated gives
    // back the plain one.
    Src operator-() const {
        Src s = *this;
        s.negate = !s.negate;
        return s;
    }
    Src Swz(u32 s) const {
        Src out = *this;
        out.swizzle = s;
        return out;
    }
};

// A destination: a register word and its write mask.
struct Dst {
    u32 reg;
    u32 mask = XYZW;
    Dst(u32 r) : reg(r) {}  // NOLINT
    Dst(u32 r, u32 m) : reg(r), mask(m) {}
};

// The derived values, each emitted once.
enum Temp : u32 {
    T_POS_WORLD,
    T_POS_VIEW,
    T_NORMAL_WORLD,
    T_NORMAL_VIEW,
    T_NORMAL_TANGENT,
    T_EYE_WORLD,
    T_EYE_VIEW,
    T_EYE_TANGENT,
    T_HALF_WORLD,
    T_HALF_VIEW,
    T_HALF_TANGENT,
    T_LIGHT_OBJECT,
    T_LIGHT_TANGENT,
    T_LIGHT_WORLD,
    T_NORMAL_DOT_EYE,
    T_OPOS,
    T_ACCUM,
    T_ACCUM_DUAL,
    T_TANGENT,
    T_BINORMAL,
    T_NORMAL,
    T_COUNT,
};

// One object makes one program: Program clears the tokens but not the constant map, the literals
// or the temporaries. Both vectors are held by reference and must outlive the object.
class CShaderGen {
public:
    CShaderGen(std::vector<u32>* tokens, std::vector<u32>* bindings, u32 options, u32 format, u32 maxBones)
        : m_tokens(*tokens), m_bindings(*bindings), m_options(options), m_format(format), m_maxBones(maxBones),
          m_skinned((format & FVF_POSITION_MASK) == FVF_SKINNED) {
        for (u32& c : m_constMap)
            c = NONE;
        for (u32& t : m_temp)
            t = NONE;
    }

    bool Program(u32 texGenCount, const u32* texGen);

private:
    // ---- Emission -------------------------------------------------------------------------
    static u32 DstToken(const Dst& d) { return 0x80000000u | d.reg | d.mask << 16; }
    // The swizzle starts at bit 16, negation is bit 24 and relative addressing is bit 13. In
    // vs_1_1 the index can come only from a0.x, so no extra token has to name the address
    // register.
    static u32 SrcToken(const Src& s) {
        return 0x80000000u | s.reg | s.swizzle << 16 | (s.negate ? 0x01000000u : 0) | (s.relative ? 0x2000u : 0);
    }
    // The opcode word carries no instruction length, which vs_1_1 does not use. The longer
    // overloads build on this one and append their further sources, so the operands stay in order.
    void Op(u32 op, const Dst& d, const Src& a) {
        m_tokens.push_back(op);
        m_tokens.push_back(DstToken(d));
        m_tokens.push_back(SrcToken(a));
    }
    void Op(u32 op, const Dst& d, const Src& a, const Src& b) {
        Op(op, d, a);
        m_tokens.push_back(SrcToken(b));
    }
    void Op(u32 op, const Dst& d, const Src& a, const Src& b, const Src& c) {
        Op(op, d, a, b);
        m_tokens.push_back(SrcToken(c));
    }
    // The register's type bits are stripped because the constant 0x900F0000 already supplies the
    // input type and the full write mask.
    void Dcl(u32 usage, u32 index, u32 reg) {
        m_tokens.push_back(OP_DCL);
        m_tokens.push_back(0x80000000u | usage | index << 16);
        m_tokens.push_back(0x900F0000u | (reg & 0x7FF));
    }
    // dp3 x.w, x, x; rsq x.w, x.w; mul x.xyz, x, x.w
    void Normalise(u32 x) {
        // Leaves the reciprocal of the old length in x.w, not 1. Callers whose result may be read
        // with four components must set w afterwards, as NormalWorld and NormalView do.
        Op(OP_DP3, Dst(x, W), x, x);
        Op(OP_RSQ, Dst(x, W), Src(x, SW_W));
        Op(OP_MUL, Dst(x, XYZ), x, Src(x, SW_W));
    }

    // ---- Registers ------------------------------------------------------------------------
    u32 TempAlloc() {
        // This test also guards the bit scan below, since __builtin_ctz is undefined for zero.
        // After a failure register 0 is handed out so that emission can run on; the program is
        // rejected at the end.
        if (m_tempRegisters == 0xFFFFFFFF) {
            m_failed = true;
            return 0;
        }
        // Takes the lowest free register. With r0, r1 and r3 in use the mask is 0b1011, and the
        // lowest set bit of its complement is bit 2, so r2 is returned.
        const u32 r = (u32)__builtin_ctz(~m_tempRegisters);
        m_tempRegisters |= 1u << r;
        return REG_TEMP | r;
    }
    void TempFree(u32 reg) {
        // Once allocation has failed, several holders may share register 0, and freeing it twice
        // would trip the assertion below.
        if (m_failed)
            return;
        const u32 bit = 1u << (reg & 31);
        ASSERTMSG(bit & m_tempRegisters, "bit & m_tempRegisters");
        m_tempRegisters &= ~bit;
    }
    u32 ConstReg(u32 id, u32 size) {
        // The first use fixes a constant's register and size; later calls return the same word and
        // add no second binding.
        if (m_constMap[id] != NONE)
            return m_constMap[id];
        u32 reg;
        if (id == SHADER_CONST_BONES) {
            // The palette has a fixed start and does not advance m_constRegIndex, so named
            // constants can still be added below it after the bones have been bound.
            reg = SHADER_MAX_VS_CONST;
        } else {
            reg = m_constRegIndex;
            m_constRegIndex += size;
            // A key whose named constants do not fit below the bones cannot be generated.
            if (m_constRegIndex > SHADER_MAX_VS_CONST) {
                m_failed = true;
                reg = 0;
            }
        }
        // Each binding is a pair: the constant's id, then its first register with the register
        // count in the high half. A four-row matrix at c0 gives 0x00040000, and a single constant
        // after it at c4 gives 0x00010004.
        m_bindings.push_back(id);
        m_bindings.push_back(reg | size << 16);
        m_constMap[id] = REG_CONST | reg;
        return m_constMap[id];
    }
    u32 Const(u32 id) { return ConstReg(id, ConstSize(id)); }
    // Affine matrices take three rows, as their fourth is implied; those that include the
    // projection need four. The sizes must match the matrix macros, which read successive
    // registers starting from the one given.
    u32 ConstSize(u32 id) const {
        switch (id) {
            case SHADER_CONST_VIEW_PROJ:
            case SHADER_CONST_WORLD_VIEW_PROJ:
            case SHADER_CONST_PROJECTION: return 4;
            case SHADER_CONST_WORLD:
            case SHADER_CONST_VIEW:
            case SHADER_CONST_WORLD_VIEW: return 3;
            case SHADER_CONST_BONES: return m_maxBones * 3;
            default: return id >= SHADER_CONST_TEX_TRANS0 && id < SHADER_CONST_TEX_TRANS0 + 8 ? 3 : 1;
        }
    }
    Src Literal(float x) {
        u32 i = 0;
        // Compares bits, not values, so 0.0 and -0.0 get separate entries. The result is a
        // placeholder number from 512 up, which Finish turns into a real register and component.
        // Finish rewrites the whole token, so a swizzle or a negation put on a literal is lost.
        while (i < m_literals.size() && std::memcmp(&m_literals[i], &x, 4))
            ++i;
        if (i == m_literals.size())
            m_literals.push_back(x);
        return Src(REG_CONST | (CONST_FLOAT_OFFSET + i));
    }
    // Row k of the object's matrix: the bone at a0.x, or grWorld.
    Src ObjectRow(u32 k) {
        // A relative operand adds a0.x to the register number. For bone 4, a0.x is 12, so row 2 is
        // read from c53 + 2 + 12, which is c67.
        if (m_skinned) {
            Src s(Const(SHADER_CONST_BONES) + k);
            s.relative = true;
            return s;
        }
        return Src(Const(SHADER_CONST_WORLD) + k);
    }

    // ---- Derived values -------------------------------------------------------------------
    u32 Tangent() const { return m_temp[T_TANGENT] != NONE ? m_temp[T_TANGENT] : V_TANGENT; }
    u32 Binormal() const { return m_temp[T_BINORMAL] != NONE ? m_temp[T_BINORMAL] : V_BINORMAL; }
    u32 Normal() const { return m_temp[T_NORMAL] != NONE ? m_temp[T_NORMAL] : V_NORMAL; }
    u32 PosWorld();
    u32 PosView();
    u32 ViewDepth();
    // ViewDepth may return the shared view-space position, which later code can still use, so only
    // a register made just for the depth is released.
    void FreeViewDepth(u32 d) {
        if (d != m_temp[T_POS_VIEW])
            TempFree(d);
    }
    u32 NormalWorld();
    u32 NormalView();
    u32 NormalTangent();
    u32 EyeDirWorld();
    u32 EyeDirView();
    u32 EyeDirTangent();
    u32 HalfAngleWorld();
    u32 HalfAngleView();
    u32 HalfAngleTangent();
    u32 LightDirObject();
    u32 LightDirTangent();
    u32 LightDirWorld();
    u32 NormalDotEye();
    // b = the transpose of the object matrix's rotation times a (all four components).
    void ToObject(const Src& a, u32 b) {
        // Sums the matrix rows weighted by a.x, a.y and a.z, which multiplies by the transpose;
        // for a pure rotation that is the inverse. The first instruction overwrites b while a is
        // still needed, so a and b must be different registers.
        Op(OP_MUL, b, a.Swz(SW_X), ObjectRow(0));
        Op(OP_MAD, b, a.Swz(SW_Y), ObjectRow(1), b);
        Op(OP_MAD, b, a.Swz(SW_Z), ObjectRow(2), b);
    }
    // dp3 r, a, n; add r, r, r; mad r.xyz, -r, n, a
    void Reflect(u32 r, const Src& a, u32 n) {
        // Computes a - 2(a.n)n. With a = (1, -1, 0) and n = (0, 1, 0) the dot product is -1,
        // doubled it is -2, and the result is (1, 1, 0). The register r is written first, so it
        // must be neither a nor n.
        Op(OP_DP3, r, a, n);
        Op(OP_ADD, r, r, r);
        Op(OP_MAD, Dst(r, XYZ), -Src(r), n, a);
    }

    // ---- Sections -------------------------------------------------------------------------
    void Declare();
    void SkinIndex();
    void TangentFrame();
    void Position(bool keep);
    void Lighting();
    void DirLights(u32 count);
    void PointLights(u32 count);
    void LightOut();
    void DualLightOut(u32 lights);
    void Haze();
    void TexCoords(u32 count, const u32* texGen);
    void Finish();

    // The value is not masked, so callers test single bits: 1 asks for oD0, 2 asks for oD1 and 4
    // scales the light by the normal's dot product with the eye direction.
    u32 Lit() const { return m_options >> 8; }

    std::vector<u32>& m_tokens;
    std::vector<u32>& m_bindings;
    u32 m_options;
    u32 m_format;
    u32 m_maxBones;
    bool m_skinned;
    bool m_failed = false;
    // Holds complete register words, type bits included, or NONE for a constant not used yet. Ids
    // must be below SHADER_CONST_MATERIAL to index it.
    u32 m_constMap[SHADER_CONST_MATERIAL];
    std::vector<float> m_literals;
    u32 m_constRegIndex = 0;
    // Bit r is set while temporary r is in use.
    u32 m_tempRegisters = 0;
    // A slot is NONE until its value has been emitted. The two light accumulators are not kept to
    // the end: Lighting frees them and resets their slots.
    u32 m_temp[T_COUNT];
};

u32 CShaderGen::PosWorld() {
    u32& p = m_temp[T_POS_WORLD];
    if (p != NONE)
        return p;
    p = TempAlloc();
    if (m_skinned)
        Op(OP_M4X3, Dst(p, XYZ), V_POSITION, ObjectRow(0));
    else
        Op(OP_M4X3, Dst(p, XYZ), V_POSITION, Const(SHADER_CONST_WORLD));
    // The transform writes only xyz. Later four-row and three-row transforms read w to apply their
    // translation, so it has to be 1.
    Op(OP_MOV, Dst(p, W), Literal(1.0f));
    return p;
}

u32 CShaderGen::PosView() {
    if (m_temp[T_POS_VIEW] != NONE)
        return m_temp[T_POS_VIEW];
    // A skinned vertex has no single world-view matrix, so it goes through world space, which also
    // shares the bone transform with other users. A rigid vertex gets there in one step.
    if (m_skinned) {
        const u32 world = PosWorld();
        const u32 p = m_temp[T_POS_VIEW] = TempAlloc();
        Op(OP_M4X3, Dst(p, XYZ), world, Const(SHADER_CONST_VIEW));
    } else {
        const u32 p = m_temp[T_POS_VIEW] = TempAlloc();
        Op(OP_M4X3, Dst(p, XYZ), V_POSITION, Const(SHADER_CONST_WORLD_VIEW));
    }
    Op(OP_MOV, Dst(m_temp[T_POS_VIEW], W), Literal(1.0f));
    return m_temp[T_POS_VIEW];
}

// Only z of the returned register is meaningful. The result must go back through FreeViewDepth.
u32 CShaderGen::ViewDepth() {
    if (m_temp[T_POS_VIEW] != NONE)
        return m_temp[T_POS_VIEW];
    const u32 t = TempAlloc();
    // Skinned programs always take this branch, because Position has already made the world
    // position for them. The world-view row below is thus used for rigid vertices alone.
    if (m_temp[T_POS_WORLD] != NONE)
        Op(OP_DP4, Dst(t, Z), m_temp[T_POS_WORLD], Const(SHADER_CONST_VIEW) + 2);
    else
        Op(OP_DP4, Dst(t, Z), V_POSITION, Const(SHADER_CONST_WORLD_VIEW) + 2);
    return t;
}

u32 CShaderGen::NormalWorld() {
    u32& n = m_temp[T_NORMAL_WORLD];
    if (n != NONE)
        return n;
    n = TempAlloc();
    Op(OP_M3X3, Dst(n, XYZ), Normal(), ObjectRow(0));
    Normalise(n);
    // Replaces the reciprocal length left by Normalise. When the normal is sent to a colour
    // output, w of 1 becomes 1 * 0.5 + 0.5 = 1.
    Op(OP_MOV, Dst(n, W), Literal(1.0f));
    return n;
}

u32 CShaderGen::NormalView() {
    if (m_temp[T_NORMAL_VIEW] != NONE)
        return m_temp[T_NORMAL_VIEW];
    if (m_skinned) {
        const u32 world = NormalWorld();
        const u32 n = m_temp[T_NORMAL_VIEW] = TempAlloc();
        Op(OP_M3X3, Dst(n, XYZ), world, Const(SHADER_CONST_VIEW));
    } else {
        const u32 n = m_temp[T_NORMAL_VIEW] = TempAlloc();
        Op(OP_M3X3, Dst(n, XYZ), Normal(), Const(SHADER_CONST_WORLD_VIEW));
    }
    const u32 n = m_temp[T_NORMAL_VIEW];
    Normalise(n);
    Op(OP_MOV, Dst(n, W), Literal(1.0f));
    return n;
}

u32 CShaderGen::NormalTangent() {
    u32& n = m_temp[T_NORMAL_TANGENT];
    if (n != NONE)
        return n;
    n = TempAlloc();
    // In tangent space the surface normal is the z axis by definition, so this is the constant (0,
    // 0, 1) with w of 1 and needs no vertex data.
    Op(OP_MOV, Dst(n, XY), Literal(0.0f));
    Op(OP_MOV, Dst(n, ZW), Literal(1.0f));
    return n;
}

u32 CShaderGen::EyeDirWorld() {
    if (m_temp[T_EYE_WORLD] != NONE)
        return m_temp[T_EYE_WORLD];
    const u32 p = PosWorld();
    const u32 e = m_temp[T_EYE_WORLD] = TempAlloc();
    Op(OP_ADD, Dst(e, XYZ), Const(SHADER_CONST_CAMERA_POSITION), -Src(p));
    Normalise(e);
    return e;
}

u32 CShaderGen::EyeDirView() {
    if (m_temp[T_EYE_VIEW] != NONE)
        return m_temp[T_EYE_VIEW];
    const u32 p = PosView();
    const u32 e = m_temp[T_EYE_VIEW] = TempAlloc();
    // The eye is the origin of view space, so the direction towards it is the negated position.
    // Normalise is written out here so that the last multiply can apply the sign as well.
    Op(OP_DP3, Dst(e, W), p, p);
    Op(OP_RSQ, Dst(e, W), Src(e, SW_W));
    Op(OP_MUL, Dst(e, XYZ), -Src(p), Src(e, SW_W));
    return e;
}

u32 CShaderGen::EyeDirTangent() {
    if (m_temp[T_EYE_TANGENT] != NONE)
        return m_temp[T_EYE_TANGENT];
    const u32 world = EyeDirWorld();
    const u32 e = m_temp[T_EYE_TANGENT] = TempAlloc();
    const u32 t = TempAlloc();
    // The world direction is first taken back to object space, where the vertex's tangent,
    // binormal and normal are given, and then projected on each of them. The dot products use the
    // negated vector, so the result points from the eye to the vertex, opposite to EyeDirWorld.
    ToObject(world, t);
    Op(OP_DP3, Dst(e, X), Tangent(), -Src(t));
    Op(OP_DP3, Dst(e, Y), Binormal(), -Src(t));
    Op(OP_DP3, Dst(e, Z), Normal(), -Src(t));
    TempFree(t);
    Normalise(e);
    return e;
}

u32 CShaderGen::HalfAngleWorld() {
    if (m_temp[T_HALF_WORLD] != NONE)
        return m_temp[T_HALF_WORLD];
    const u32 eye = EyeDirWorld();
    const u32 h = m_temp[T_HALF_WORLD] = TempAlloc();
    // The light constant is the direction the light travels in, so it is negated to point at the
    // light. The sum of two unit vectors bisects them, which holds only if the constant has unit
    // length.
    Op(OP_ADD, Dst(h, XYZ), eye, -Src(Const(SHADER_CONST_LIGHT_DIR_DIR0)));
    Normalise(h);
    return h;
}

u32 CShaderGen::HalfAngleView() {
    if (m_temp[T_HALF_VIEW] != NONE)
        return m_temp[T_HALF_VIEW];
    const u32 world = HalfAngleWorld();
    const u32 h = m_temp[T_HALF_VIEW] = TempAlloc();
    // The length is not restored here, so it stays 1 only if the view matrix has no scale. The w
    // component is left unwritten.
    Op(OP_M3X3, Dst(h, XYZ), world, Const(SHADER_CONST_VIEW));
    return h;
}

u32 CShaderGen::HalfAngleTangent() {
    if (m_temp[T_HALF_TANGENT] != NONE)
        return m_temp[T_HALF_TANGENT];
    const u32 world = HalfAngleWorld();
    const u32 h = m_temp[T_HALF_TANGENT] = TempAlloc();
    const u32 t = TempAlloc();
    ToObject(world, t);
    Op(OP_DP3, Dst(h, X), Tangent(), t);
    Op(OP_DP3, Dst(h, Y), Binormal(), t);
    Op(OP_DP3, Dst(h, Z), Normal(), t);
    TempFree(t);
    Normalise(h);
    return h;
}

u32 CShaderGen::LightDirObject() {
    if (m_temp[T_LIGHT_OBJECT] != NONE)
        return m_temp[T_LIGHT_OBJECT];
    const u32 t = TempAlloc();
    // A vs_1_1 instruction can read only one constant register. ToObject already reads a matrix
    // row in each of its instructions, so the light direction must first be copied to a temporary.
    Op(OP_MOV, t, Const(SHADER_CONST_LIGHT_DIR_DIR0));
    const u32 l = m_temp[T_LIGHT_OBJECT] = TempAlloc();
    ToObject(-Src(t), l);
    TempFree(t);
    return l;
}

u32 CShaderGen::LightDirTangent() {
    if (m_temp[T_LIGHT_TANGENT] != NONE)
        return m_temp[T_LIGHT_TANGENT];
    const u32 l = m_temp[T_LIGHT_TANGENT] = TempAlloc();
    Op(OP_MOV, l, Const(SHADER_CONST_LIGHT_DIR_DIR0));
    const u32 t = TempAlloc();
    // Here l first holds the copied constant and then receives the result. That works because
    // ToObject has finished reading l before the dot products overwrite it.
    ToObject(-Src(l), t);
    Op(OP_DP3, Dst(l, X), Tangent(), t);
    Op(OP_DP3, Dst(l, Y), Binormal(), t);
    Op(OP_DP3, Dst(l, Z), Normal(), t);
    TempFree(t);
    Normalise(l);
    return l;
}

u32 CShaderGen::LightDirWorld() {
    u32& l = m_temp[T_LIGHT_WORLD];
    if (l != NONE)
        return l;
    l = TempAlloc();
    Op(OP_MOV, l, Const(SHADER_CONST_LIGHT_DIR_DIR0));
    Op(OP_MOV, l, -Src(l));
    return l;
}

u32 CShaderGen::NormalDotEye() {
    if (m_temp[T_NORMAL_DOT_EYE] != NONE)
        return m_temp[T_NORMAL_DOT_EYE];
    const u32 n = NormalWorld();
    const u32 e = EyeDirWorld();
    const u32 d = m_temp[T_NORMAL_DOT_EYE] = TempAlloc();
    Op(OP_DP3, Dst(d, X), e, n);
    return d;
}

void CShaderGen::Declare() {
    Dcl(D3DDECLUSAGE_POSITION, 0, V_POSITION);
    if (m_skinned)
        Dcl(D3DDECLUSAGE_BLENDINDICES, 0, V_BLEND);
    if (m_format & (FVF_NORMAL | FVF_TANGENT_FRAME))
        Dcl(D3DDECLUSAGE_NORMAL, 0, V_NORMAL);
    if (m_format & (FVF_TANGENT | FVF_TANGENT_FRAME))
        Dcl(D3DDECLUSAGE_TANGENT, 0, V_TANGENT);
    if (m_format & (FVF_BINORMAL | FVF_TANGENT_FRAME))
        Dcl(D3DDECLUSAGE_BINORMAL, 0, V_BINORMAL);
    if (m_format & FVF_DIFFUSE)
        Dcl(D3DDECLUSAGE_COLOR, 0, V_COLOR);
    // The count of texture-coordinate sets sits in bits 8 to 11 of the format. TexCoords reads the
    // same field to tell which sets exist.
    const u32 sets = (m_format >> 8) & 0xF;
    for (u32 i = 0; i < sets; ++i)
        Dcl(D3DDECLUSAGE_TEXCOORD, i, V_TEXCOORD0 + i);
}

// The palette index: the blend value holds bone k as k / 255, and three rows per bone. 765.01
// (not 3 * 256) keeps 3k + 0.00004k within rounding of 3k up to the largest palette, whether the
// address load rounds to nearest or floors.
void CShaderGen::SkinIndex() {
    const u32 t = TempAlloc();
    Op(OP_MUL, Dst(t, X), Src(V_BLEND, SW_Z), Literal(765.01f));
    // Every relative read depends on this load, so it must come before the first use of ObjectRow.
    // Nothing else writes a0. For bone 4 the product is about 12.0002, which loads as 12.
    Op(OP_MOV, Dst(REG_ADDR, X), Src(t, SW_X));
    TempFree(t);
}

void CShaderGen::TangentFrame() {
    if (!(m_format & FVF_TANGENT_FRAME))
        return;
    const u32 in[3] = {V_TANGENT, V_BINORMAL, V_NORMAL};
    const Temp slot[3] = {T_TANGENT, T_BINORMAL, T_NORMAL};
    for (u32 i = 0; i < 3; ++i) {
        // Unpacks a component from 0..1 to -1..1: 0 gives -1, 0.5 gives 0 and 1 gives 1. Filling
        // the slot switches Tangent, Binormal and Normal over to the unpacked register.
        const u32 t = m_temp[slot[i]] = TempAlloc();
        // Literals take their components in order of first use: 2.0 before -1.0.
        const Src two = Literal(2.0f);
        const Src minusOne = Literal(-1.0f);
        // Two literals in one instruction must share a constant register. They do, because at most
        // the bone index scale comes before them, so they fall within the first four components.
        Op(OP_MAD, t, in[i], two, minusOne);
    }
}

void CShaderGen::Position(bool keep) {
    // Output registers cannot be read back. When a generator needs the projected depth, the
    // position is computed in a temporary and then copied to the output.
    const u32 o = keep ? TempAlloc() : O_POS;
    if (m_skinned) {
        const u32 world = PosWorld();
        Op(OP_M4X4, o, world, Const(SHADER_CONST_VIEW_PROJ));
    } else {
        Op(OP_M4X4, o, V_POSITION, Const(SHADER_CONST_WORLD_VIEW_PROJ));
    }
    if (keep) {
        Op(OP_MOV, O_POS, o);
        m_temp[T_OPOS] = o;
    }
}

void CShaderGen::Lighting() {
    const u32 lit = Lit();
    if (!(lit & 3))
        return;
    // Must come before DirLights and PointLights, which look at this slot to choose between
    // clamping and scaling.
    if (lit & 4)
        NormalDotEye();
    const u32 oD0 = REG_ATTROUT | 0, oD1 = REG_ATTROUT | 1;
    // A vertex colour replaces the computed lighting altogether: it is copied to the outputs asked
    // for, and no light constants are bound.
    if (m_format & FVF_DIFFUSE) {
        if (lit & 1)
            Op(OP_MOV, oD0, V_COLOR);
        if (lit & 2)
            Op(OP_MOV, oD1, V_COLOR);
        return;
    }
    if (!(m_format & (FVF_NORMAL | FVF_TANGENT_FRAME))) {
        if (lit & 1)
            Op(OP_MOV, oD0, Literal(1.0f));
        if (lit & 2)
            Op(OP_MOV, oD1, Literal(1.0f));
        return;
    }
    if (lit & 1)
        m_temp[T_ACCUM] = TempAlloc();
    if (lit & 2)
        m_temp[T_ACCUM_DUAL] = TempAlloc();
    // With both outputs wanted, the ambient light goes to the second accumulator alone, so the
    // first holds nothing but directional light 0. With one output, the ambient light starts that
    // one.
    if ((lit & 3) == 3) {
        Op(OP_MOV, m_temp[T_ACCUM], Literal(0.0f));
        Op(OP_MOV, m_temp[T_ACCUM_DUAL], Const(SHADER_CONST_LIGHT_AMBIENT));
    } else {
        Op(OP_MOV, (lit & 1) ? m_temp[T_ACCUM] : m_temp[T_ACCUM_DUAL], Const(SHADER_CONST_LIGHT_AMBIENT));
    }
    const u32 dir = m_options & 7, point = (m_options >> 3) & 7;
    DirLights(dir);
    PointLights(point);
    if (lit & 2)
        DualLightOut(dir + point);
    else
        LightOut();
    if (m_temp[T_ACCUM] != NONE)
        TempFree(m_temp[T_ACCUM]);
    if (m_temp[T_ACCUM_DUAL] != NONE)
        TempFree(m_temp[T_ACCUM_DUAL]);
    m_temp[T_ACCUM] = m_temp[T_ACCUM_DUAL] = NONE;
}

void CShaderGen::DirLights(u32 count) {
    const u32 lit = Lit();
    ASSERTMSG(!(lit & 1) || m_temp[T_ACCUM] != NONE, "m_temp.lightAccum != (unsigned)-1");
    ASSERTMSG(!(lit & 2) || m_temp[T_ACCUM_DUAL] != NONE, "m_temp.lightAccumDual != (unsigned)-1");
    const u32 n = NormalWorld();
    const u32 t = TempAlloc();
    const u32 nde = m_temp[T_NORMAL_DOT_EYE];
    // Light 0 belongs to the first output, so it is skipped when only the second is wanted. With
    // both wanted, light 0 goes to the first accumulator and the others to the second.
    for (u32 i = (lit & 1) ? 0 : 1; i < count; ++i) {
        Op(OP_DP3, Dst(t, X), n, -Src(Const(SHADER_CONST_LIGHT_DIR_DIR0 + i)));
        if (m_options & SHADER_OPT_WRAP) {
            // Wrapped lighting squares 0.5 * (n.l) + 0.5. A light at right angles to the normal
            // gives 0.25 instead of 0, and the value reaches 0 only for a light directly behind.
            Op(OP_MAD, Dst(t, X), Src(t, SW_X), Literal(0.5f), Literal(0.5f));
            Op(OP_MUL, Dst(t, X), Src(t, SW_X), Src(t, SW_X));
        }
        if (nde == NONE)
            Op(OP_MAX, Dst(t, X), Src(t, SW_X), Literal(0.0f));
        else
            Op(OP_MUL, Dst(t, X), Src(t, SW_X), Src(nde, SW_X));
        const u32 a = ((lit & 2) && i > 0) ? m_temp[T_ACCUM_DUAL] : m_temp[T_ACCUM];
        Op(OP_MAD, a, Src(t, SW_X), Const(SHADER_CONST_LIGHT_DIR_DIFFUSE0 + i), a);
    }
    TempFree(t);
}

void CShaderGen::PointLights(u32 count) {
    const u32 a = (Lit() & 2) ? m_temp[T_ACCUM_DUAL] : m_temp[T_ACCUM];
    ASSERTMSG(a != NONE, "outReg != (unsigned)-1");
    // These two calls emit their code even when count is 0.
    const u32 pos = PosWorld();
    const u32 n = NormalWorld();
    const u32 l = TempAlloc(), t = TempAlloc(), s = TempAlloc();
    const u32 nde = m_temp[T_NORMAL_DOT_EYE];
    for (u32 i = 0; i < count; ++i) {
        const u32 p = Const(SHADER_CONST_LIGHT_PT_POS0 + i);
        Op(OP_ADD, l, p, -Src(pos));
        // After the next step l.w holds 1 / distance, which serves both to normalise l and as the
        // falloff. It is inverted further down to get the distance for the range test.
        Op(OP_DP3, Dst(l, W), l, l);
        Op(OP_RSQ, Dst(l, W), Src(l, SW_W));
        Op(OP_MUL, Dst(l, XYZ), l, Src(l, SW_W));
        Op(OP_DP3, t, n, l);
        if (nde == NONE)
            Op(OP_MAX, t, t, Literal(0.0f));
        else
            Op(OP_MUL, t, t, Src(nde, SW_X));
        Op(OP_MUL, t, t, Src(l, SW_W));
        Op(OP_RCP, Dst(l, W), Src(l, SW_W));
        Op(OP_MUL, t, t, Src(p, SW_W));
        const u32 c = Const(SHADER_CONST_LIGHT_PT_DIFFUSE0 + i);
        // Gives 1 while the distance is below the w of the light's colour and 0 from there on, a
        // hard cut-off. With n.l = 0.5, distance 4, position w 8 and colour w 10, the factor is
        // 0.5 * 0.25 * 8 * 1 = 1.
        Op(OP_SLT, Dst(s, X), Src(l, SW_W), Src(c, SW_W));
        Op(OP_MUL, t, t, Src(s, SW_X));
        Op(OP_MAD, a, t, c, a);
    }
    TempFree(s);
    TempFree(t);
    TempFree(l);
}

void CShaderGen::LightOut() {
    const u32 oD0 = REG_ATTROUT | 0;
    if (m_options & SHADER_OPT_HALVE)
        Op(OP_MUL, Dst(oD0, XYZ), m_temp[T_ACCUM], Literal(0.5f));
    else
        Op(OP_MOV, Dst(oD0, XYZ), m_temp[T_ACCUM]);
    Op(OP_MOV, Dst(oD0, W), Literal(1.0f));
}

void CShaderGen::DualLightOut(u32 lights) {
    const u32 oD0 = REG_ATTROUT | 0, oD1 = REG_ATTROUT | 1;
    const bool halve = (m_options & SHADER_OPT_HALVE) != 0;
    const u32 accum = m_temp[T_ACCUM], dual = m_temp[T_ACCUM_DUAL];
    if (Lit() & 1) {
        if (lights == 1) {
            if (halve)
                Op(OP_MUL, oD0, accum, Literal(0.5f));
            else
                Op(OP_MOV, oD0, accum);
        } else {
            // Colour outputs are clamped to 0..1, so a negative second accumulator would be lost
            // in oD1. Its negative part is added to the first output instead. With accum 0.8 and
            // dual -0.3, oD0 gets 0.5, or 0.25 when halved.
            const u32 d = TempAlloc();
            Op(OP_MIN, d, dual, Literal(0.0f));
            if (halve) {
                Op(OP_ADD, d, accum, d);
                Op(OP_MUL, oD0, d, Literal(0.5f));
            } else {
                Op(OP_ADD, oD0, accum, d);
            }
            TempFree(d);
        }
    }
    if (halve)
        Op(OP_MUL, Dst(oD1, XYZ), dual, Literal(0.5f));
    else
        Op(OP_MOV, Dst(oD1, XYZ), dual);
    Op(OP_MOV, Dst(oD1, W), Literal(1.0f));
}

void CShaderGen::Haze() {
    const u32 mode = (m_options & SHADER_OPT_HAZE_MASK) >> SHADER_OPT_HAZE_SHIFT;
    switch (mode) {
        case SHADER_HAZE_DISTANCE: {
            const u32 d = ViewDepth();
            const u32 params = Const(SHADER_CONST_HAZE_PARAMS);
            // Falls linearly with depth: params.w - z * params.z. With params.z = 0.01 and
            // params.w = 1.5 the factor is 1 at depth 50, 0.5 at 100 and 0 at 150.
            Op(OP_MAD, O_FOG, -Src(d, SW_Z), Src(params, SW_Z), Src(params, SW_W));
            FreeViewDepth(d);
            break;
        }
        case SHADER_HAZE_HEIGHT: {
            // Asked for before ViewDepth so that the depth can be taken from the world position.
            const u32 pos = PosWorld();
            const u32 t = TempAlloc();
            const u32 d = ViewDepth();
            const u32 params = Const(SHADER_CONST_HAZE_PARAMS);
            Op(OP_MAD, Dst(t, X), -Src(d, SW_Z), Src(params, SW_Z), Src(params, SW_W));
            const u32 height = Const(SHADER_CONST_HAZE_HEIGHT);
            Op(OP_MAD, Dst(t, Y), -Src(pos, SW_Z), Src(height, SW_Z), Src(height, SW_W));
            // The next instruction already reads the height constant and cannot read a literal
            // from a second constant register, so the 1 is passed through t.w.
            Op(OP_MOV, Dst(t, W), Literal(1.0f));
            Op(OP_MAD, Dst(t, Z), -Src(d, SW_Z), Src(height, SW_Y), Src(t, SW_W));
            Op(OP_MIN, Dst(t, X), Src(t, SW_X), Src(t, SW_Y));
            // The result is the smaller of the distance and height factors, but not less than 1 -
            // z * height.y. With factors 0.5 and 0.2, depth 100 and height.y 0.005, that floor is
            // 0.5 and wins over 0.2.
            Op(OP_MAX, O_FOG, Src(t, SW_X), Src(t, SW_Z));
            TempFree(t);
            FreeViewDepth(d);
            break;
        }
        case SHADER_HAZE_NONE: break;
        default: ASSERT_SWITCH(hazeMode);
    }
}

void CShaderGen::TexCoords(u32 count, const u32* texGen) {
    const u32 sets = (m_format >> 8) & 0xF;
    // The next free texture-coordinate output and the next free colour output. They are counted
    // apart because a generator sent to a colour takes no texture-coordinate register.
    u32 n = 0, k = 0;
    for (u32 i = 0; i < count; ++i) {
        const u32 w = texGen[i];
        if (w == TEXGEN_NONE) {
            Op(OP_MOV, Dst(REG_TEXOUT | i, XY), Literal(0.0f));
            ++n;
            continue;
        }
        // The code uses 0 for object space, 1 for tangent, 2 for view and 3 for world.
        const u32 space = (w >> 4) & 0xF;
        Src source(0);
        // Tells whether the third component is passed on. The steps below may change it, and the
        // final write mask follows from it.
        bool three = (w & TEXGEN_THREE) != 0;
        // True while source is a scratch register owned by this iteration. Vertex inputs and
        // shared derived values must not be freed.
        bool transient = false;
        if (w & TEXGEN_VECTOR) {
            const u32 kind = w & 0xF;
            u32 reg = NONE;
            switch (kind) {
                case TEXGEN_KIND_EYE:
                    reg = space == 1 ? EyeDirTangent() : space == 2 ? EyeDirView() : space == 3 ? EyeDirWorld() : NONE;
                    three = three || space == 1;
                    break;
                case TEXGEN_KIND_HALF_ANGLE:
                    reg = space == 1   ? HalfAngleTangent()
                          : space == 2 ? HalfAngleView()
                          : space == 3 ? HalfAngleWorld()
                                       : NONE;
                    three = true;
                    break;
                case TEXGEN_KIND_LIGHT:
                    reg = space == 0 ? LightDirObject() : space == 1 ? LightDirTangent() : space == 3 ? LightDirWorld()
                                                                                                    : NONE;
                    three = true;
                    break;
                case TEXGEN_KIND_NORMAL:
                    reg = space == 0   ? Normal()
                          : space == 1 ? NormalTangent()
                          : space == 2 ? NormalView()
                          : space == 3 ? NormalWorld()
                                       : NONE;
                    break;
                case TEXGEN_KIND_POSITION:
                    reg = space <= 1 ? V_POSITION : space == 2 ? PosView() : space == 3 ? PosWorld() : NONE;
                    break;
                case TEXGEN_KIND_DEPTH:
                    // Program has Position keep the projected position when a generator of this
                    // kind is present. The result is z / w in x; y is used for 1 / w.
                    if (m_temp[T_OPOS] != NONE) {
                        reg = TempAlloc();
                        Op(OP_RCP, Dst(reg, Y), Src(m_temp[T_OPOS], SW_W));
                        Op(OP_MUL, Dst(reg, X), Src(m_temp[T_OPOS], SW_Z), Src(reg, SW_Y));
                        transient = true;
                    }
                    break;
                default: break;
            }
            if (reg == NONE) {
                LogMsg(2, "Unhandled vector / space combination %u, %u.", kind, space);
                // An unsupported pair does not fail the program: it is logged and the generator
                // goes on with zeros.
                source = Literal(0.0f);
            } else {
                source = Src(reg);
            }
        } else {
            const u32 set = w & TEXGEN_SET_MASK;
            // A set the vertex format lacks yields zeros but still takes its output register, so
            // later generators keep their places.
            if (set >= sets) {
                if (w & TEXGEN_TO_COLOR)
                    Op(OP_MOV, REG_ATTROUT | k++, Literal(0.0f));
                else
                    Op(OP_MOV, Dst(REG_TEXOUT | n++, XY), Literal(0.0f));
                continue;
            }
            source = Src(V_TEXCOORD0 + set);
        }
        // Frees whatever source names at the time of the call. Each step below therefore emits its
        // code first, then releases, and only then replaces source.
        auto release = [&] {
            if (transient)
                TempFree(source.reg);
        };
        if ((w & TEXGEN_REFLECT) && space <= 3) {
            // Asking for a normal emits code, so apart from Normal(), which emits none, only the
            // one for the wanted space is requested.
            const u32 normals[4] = {Normal(), space == 1 ? NormalTangent() : NONE, space == 2 ? NormalView() : NONE,
                                    space == 3 ? NormalWorld() : NONE};
            const u32 r = TempAlloc();
            Reflect(r, -source, normals[space]);
            release();
            source = Src(r);
            transient = true;
        }
        if (w & TEXGEN_SPHERE) {
            const u32 s = TempAlloc();
            // Maps x and y from -1..1 to 0..1 and flips y, so (1, 1) becomes (1, 0).
            Op(OP_MAD, Dst(s, X), source.Swz(SW_X), Literal(0.5f), Literal(0.5f));
            Op(OP_MAD, Dst(s, Y), -source.Swz(SW_Y), Literal(0.5f), Literal(0.5f));
            release();
            source = Src(s);
            transient = true;
            three = false;
        }
        if (w & (TEXGEN_MATRIX_2D | TEXGEN_MATRIX_3D)) {
            const u32 u = TempAlloc(), o = TempAlloc();
            if (w & TEXGEN_MATRIX_2D) {
                // The two coordinates are extended to (x, y, 1, 1), so an offset works from either
                // the third or the fourth matrix column. If both matrix bits are set, this 2D form
                // wins.
                Op(OP_MOV, Dst(u, XY), source);
                Op(OP_MOV, Dst(u, ZW), Literal(1.0f));
                three = false;
            } else {
                Op(OP_MOV, Dst(u, XYZ), source);
                Op(OP_MOV, Dst(u, W), Literal(1.0f));
            }
            // The matrix is chosen by the generator's index i, not by the output register n, and
            // the two can differ.
            const u32 m = Const(SHADER_CONST_TEX_TRANS0 + i);
            Op(OP_DP4, Dst(o, X), u, m);
            Op(OP_DP4, Dst(o, Y), u, m + 1);
            if (three || (w & TEXGEN_PROJECTED))
                Op(OP_DP4, Dst(o, ZW), u, m + 2);
            release();
            TempFree(u);
            source = Src(o);
            transient = true;
        }
        if (w & TEXGEN_TO_COLOR) {
            // Colour outputs hold 0..1, so the vector is packed from -1..1: -1 becomes 0 and 1
            // becomes 1.
            Op(OP_MAD, REG_ATTROUT | k++, source.Swz((w & TEXGEN_COLOR_WYZX) ? SW_WYZX : SW_XYZW), Literal(0.5f),
               Literal(0.5f));
        } else {
            const u32 mask = (w & TEXGEN_PROJECTED) ? XYZW : three ? XYZ : XY;
            Op(OP_MOV, Dst(REG_TEXOUT | n++, mask), source);
        }
        release();
    }
}

void CShaderGen::Finish() {
    // Pads to whole registers of four floats, as a def always sets all four components.
    while (m_literals.size() % 4)
        m_literals.push_back(0.0f);
    const u32 defs = (u32)m_literals.size() / 4;
    const u32 base = m_constRegIndex;
    // Without skinning the palette is not read, so literals may run past its start.
    if (m_skinned && base + defs > SHADER_MAX_VS_CONST) {
        // The literals would overwrite the first bones.
        m_failed = true;
        return;
    }
    static constexpr u32 REPLICATE[4] = {0x000000, 0x550000, 0xAA0000, 0xFF0000};
    for (u32& t : m_tokens) {
        // Picks out source tokens of constant type numbered 512 or higher, which are the
        // placeholders made by Literal. Opcodes have bit 31 clear, and the version, declaration
        // and destination tokens have other type bits.
        if (!(t & 0x80000000u) || ((t >> 28) & 7) != 2 || (t & 0x1800) || (t & 0x7FF) < CONST_FLOAT_OFFSET)
            continue;
        const u32 index = (t & 0x7FF) - CONST_FLOAT_OFFSET;
        // Literal i becomes component i % 4 of register base + i / 4, replicated to all four. With
        // base 10, literal 6 is read as c11.z.
        t = 0xA0000000u | (base + index / 4) | REPLICATE[index % 4];
    }
    std::vector<u32> def;
    def.reserve(6 * defs);
    for (u32 k = 0; k < defs; ++k) {
        def.push_back(OP_DEF);
        def.push_back(0xA00F0000u | (base + k));
        for (u32 c = 0; c < 4; ++c) {
            u32 bits;
            std::memcpy(&bits, &m_literals[4 * k + c], 4);
            def.push_back(bits);
        }
    }
    // The definitions go right after the version token. They are inserted after the scan because
    // their raw float bits could otherwise be taken for placeholders.
    m_tokens.insert(m_tokens.begin() + 1, def.begin(), def.end());
    m_constRegIndex += defs;
}

bool CShaderGen::Program(u32 texGenCount, const u32* texGen) {
    m_tokens.clear();
    m_tokens.reserve(512);
    m_tokens.push_back(0xFFFE0101u);
    Declare();
    if (m_skinned)
        SkinIndex();
    TangentFrame();
    // Has to be known before Position runs, since that is where the projected position is either
    // kept or written straight to the output.
    bool keep = false;
    for (u32 i = 0; i < texGenCount; ++i)
        keep = keep || (texGen[i] != TEXGEN_NONE && (texGen[i] & TEXGEN_VECTOR) &&
                        (texGen[i] & 0xF) == TEXGEN_KIND_DEPTH);
    Position(keep);
    Lighting();
    if (texGenCount)
        TexCoords(texGenCount, texGen);
    // Runs after TexCoords so that ViewDepth can reuse a view-space position made there.
    Haze();
    m_tokens.push_back(OP_END);
    if (!m_failed)
        Finish();
    // Finish can fail too, so the flag is read again here. On false the tokens may still contain
    // placeholders and must not be used.
    return !m_failed;
}

}  // namespace

bool ShaderTexGenIsKnown(u32 word) {
    if (word == TEXGEN_NONE || !(word & TEXGEN_VECTOR))
        return true;
    // Kind and space are checked separately against their ranges, not as a pair. Words that name a
    // plain coordinate set always pass.
    const u32 kind = word & 0xF, space = (word >> 4) & 0xF;
    return kind >= TEXGEN_KIND_EYE && kind <= TEXGEN_KIND_DEPTH && space <= 3;
}

bool Dx9ShaderGenerate(std::vector<u32>* tokens, std::vector<u32>* bindings, u32 options, u32 vertexFormat,
                       u32 texGenCount, const u32* texGen, u32 maxBones) {
    ASSERT(texGenCount < 8);
    // Program clears the tokens itself, but bindings are appended as constants are first used, so
    // the list must start out empty.
    bindings->clear();
    CShaderGen gen(tokens, bindings, options, vertexFormat, maxBones);
    return gen.Program(texGenCount, texGen);
}
