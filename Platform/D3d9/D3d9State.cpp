// Render, sampler and texture stage states, texture bindings, vertex formats and declarations.
#include <algorithm>
#include <cstring>

#include "Platform/D3d9/D3d9Internal.h"

namespace D3d9Impl {

// ---------------------------------------------------------------------------------------------
// States
// ---------------------------------------------------------------------------------------------
static GLenum GlCmp(DWORD f) {
    // Both APIs list the eight comparisons in the same order, Direct3D from 1 and GL from
    // GL_NEVER: D3DCMP_LESSEQUAL is 4 and gives GL_NEVER + 3, GL_LEQUAL. Values outside 1 to 8
    // always pass.
    return f >= 1 && f <= 8 ? GL_NEVER + (f - 1) : GL_ALWAYS;
}

// The two BOTH factors set source and destination together, so they have no case here and come out
// as GL_ONE; ApplyRenderState replaces that result.
static GLenum GlBlend(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO:
            return GL_ZERO;
        case D3DBLEND_ONE:
            return GL_ONE;
        case D3DBLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT:
            return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR:
            return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

// Indexed by the D3DSTENCILOP value, which starts at 1; entry 0 only fills the gap. Direct3D's
// saturating steps (4, 5) are GL_INCR and GL_DECR, its wrapping ones (7, 8) the _WRAP forms.
static GLenum GlStencilOp(DWORD op) {
    static const GLenum ops[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                 GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op < 9 ? ops[op] : GL_KEEP;
}

// Sends one stored state to GL. It reads m_rs instead of taking a value, because several GL calls
// need a whole group of states at once, so m_rs has to be up to date before the call. States
// without a case here have no direct GL call.
void Device::ApplyRenderState(u32 s) {
    const DWORD v = m_rs[s];
    auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    switch (s) {
        case D3DRS_ZENABLE:
            enable(GL_DEPTH_TEST, v != D3DZB_FALSE);
            break;
        case D3DRS_FILLMODE:
            glPolygonMode(GL_FRONT_AND_BACK, v == D3DFILL_POINT       ? GL_POINT
                                             : v == D3DFILL_WIREFRAME ? GL_LINE
                                                                      : GL_FILL);
            break;
        case D3DRS_ZWRITEENABLE:
            glDepthMask(v ? GL_TRUE : GL_FALSE);
            break;
        case D3DRS_SHADEMODE:
            // Flat shading applies to the colour varyings; the first vertex provides the colour.
            glShadeModel(v == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
            break;
        case D3DRS_ZFUNC:
            glDepthFunc(GlCmp(v));
            break;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND: {
            GLenum src = GlBlend(m_rs[D3DRS_SRCBLEND]), dst = GlBlend(m_rs[D3DRS_DESTBLEND]);
            // A BOTH factor in the source state decides both sides and overrides whatever the
            // destination state holds.
            if (m_rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
                src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
            else if (m_rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
                src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
            glBlendFunc(src, dst);
            break;
        }
        case D3DRS_ALPHABLENDENABLE:
            enable(GL_BLEND, v != 0);
            break;
        case D3DRS_BLENDOP: {
            static const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                         GL_MIN,      GL_MAX};
            // The operations start at 1, so entry 0 is filler, and values past the table fall back
            // to add.
            glBlendEquation(v < 6 ? ops[v] : GL_FUNC_ADD);
            break;
        }
        case D3DRS_BLENDFACTOR:
            // The colour is packed as ARGB with alpha in the top byte: 0x80FF0000 gives red 1.0,
            // green and blue 0, and alpha 128 / 255, about 0.5.
            glBlendColor(float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f,
                         float(v & 255) / 255.0f, float(v >> 24) / 255.0f);
            break;
        case D3DRS_CULLMODE:
            // Render targets keep Direct3D's row order, which mirrors y: Direct3D's clockwise
            // front faces are GL's counter-clockwise ones.
            enable(GL_CULL_FACE, v == D3DCULL_CW || v == D3DCULL_CCW);
            // With D3DCULL_NONE this still sets GL_BACK, which has no effect while culling is
            // disabled.
            glCullFace(v == D3DCULL_CW ? GL_FRONT : GL_BACK);
            break;
        case D3DRS_DITHERENABLE:
            enable(GL_DITHER, v != 0);
            break;
        case D3DRS_MULTISAMPLEANTIALIAS:
            enable(GL_MULTISAMPLE, v != 0);
            break;
        case D3DRS_STENCILENABLE:
            enable(GL_STENCIL_TEST, v != 0);
            break;
        case D3DRS_STENCILFAIL:
        case D3DRS_STENCILZFAIL:
        case D3DRS_STENCILPASS:
            // GL takes the three operations in one call, in the order stencil fail, depth fail,
            // pass, so a change to any one sends all three again.
            glStencilOp(GlStencilOp(m_rs[D3DRS_STENCILFAIL]), GlStencilOp(m_rs[D3DRS_STENCILZFAIL]),
                        GlStencilOp(m_rs[D3DRS_STENCILPASS]));
            break;
        case D3DRS_STENCILFUNC:
        case D3DRS_STENCILREF:
        case D3DRS_STENCILMASK:
            glStencilFunc(GlCmp(m_rs[D3DRS_STENCILFUNC]), GLint(m_rs[D3DRS_STENCILREF] & 0xFF),
                          m_rs[D3DRS_STENCILMASK]);
            break;
        case D3DRS_STENCILWRITEMASK:
            glStencilMask(v);
            break;
        case D3DRS_COLORWRITEENABLE:
            // Bits 0 to 3 enable red, green, blue and alpha: a value of 7 writes colour and leaves
            // alpha alone.
            glColorMask(v & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1);
            break;
        case D3DRS_DEPTHBIAS:
        case D3DRS_SLOPESCALEDEPTHBIAS: {
            const float bias = AsFloat(m_rs[D3DRS_DEPTHBIAS]),
                        slope = AsFloat(m_rs[D3DRS_SLOPESCALEDEPTHBIAS]);
            // Direct3D gives the bias as a fraction of the depth range, GL in steps of the depth
            // buffer, so it is scaled by 2^16 - 1 or 2^24 - 1: a bias of 0.0001 on 24 bits is
            // about 1678 units. The factor comes from m_ds at the time of the call, so after a
            // change of depth format this state needs applying again.
            const float units = (m_ds && m_ds->m_format == D3DFMT_D16) ? 65535.0f : 16777215.0f;
            enable(GL_POLYGON_OFFSET_FILL, bias != 0.0f || slope != 0.0f);
            enable(GL_POLYGON_OFFSET_LINE, bias != 0.0f || slope != 0.0f);
            glPolygonOffset(slope, bias * units);
            break;
        }
        default:
            break;
    }
}

// Stores the value first, then marks what depends on it, then updates GL. The value is kept in
// m_rs even when Gl() answers false.
HRESULT Device::DoSetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3D9_RENDER_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    // An unchanged value returns early, leaving the serials and GL alone, so redundant calls cause
    // no rebuilding.
    if (m_rs[state] == value)
        return D3D_OK;
    m_rs[state] = value;
    switch (state) {
        case D3DRS_ALPHATESTENABLE:
        case D3DRS_ALPHAFUNC:
        case D3DRS_FOGENABLE:
        case D3DRS_FOGTABLEMODE:
        case D3DRS_SPECULARENABLE:
            // These states count as a change of pipeline state and make UpdatePixelKey build its
            // key again.
            m_stateSerial++;
            m_pixelKeyDirty = true;
            break;
        case D3DRS_ALPHAREF:
        case D3DRS_FOGCOLOR:
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND:
        case D3DRS_FOGDENSITY:
        case D3DRS_TEXTUREFACTOR:
            // These are plain numbers, so only the uniform serial moves and the pixel key stays
            // valid.
            m_uniformSerial++;
            break;
        default:
            break;
    }
    if (Gl())
        ApplyRenderState(state);
    return D3D_OK;
}

HRESULT Device::DoGetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (state >= D3D9_RENDER_STATE_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = m_rs[state];
    return D3D_OK;
}

// Writes every parameter of sampler object `i` from m_ss, whichever one changed, since several GL
// values combine two or more Direct3D states.
void Device::ApplySampler(u32 i) {
    const DWORD* v = m_ss[i];
    const GLuint s = m_samplers[i];
    auto wrap = [](DWORD a) -> GLint {
        switch (a) {
            case D3DTADDRESS_MIRROR:
                return GL_MIRRORED_REPEAT;
            case D3DTADDRESS_CLAMP:
                return GL_CLAMP_TO_EDGE;
            case D3DTADDRESS_BORDER:
                return GL_CLAMP_TO_BORDER;
            case D3DTADDRESS_MIRRORONCE:
                return GL_MIRROR_CLAMP_TO_EDGE;
            default:
                return GL_REPEAT;
        }
    };
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, wrap(v[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, wrap(v[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, wrap(v[D3DSAMP_ADDRESSW]));
    const DWORD b = v[D3DSAMP_BORDERCOLOR];
    const float border[4] = {float((b >> 16) & 255) / 255.0f, float((b >> 8) & 255) / 255.0f,
                             float(b & 255) / 255.0f, float(b >> 24) / 255.0f};
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    // The filters are ordered none, point, linear, anisotropic, so this test counts anisotropic as
    // linear; the anisotropy itself is set further down.
    const bool magLinear = v[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    const bool minLinear = v[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    GLint minf;
    switch (v[D3DSAMP_MIPFILTER]) {
        // GL packs the minification and mip filters into one value. Without a mip filter it has to
        // be a form without MIPMAP, so that only the base level is sampled.
        case D3DTEXF_NONE:
            minf = minLinear ? GL_LINEAR : GL_NEAREST;
            break;
        case D3DTEXF_POINT:
            minf = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            break;
        default:
            minf = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            break;
    }
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, minf);
    const bool aniso =
        v[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || v[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
    // The clamp lifts a requested 0 to 1 and caps large values at the device limit. 1.0 switches
    // anisotropy off when neither filter asks for it.
    const float maxAniso =
        aniso ? float(std::clamp<DWORD>(v[D3DSAMP_MAXANISOTROPY], 1, m_caps.MaxAnisotropy)) : 1.0f;
    glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAniso);
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, AsFloat(v[D3DSAMP_MIPMAPLODBIAS]));
    // The decode parameter belongs to a GL extension, so it is set only when m_srgbDecode is on.
    if (m_srgbDecode)
        glSamplerParameteri(s, GL_TEXTURE_SRGB_DECODE_EXT,
                            v[D3DSAMP_SRGBTEXTURE] ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
    const u32 texLod = m_samplerLod[i];
    // D3DSAMP_MAXMIPLEVEL names the most detailed level allowed, which in GL is the smallest LOD.
    // m_samplerLod sets a second floor and the higher one wins: 1 and 3 give 3.
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, float(std::max<DWORD>(v[D3DSAMP_MAXMIPLEVEL], texLod)));
}

HRESULT Device::DoSetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= D3D9_MAX_SAMPLERS || type >= D3D9_SAMPLER_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    if (m_ss[sampler][type] == value)
        return D3D_OK;
    // Must be stored before ApplySampler runs, as that reads m_ss and not the argument.
    m_ss[sampler][type] = value;
    if (Gl())
        ApplySampler(sampler);
    return D3D_OK;
}

HRESULT Device::DoSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3D9_MAX_STAGES || type >= D3D9_TEXTURE_STAGE_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    if (m_tss[stage][type] == value)
        return D3D_OK;
    m_tss[stage][type] = value;
    // The four bump matrix entries have consecutive values and are only numbers, so they touch the
    // uniforms alone. Every other stage state marks the pixel key for rebuilding. No GL call is
    // made here.
    if (type >= D3DTSS_BUMPENVMAT00 && type <= D3DTSS_BUMPENVMAT11) {
        m_uniformSerial++;
    } else {
        m_pixelKeyDirty = true;
        m_stateSerial++;
    }
    return D3D_OK;
}

HRESULT Device::DoSetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= D3D9_MAX_SAMPLERS)
        return D3DERR_INVALIDCALL;
    TexObject* t = AsTex(texture);
    // A null texture is valid and clears the stage. A non-null one is refused if AsTex gives
    // nothing for it or if it lives in the system memory or scratch pool, which Direct3D does not
    // allow to be bound.
    if (texture && (!t || t->m_pool == D3DPOOL_SYSTEMMEM || t->m_pool == D3DPOOL_SCRATCH))
        return D3DERR_INVALIDCALL;
    // The kinds are 0 for none, 1 for 2D and 2 for cube, as in the texType of UpdatePixelKey. The
    // old kind has to be read before Bind replaces the entry. Swapping one 2D texture for another
    // leaves the key valid.
    const int oldType = m_tex[stage] ? (m_tex[stage]->m_cube ? 2 : 1) : 0;
    const int newType = t ? (t->m_cube ? 2 : 1) : 0;
    if (oldType != newType) {
        m_pixelKeyDirty = true;
        m_stateSerial++;
    }
    Bind(m_tex[stage], t);
    if (Gl()) {
        glActiveTexture(GL_TEXTURE0 + stage);
        // Both targets of the unit are set, one of them to 0, so that a texture of the other kind
        // does not stay bound from before. `stage` is left as the active unit.
        glBindTexture(GL_TEXTURE_2D, t && !t->m_cube ? t->m_gl : 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, t && t->m_cube ? t->m_gl : 0);
    }
    return D3D_OK;
}

// Turns an FVF code into the matching element list on stream 0. The order of the add calls is the
// fixed order of FVF fields in memory, and offsets are running sums, so moving a call would shift
// every later field. XYZ | NORMAL | TEX1 gives position at 0, normal at 12, a two-float coordinate
// at 24. No end marker is appended.
void Device::FvfElements(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* out) {
    out->clear();
    WORD off = 0;
    auto add = [&](u8 type, u8 usage, u8 index, WORD size) {
        out->push_back({0, off, type, 0, usage, index});
        off = WORD(off + size);
    };
    const DWORD pos = fvf & D3DFVF_POSITION_MASK;
    if (pos == D3DFVF_XYZRHW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0, 16);
    } else if (pos >= D3DFVF_XYZ && pos <= D3DFVF_XYZB5) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
        // The position codes go up in twos from XYZRHW, which is 4: XYZB3 is 10 and gives (10 - 4)
        // / 2 = 3 betas.
        const u32 betas = pos == D3DFVF_XYZ ? 0 : (pos - D3DFVF_XYZRHW) / 2;  // XYZB1 is 6, XYZB2 8, ...
        const bool lastIndex = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
        // With a LASTBETA flag the last beta holds four packed indices instead of a weight: XYZB4
        // then becomes three float weights (12 bytes) and one four-byte index element.
        u32 weights = lastIndex && betas ? betas - 1 : betas;
        if (weights)
            add(u8(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0, WORD(4 * weights));
        if (lastIndex && betas)
            add((fvf & D3DFVF_LASTBETA_D3DCOLOR) ? D3DDECLTYPE_D3DCOLOR : D3DDECLTYPE_UBYTE4,
                D3DDECLUSAGE_BLENDINDICES, 0, 4);
    }
    if (fvf & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    if (fvf & D3DFVF_PSIZE)
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0, 4);
    if (fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    // Specular shares the colour usage with diffuse and is told apart by usage index 1.
    if (fvf & D3DFVF_SPECULAR)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
    const u32 tex = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (u32 i = 0; i < tex && i < 8; i++) {
        // Each coordinate set has a two-bit size code from bit 16 up, and the codes do not follow
        // the sizes: 0 means two floats, 1 three, 2 four and 3 one. That way a plain TEX1 with no
        // size bits gets the usual two.
        static const u8 sizes[4] = {2, 3, 4, 1};
        const u8 n = sizes[(fvf >> (16 + 2 * i)) & 3];
        add(u8(D3DDECLTYPE_FLOAT1 + n - 1), D3DDECLUSAGE_TEXCOORD, u8(i), WORD(4 * n));
    }
}

HRESULT Device::DoSetFVF(DWORD fvf) {
    // Setting an FVF drops the bound declaration, so the FVF is left to describe the vertices.
    Bind(m_decl, static_cast<VertexDecl*>(nullptr));
    if (m_fvf != fvf)
        m_stateSerial++;
    m_fvf = fvf;
    return D3D_OK;
}

HRESULT Device::DoCreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** decl) {
    if (!elements || !decl)
        return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> e;
    // The list ends at an element with stream 0xFF, which is not stored. The loop reads up to that
    // marker, so the caller has to supply it.
    for (u32 i = 0; elements[i].Stream != 0xFF; i++) {
        const D3DVERTEXELEMENT9& el = elements[i];
        // At most 64 elements may come before the end marker; at index 64 the walk gives up, which
        // bounds it if the marker is missing. Any refusal returns before the object is created,
        // leaving `*decl` untouched.
        if (i >= 64 || el.Stream >= 16 || el.Type > D3DDECLTYPE_UBYTE4N || el.Usage > D3DDECLUSAGE_SAMPLE ||
            el.UsageIndex >= 16)
            return D3DERR_INVALIDCALL;
        e.push_back(el);
    }
    *decl = new VertexDecl(this, std::move(e));
    return D3D_OK;
}

HRESULT Device::DoSetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
    VertexDecl* d = decl ? static_cast<VertexDecl*>(decl) : nullptr;
    // Compared by pointer and before Bind, which replaces m_decl. A null declaration is accepted
    // and clears the current one.
    if (d != m_decl)
        m_stateSerial++;
    Bind(m_decl, d);
    return D3D_OK;
}

// The fixed-function pixel key from the texture stage states, built again only when a state it
// depends on changed.
void Device::UpdatePixelKey() {
    if (!m_pixelKeyDirty)
        return;
    m_pixelKeyDirty = false;
    // Starting from zeros matters: stages after the first disabled one are not visited and stay
    // zero, so leftover settings there do not make two otherwise equal keys differ.
    m_pixelKey = {};
    for (u32 i = 0; i < D3D9_MAX_STAGES; i++) {
        const DWORD* t = m_tss[i];
        D3d9Pipeline::StageKey& st = m_pixelKey.stages[i];
        st.colorOp = u8(t[D3DTSS_COLOROP]);
        st.colorArg[0] = u8(t[D3DTSS_COLORARG0]);
        st.colorArg[1] = u8(t[D3DTSS_COLORARG1]);
        st.colorArg[2] = u8(t[D3DTSS_COLORARG2]);
        st.alphaOp = u8(t[D3DTSS_ALPHAOP]);
        st.alphaArg[0] = u8(t[D3DTSS_ALPHAARG0]);
        st.alphaArg[1] = u8(t[D3DTSS_ALPHAARG1]);
        st.alphaArg[2] = u8(t[D3DTSS_ALPHAARG2]);
        // The low three bits are the coordinate set; the coordinate generation mode in the upper
        // half of the state is cut off here.
        st.texCoordIndex = u8(t[D3DTSS_TEXCOORDINDEX] & 7);
        if (t[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) {
            const u32 n = t[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF;
            // The low byte is the coordinate count, used when it is 2, 3 or 4, and otherwise taken
            // as 4: flags 0x103 give 3, 0x100 gives 4. Without the projected flag the field stays
            // 0.
            st.projectCount = u8(n >= 2 && n <= 4 ? n : 4);
        }
        st.texType = m_tex[i] ? (m_tex[i]->m_cube ? 2 : 1) : 0;
        st.resultTemp = t[D3DTSS_RESULTARG] == D3DTA_TEMP;
        // A disabled colour operation ends the cascade, so no later stage is read. The test comes
        // after the fields are filled, so the disabled stage itself is still part of the key.
        if (st.colorOp == D3DTOP_DISABLE)
            break;
    }
    // Reduced to 0 or 1, so that different non-zero values share one key.
    m_pixelKey.specular = u8(m_rs[D3DRS_SPECULARENABLE] != 0);
}

}  // namespace D3d9Impl
