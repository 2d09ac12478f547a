// Drawing: vertex fetch bounds, uniforms, vertex attributes and the draw calls.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "Platform/D3d9/D3d9Internal.h"

namespace D3d9Impl {

// What each D3DDECLTYPE occupies in a vertex and how GL fetches it.
struct DeclType {
    // Size of the element in the vertex. Draw adds it to the element's offset to find the last
    // byte a fetch touches.
    u8 bytes;
    // GL_BGRA is accepted by GL in place of a count, and for unsigned bytes only together with
    // normalisation, so the D3DCOLOR row needs GL_TRUE.
    GLint components;  // GL_BGRA: four, in D3DCOLOR's order
    GLenum type;
    // GL_TRUE maps a byte of 255 to 1.0 in the shader; GL_FALSE hands it over as 255.0. This is
    // all that separates UBYTE4N from UBYTE4.
    GLboolean normalized;
};
// Rows are indexed directly by the D3DDECLTYPE value, so their order must follow that enumeration:
// FLOAT1 is 0, D3DCOLOR is 4, UBYTE4N is 8.
constexpr DeclType DECL_TYPES[] = {
    {4, 1, GL_FLOAT, GL_FALSE},               // FLOAT1
    {8, 2, GL_FLOAT, GL_FALSE},               // FLOAT2
    {12, 3, GL_FLOAT, GL_FALSE},              // FLOAT3
    {16, 4, GL_FLOAT, GL_FALSE},              // FLOAT4
    {4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE},  // D3DCOLOR
    {4, 4, GL_UNSIGNED_BYTE, GL_FALSE},       // UBYTE4
    {4, 2, GL_SHORT, GL_FALSE},               // SHORT2
    {8, 4, GL_SHORT, GL_FALSE},               // SHORT4
    {4, 4, GL_UNSIGNED_BYTE, GL_TRUE},        // UBYTE4N
};
// UBYTE4N is 8, so nine rows are required. This catches a missing or extra row, but not two rows
// that have changed places.
static_assert(std::size(DECL_TYPES) == D3DDECLTYPE_UBYTE4N + 1u);

// Declarations are checked when made, so every element's type is in the table.
static const DeclType& DeclTypeOf(u8 type) {
    ASSERT(type < std::size(DECL_TYPES));
    return DECL_TYPES[type];
}

// Turns a primitive count into the number of vertices to fetch and the matching GL mode. Four
// triangles take 12 vertices as a list but 6 as a strip or fan. An unknown type gives 0 and leaves
// mode unwritten, so callers must test for 0 before they use mode. The arithmetic is 32-bit and
// can wrap for huge counts; Draw refuses such counts itself.
static u32 VertexCount(D3DPRIMITIVETYPE type, u32 prims, GLenum* mode) {
    switch (type) {
        case D3DPT_POINTLIST:
            *mode = GL_POINTS;
            return prims;
        case D3DPT_LINELIST:
            *mode = GL_LINES;
            return prims * 2;
        case D3DPT_LINESTRIP:
            *mode = GL_LINE_STRIP;
            return prims + 1;
        case D3DPT_TRIANGLELIST:
            *mode = GL_TRIANGLES;
            return prims * 3;
        case D3DPT_TRIANGLESTRIP:
            *mode = GL_TRIANGLE_STRIP;
            return prims + 2;
        case D3DPT_TRIANGLEFAN:
            *mode = GL_TRIANGLE_FAN;
            return prims + 2;
        default:
            return 0;
    }
}

// Common path of the three draw calls. It checks the vertex range, brings GL up to date with the
// device state and then calls issue, which makes the actual GL draw. firstVertex and lastVertex
// are inclusive and matter only when upData is null; with upData the vertices are copied from user
// memory, upStride bytes apart.
HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT count, const std::function<void(GLenum, GLsizei)>& issue,
                     const u8* upData, UINT upStride, i64 firstVertex, i64 lastVertex) {
    GLenum mode;
    const u32 vertices = VertexCount(type, count, &mode);
    // The cap of 2^24 primitives keeps the largest result, 3 * 2^24 = 50331648 vertices, within
    // both u32 and GLsizei. Testing count itself also rejects values whose vertex count has
    // already wrapped.
    if (!vertices || count > (1u << 24))
        return D3DERR_INVALIDCALL;
    const std::vector<D3DVERTEXELEMENT9>* elements;
    // A vertex declaration takes precedence; the FVF code counts only while none is set.
    if (m_decl) {
        elements = &m_decl->m_elements;
    } else {
        // The element list is rebuilt only when the FVF differs from the one it was built from.
        // The serial moves with it because the vertex layout is part of the state that a draw
        // depends on.
        if (m_fvfCached != m_fvf) {
            FvfElements(m_fvf, &m_fvfElements);
            m_fvfCached = m_fvf;
            m_stateSerial++;
        }
        elements = &m_fvfElements;
    }
    // Every vertex the draw fetches must lie inside its buffers: vertex and index data come
    // from files, and GL does not check the fetches.
    if (!upData) {
        // A negative base vertex can put the range below zero. Refusing it here also keeps the
        // cast of lastVertex to u64 below from turning a negative number into a huge one.
        if (firstVertex < 0)
            return D3DERR_INVALIDCALL;
        for (const D3DVERTEXELEMENT9& e : *elements) {
            const Buffer* b = m_streams[e.Stream];
            // An element whose stream has no buffer is not an error. The attribute loop further
            // down skips it too, so nothing is fetched for it.
            if (!b)
                continue;
            // One past the last byte read for this element, worked out in 64 bits so that a large
            // vertex number times the stride does not wrap at 32. With stream offset 0, last
            // vertex 3, stride 20 and a FLOAT2 at offset 12, the end is 60 + 12 + 8 = 80, so a
            // buffer of exactly 80 bytes passes.
            const u64 end = u64(m_streamOffset[e.Stream]) + u64(lastVertex) * m_streamStride[e.Stream] +
                            e.Offset + DeclTypeOf(e.Type).bytes;
            if (end > b->m_data.size())
                return D3DERR_INVALIDCALL;
        }
    }
    // Without GL or on a lost device the draw succeeds and does nothing. The test comes after the
    // argument checks, so a bad call is refused in that state as well.
    if (!Gl() || m_lost)
        return D3D_OK;
    ApplyFramebuffer();
    Program* p = CurrentProgram(*elements);
    // A program that has no GL object cannot draw, and the call fails before any uniform or
    // attribute is touched.
    if (!p->prog)
        return D3DERR_INVALIDCALL;
    // The level of detail belongs to the texture but takes effect through the sampler, so a
    // sampler is applied again when the texture now on its stage has another value. An empty stage
    // counts as 0.
    for (u32 i = 0; i < D3D9_MAX_SAMPLERS; i++) {
        const u32 lod = m_tex[i] ? m_tex[i]->m_lod : 0;
        if (lod != m_samplerLod[i]) {
            m_samplerLod[i] = lod;
            ApplySampler(i);
        }
    }
    for (u32 i = 0; i < D3D9_MAX_SAMPLERS; i++)
        if (m_tex[i] && m_tex[i]->m_dirty) {
            // Contents changed since the last upload reach GL only now, when a draw needs them.
            // Unit i is selected and bound after the upload, so that it ends up holding this
            // texture whatever the upload bound.
            m_tex[i]->Upload();
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(m_tex[i]->m_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, m_tex[i]->m_gl);
        }
    glUseProgram(p->prog);
    // GL keeps uniform values per program, so each program remembers the serial it was last filled
    // at. Switching between two programs with no state change uploads nothing; after a change,
    // each is refilled on its own next draw.
    if (p->serial != m_uniformSerial) {
        p->serial = m_uniformSerial;
        // Splits an ARGB colour into the RGBA floats that GL takes: 0x80FF0000 becomes 1.0, 0.0,
        // 0.0, 0.502. A negative location means the program does not use the uniform.
        auto colour = [](DWORD c, GLint loc) {
            if (loc >= 0)
                glUniform4f(loc, float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f,
                            float(c & 255) / 255.0f, float(c >> 24) / 255.0f);
        };
        if (p->vp >= 0)
            glUniform4f(p->vp, float(m_vp.X), float(m_vp.Y), float(m_vp.Width), float(m_vp.Height));
        // Clip space is 2 units wide across the viewport, so 1 / Width is half a pixel: 0.00078125
        // for a width of 1280.
        if (p->posfix >= 0)
            glUniform4f(p->posfix, 1.0f / float(m_vp.Width), 1.0f / float(m_vp.Height), 0.0f, 0.0f);
        colour(m_rs[D3DRS_TEXTUREFACTOR], p->tfactor);
        colour(m_rs[D3DRS_FOGCOLOR], p->fogcolor);
        // Direct3D passes these float settings as the bits of a DWORD, so they are reinterpreted,
        // not converted.
        if (p->fog >= 0)
            glUniform4f(p->fog, AsFloat(m_rs[D3DRS_FOGSTART]), AsFloat(m_rs[D3DRS_FOGEND]),
                        AsFloat(m_rs[D3DRS_FOGDENSITY]), 0.0f);
        // Only the low 8 bits count, and the value is sent in the range 0 to 255 without scaling.
        if (p->alpharef >= 0)
            glUniform1f(p->alpharef, float(m_rs[D3DRS_ALPHAREF] & 0xFF));
        // One vec4 per texture stage, holding its 2x2 bump matrix in the order 00, 01, 10, 11. The
        // four state numbers are consecutive, which is what allows adding k.
        if (p->bump >= 0) {
            float m[32];
            for (u32 i = 0; i < 8; i++)
                for (u32 k = 0; k < 4; k++)
                    m[i * 4 + k] = AsFloat(m_tss[i][D3DTSS_BUMPENVMAT00 + k]);
            glUniform4fv(p->bump, 8, m);
        }
    }
    // Gathers the registers that a shader uses into one dense array, so that a single call uploads
    // them. Runs of register 4 with count 2 and register 10 with count 1 fill slots 0, 1 and 2
    // with registers 4, 5 and 10. The order of the runs therefore decides which slot a register
    // lands in.
    auto upload = [](const std::vector<D3d9Shader::Translated::Run>& runs, u32 total, const float* regs,
                     u32 regCount, GLint loc) {
        if (loc < 0 || !total)
            return;
        float packed[256 * 4];
        u32 at = 0;
        // The copy stops at 256 slots, the size of packed. A register beyond the device's file is
        // sent as zeros instead of being read past the end of regs.
        for (const auto& r : runs)
            for (u32 k = 0; k < r.count && at < 256; k++, at++) {
                const u32 reg = r.reg + k;
                if (reg < regCount)
                    std::memcpy(packed + at * 4, regs + reg * 4, 16);
                else
                    std::memset(packed + at * 4, 0, 16);
            }
        glUniform4fv(loc, GLsizei(at), packed);
    };
    // Constants have serials of their own, one per shader kind, so changing a pixel constant does
    // not send the vertex constants again. A program without this shader skips the step.
    if (p->vs && p->vsSerial != m_vsSerial) {
        p->vsSerial = m_vsSerial;
        upload(p->vs->m_tr.floatRuns, p->vs->m_tr.floatConstants, m_vsConst, 256, p->vsConsts);
    }
    if (p->ps && p->psSerial != m_psSerial) {
        p->psSerial = m_psSerial;
        upload(p->ps->m_tr.floatRuns, p->ps->m_tr.floatConstants, m_psConst, 32, p->psConsts);
    }
    // Vertex attributes: specified again only when the program, the layout or a stream changed
    // (drawing from user memory always uploads and specifies).
    AttribKey ak{p, elements, {}, {}, {}};
    // Only streams that the layout reads enter the key, so a change to an unrelated stream does
    // not force the attributes to be specified again.
    for (const D3DVERTEXELEMENT9& e : *elements) {
        ak.buffers[e.Stream & 15] = m_streams[e.Stream & 15];
        ak.offsets[e.Stream & 15] = m_streamOffset[e.Stream & 15];
        ak.strides[e.Stream & 15] = m_streamStride[e.Stream & 15];
    }
    // After a draw from user memory the attributes point into m_upBuffer, so the remembered key is
    // blanked and the next draw from buffers specifies them afresh.
    if (upData || !(ak == m_lastAttribs)) {
        m_lastAttribs = upData ? AttribKey{} : ak;
        u32 enabled = 0;
        if (upData) {
            glBindBuffer(GL_ARRAY_BUFFER, m_upBuffer);
            // Allocating without data first gives the buffer new storage, so the driver need not
            // wait for earlier draws that still read the old contents.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices) * upStride, nullptr, GL_STREAM_DRAW);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices) * upStride, upData, GL_STREAM_DRAW);
        }
        // Tracks the bound buffer within this block to avoid repeated binds. It starts at 0 when
        // drawing from buffers, since the binding left by other code is not known here.
        GLuint bound = upData ? m_upBuffer : 0;
        for (const D3DVERTEXELEMENT9& e : *elements) {
            const GLint loc = p->attrib[e.Usage & 15][e.UsageIndex & 15];
            // The program does not read this element, or its location would not fit the 32-bit
            // enable mask.
            if (loc < 0 || loc >= 32)
                continue;
            const Buffer* b = upData ? nullptr : m_streams[e.Stream];
            if (!upData && (!b || !b->m_gl))
                continue;
            const GLuint name = upData ? m_upBuffer : b->m_gl;
            if (name != bound) {
                glBindBuffer(GL_ARRAY_BUFFER, name);
                bound = name;
            }
            const GLsizei stride = GLsizei(upData ? upStride : m_streamStride[e.Stream]);
            // With a buffer bound, GL takes the pointer argument as a byte offset into it. User
            // memory was copied to the start of m_upBuffer, so no stream offset applies there.
            const uintptr_t offset = (upData ? 0 : m_streamOffset[e.Stream]) + e.Offset;
            const DeclType& t = DeclTypeOf(e.Type);
            glVertexAttribPointer(GLuint(loc), t.components, t.type, t.normalized, stride,
                                  reinterpret_cast<const void*>(offset));
            enabled |= 1u << loc;
        }
        // Only attributes whose state differs from the previous draw are switched. Going from mask
        // 0111 to 0101 disables attribute 1 and leaves the others alone. Disabling matters: a
        // leftover array would still be fetched, from a buffer this draw did not check.
        for (u32 i = 0; i < 32; i++) {
            const u32 bit = 1u << i;
            if ((enabled & bit) && !(m_enabledAttribs & bit))
                glEnableVertexAttribArray(i);
            else if (!(enabled & bit) && (m_enabledAttribs & bit))
                glDisableVertexAttribArray(i);
        }
        m_enabledAttribs = enabled;
    }
    issue(mode, GLsizei(vertices));
    return D3D_OK;
}

// The last vertex is inclusive: two listed triangles from vertex 10 read 10 to 15. A count that
// gives no vertices makes last smaller than the start, but Draw refuses it before using the range.
HRESULT Device::DoDrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
    GLenum unused;
    const i64 last = i64(startVertex) + i64(VertexCount(type, count, &unused)) - 1;
    return Draw(
        type, count, [&](GLenum mode, GLsizei n) { glDrawArrays(mode, GLint(startVertex), n); }, nullptr, 0,
        startVertex, last);
}

// The vertex range that the caller states is ignored; the real one is found by reading the
// indices, at a cost that grows with their number on each call.
HRESULT Device::DoDrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                       UINT count) {
    if (!m_indices)
        return D3DERR_INVALIDCALL;
    GLenum mode;
    const u32 n = VertexCount(type, count, &mode);
    // Indices are 16-bit, hence the factor 2. Starting at index 6 and reading 3 needs (6 + 3) * 2
    // = 18 bytes. The sum is 64-bit so that a large start index cannot wrap and pass.
    const u64 needed = (u64(startIndex) + n) * 2;
    if (!n || needed > m_indices->m_data.size())
        return D3DERR_INVALIDCALL;
    // The starting values are the opposite extremes of a 16-bit index, so the first index read
    // replaces both. At least one is read, because n is not 0 here.
    u32 lo = 0xFFFF, hi = 0;
    const u8* idx = m_indices->m_data.data() + size_t(startIndex) * 2;
    for (u32 k = 0; k < n; k++) {
        // Indices are stored low byte first: 0x34, 0x12 gives 0x1234.
        const u32 v = u32(idx[k * 2] | idx[k * 2 + 1] << 8);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return Draw(
        type, count,
        [&](GLenum m, GLsizei n) {
            // GL adds baseVertex to each index, so the range handed to Draw has it added as well.
            // With base -2 and a smallest index of 1, the first vertex is -1 and the draw is
            // refused before this runs.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->m_gl);
            glDrawElementsBaseVertex(m, n, GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(uintptr_t(startIndex) * 2), baseVertex);
        },
        nullptr, 0, i64(baseVertex) + lo, i64(baseVertex) + hi);
}

// Draws vertices straight from the caller's memory. Draw copies them into m_upBuffer before
// issuing, so the draw starts at vertex 0 and the two range arguments are unused zeros. A null
// pointer or zero stride is refused before stream 0 is touched.
HRESULT Device::DoDrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
    if (!data || !stride)
        return D3DERR_INVALIDCALL;
    const HRESULT hr = Draw(
        type, count, [&](GLenum mode, GLsizei n) { glDrawArrays(mode, 0, n); }, static_cast<const u8*>(data),
        stride, 0, 0);
    // As in Direct3D 9, drawing from user memory leaves stream 0 unset.
    Bind(m_streams[0], static_cast<Buffer*>(nullptr));
    // This runs whatever Draw answered, so stream 0 is lost after a refused draw too. A caller
    // must set it again before its next draw from buffers.
    m_streamOffset[0] = m_streamStride[0] = 0;
    return hr;
}

}  // namespace D3d9Impl
