// Shaders and the cache of linked GL programs, keyed by the shaders or the fixed-function state.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/D3d9/D3d9Internal.h"

namespace D3d9Impl {

// ---------------------------------------------------------------------------------------------
// Shaders
// ---------------------------------------------------------------------------------------------
GLuint Device::Compile(GLenum type, const std::string& src) {
    // Returns 0 on failure, with the shader object already deleted. On success the caller owns the
    // object and must delete it.
    const GLuint sh = glCreateShader(type);
    const char* text = src.c_str();
    glShaderSource(sh, 1, &text, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

// The output is nulled before anything can fail, and m_lastError holds the reason for a rejection
// found here. Bytecode is prepared, checked against the requested kind and the device's version,
// translated, and then test-compiled if GL is available.
HRESULT Device::ShaderCreate(bool vertex, const void* tokens, u32 bytes, Shader** out) {
    *out = nullptr;
    D3d9Shader::Prepared prepared;
    m_lastError.clear();
    if (!D3d9Shader::Prepare(tokens, bytes, m_caps.MaxVertexShaderConst, &prepared, &m_lastError))
        return D3DERR_INVALIDCALL;
    if (prepared.vertex != vertex) {
        m_lastError = vertex ? "not a vertex shader" : "not a pixel shader";
        return D3DERR_INVALIDCALL;
    }
    // Versions are compared as major * 10 + minor. In the caps word the low byte is the minor and
    // the next byte the major, so 0x0300 gives 30 and admits 2.1, which is 21.
    const u32 model = prepared.major * 10 + prepared.minor;
    const u32 allowed =
        vertex ? ((m_caps.VertexShaderVersion >> 8) & 0xFF) * 10 + (m_caps.VertexShaderVersion & 0xFF)
               : ((m_caps.PixelShaderVersion >> 8) & 0xFF) * 10 + (m_caps.PixelShaderVersion & 0xFF);
    if (model > allowed) {
        m_lastError = "shader model above the device's";
        return D3DERR_INVALIDCALL;
    }
    std::unique_ptr<Shader> sh(new Shader(this, vertex));
    if (!D3d9Shader::Translate(prepared, &sh->m_tr, &m_lastError)) {
        // The object is reference counted, so it is dropped through Release instead of letting the
        // unique_ptr delete it.
        sh.release()->Release();
        return D3DERR_INVALIDCALL;
    }
    // Without GL the compile check is skipped and creation still succeeds. A pixel shader is tried
    // with an empty epilogue, because alpha test and fog state are not known until a draw.
    if (Gl()) {
        // The GLSL must compile on its own; pairs are linked when first drawn.
        const std::string src = vertex ? D3d9Pipeline::WrapVertexShader(sh->m_tr.glsl, sh->m_tr.writesFog)
                                       : D3d9Pipeline::WrapPixelShader(sh->m_tr.glsl, {});
        const GLuint g = Compile(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, src);
        if (!g) {
            m_lastError = "the translated shader does not compile";
            sh.release()->Release();
            return D3DERR_INVALIDCALL;
        }
        // The compiled object served just as a test; CurrentProgram compiles the source again with
        // the epilogue then in force.
        glDeleteShader(g);
    }
    // Vertex and pixel shaders draw from one counter. The id stands for the shader in the program
    // cache key, where an address could be reused after the shader is freed. Failed creations use
    // up no id.
    sh->m_id = m_nextShaderId++;
    *out = sh.release();
    return D3D_OK;
}

HRESULT Device::DoCreateVertexShaderFromBlob(const void* tokens, u32 bytes, IDirect3DVertexShader9** shader) {
    if (!shader)
        return D3DERR_INVALIDCALL;
    // Left uninitialised on purpose: ShaderCreate writes it on every path, so a failure hands null
    // to the caller.
    Shader* s;
    const HRESULT hr = ShaderCreate(true, tokens, bytes, &s);
    *shader = s;
    return hr;
}

HRESULT Device::DoCreatePixelShaderFromBlob(const void* tokens, u32 bytes, IDirect3DPixelShader9** shader) {
    if (!shader)
        return D3DERR_INVALIDCALL;
    Shader* s;
    const HRESULT hr = ShaderCreate(false, tokens, bytes, &s);
    *shader = s;
    return hr;
}

HRESULT Device::DoCreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    // Tokens of unknown length come from the program itself; data from files goes through
    // CreateVertexShaderFromBlob with its size.
    return DoCreateVertexShaderFromBlob(function, D3d9Shader::MeasureTokens(function, D3D9_SHADER_MAX_BYTES),
                                        shader);
}

HRESULT Device::DoCreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    return DoCreatePixelShaderFromBlob(function, D3d9Shader::MeasureTokens(function, D3D9_SHADER_MAX_BYTES),
                                       shader);
}

HRESULT Device::DoSetVertexShader(IDirect3DVertexShader9* shader) {
    Shader* s = shader ? static_cast<Shader*>(shader) : nullptr;
    // Setting the same shader again leaves the serial alone, which keeps CurrentProgram's shortcut
    // valid. The comparison needs the old pointer, so it comes before Bind.
    if (s != m_vs)
        m_stateSerial++;
    Bind(m_vs, s);
    return D3D_OK;
}

HRESULT Device::DoSetPixelShader(IDirect3DPixelShader9* shader) {
    Shader* s = shader ? static_cast<Shader*>(shader) : nullptr;
    if (s != m_ps)
        m_stateSerial++;
    Bind(m_ps, s);
    return D3D_OK;
}

HRESULT Device::DoSetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    // Subtracting avoids the wraparound that start + count could have, and start is tested first
    // so the subtraction cannot wrap either. From register 250, 6 registers fit and 7 are refused;
    // start 256 with count 0 is accepted and copies nothing.
    if (!data || start > 256 || count > 256 - start)
        return D3DERR_INVALIDCALL;
    std::memcpy(m_vsConst + start * 4, data, size_t(count) * 16);
    // Constants have their own serial because they do not affect which program is chosen; bumping
    // m_stateSerial would force a new lookup after each upload.
    m_vsSerial++;
    return D3D_OK;
}

HRESULT Device::DoSetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    // The same bounds test as for vertex constants, with 32 registers of four floats: start 30
    // allows a count of 2.
    if (!data || start > 32 || count > 32 - start)
        return D3DERR_INVALIDCALL;
    std::memcpy(m_psConst + start * 4, data, size_t(count) * 16);
    m_psSerial++;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// The program cache
// ---------------------------------------------------------------------------------------------
Program* Device::CurrentProgram(const std::vector<D3DVERTEXELEMENT9>& elements) {
    // The shortcut trusts two things: any state read below bumps m_stateSerial when it changes,
    // and the element list is compared by address, so edits made in place need a new serial to be
    // noticed. A cached failure is returned this way too.
    if (m_lastProgram && m_lastProgramSerial == m_stateSerial && m_lastElements == &elements)
        return m_lastProgram;
    D3d9Pipeline::EpilogueKey ep;
    // Clamping keeps the result nonzero, since 0 in the key means no alpha test at all. A stored 0
    // therefore becomes 1, the comparison that never passes.
    if (m_rs[D3DRS_ALPHATESTENABLE])
        ep.alphaFunc = u8(std::clamp<DWORD>(m_rs[D3DRS_ALPHAFUNC], 1, 8));
    if (m_rs[D3DRS_FOGENABLE]) {
        const DWORD table = m_rs[D3DRS_FOGTABLEMODE];
        // Depth-based fog wins when a table mode is set; any other value falls back to the factor
        // from the vertex shader.
        ep.fog = table == D3DFOG_LINEAR ? 2 : table == D3DFOG_EXP ? 3 : table == D3DFOG_EXP2 ? 4 : 1;
    }
    D3d9Pipeline::VertexKey vk;
    for (const D3DVERTEXELEMENT9& e : elements) {
        if (e.Usage == D3DDECLUSAGE_POSITIONT)
            vk.rhw = 1;
        if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0)
            vk.color0 = 1;
        if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 1)
            vk.color1 = 1;
        // The count is the highest index plus one, so a declaration with just TEXCOORD2 gives 3
        // and the shader also declares sets 0 and 1.
        if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex < 8)
            vk.texCount = std::max<u8>(vk.texCount, u8(e.UsageIndex + 1));
    }
    if (!m_ps)
        UpdatePixelKey();
    std::string& key = m_key;
    // The key is a vertex part, a pixel part and two epilogue bytes. Two shaders with ids 7 and 9
    // give "V7P9" plus those bytes. A fixed vertex part starts with rhw, which is 0 or 1 here, so
    // it cannot be mistaken for the letter V.
    key.clear();
    if (m_vs)
        key.append("V").append(std::to_string(m_vs->m_id));
    else
        D3d9Pipeline::AppendKey(&key, vk);
    if (m_ps)
        key.append("P").append(std::to_string(m_ps->m_id));
    else
        D3d9Pipeline::AppendKey(&key, m_pixelKey);
    D3d9Pipeline::AppendKey(&key, ep);
    auto found = m_programs.find(key);
    Program* p;
    if (found != m_programs.end()) {
        p = found->second.get();
    } else {
        auto prog = std::make_unique<Program>();
        p = prog.get();
        // Filling with 0xFF bytes makes each signed entry -1, the value GL uses for an attribute
        // that does not exist.
        std::memset(p->attrib, -1, sizeof p->attrib);
        const std::string vsrc = m_vs ? D3d9Pipeline::WrapVertexShader(m_vs->m_tr.glsl, m_vs->m_tr.writesFog)
                                      : D3d9Pipeline::FixedVertexShader(vk);
        // The epilogue is compiled into the pixel source, so one pixel shader yields a separate
        // program for each alpha test and fog combination it is drawn with.
        const std::string psrc = m_ps ? D3d9Pipeline::WrapPixelShader(m_ps->m_tr.glsl, ep)
                                      : D3d9Pipeline::FixedPixelShader(m_pixelKey, ep);
        const GLuint v = Compile(GL_VERTEX_SHADER, vsrc), f = Compile(GL_FRAGMENT_SHADER, psrc);
        GLint ok = 0;
        if (v && f) {
            p->prog = glCreateProgram();
            glAttachShader(p->prog, v);
            glAttachShader(p->prog, f);
            glLinkProgram(p->prog);
            glGetProgramiv(p->prog, GL_LINK_STATUS, &ok);
        }
        // Deleting an attached shader merely marks it; GL keeps it until the program goes. If its
        // partner failed to compile, it is freed at once.
        if (v)
            glDeleteShader(v);
        if (f)
            glDeleteShader(f);
        // A failed build is still cached, with prog 0, so a bad pair is not compiled again at each
        // draw. Callers have to check prog before using it.
        if (!ok) {
            if (p->prog)
                glDeleteProgram(p->prog);
            p->prog = 0;
        } else {
            const GLuint g = p->prog;
            // glUniform1i below acts on the program in use, so this must come first. The new
            // program stays in use on return, whereas a cache hit leaves the binding as it was.
            glUseProgram(g);
            // Names the linker dropped or the source lacks give -1, which glUniform calls silently
            // ignore.
            p->vp = glGetUniformLocation(g, "thv_vp");
            p->posfix = glGetUniformLocation(g, "thv_posfix");
            p->tfactor = glGetUniformLocation(g, "thv_tfactor");
            p->fogcolor = glGetUniformLocation(g, "thv_fogcolor");
            p->fog = glGetUniformLocation(g, "thv_fog");
            p->alpharef = glGetUniformLocation(g, "thv_alpharef");
            p->bump = glGetUniformLocation(g, "thv_bump");
            p->vsConsts = glGetUniformLocation(g, "vs_uniforms_vec4");
            p->psConsts = glGetUniformLocation(g, "ps_uniforms_vec4");
            // Sampler uniforms take the unit of their stage or register.
            for (int i = 0; i < int(D3D9_MAX_SAMPLERS); i++) {
                char name[32];
                GLint loc;
                if (i < int(D3D9_MAX_STAGES)) {
                    std::snprintf(name, sizeof name, "thv_s%d", i);
                    if ((loc = glGetUniformLocation(g, name)) >= 0)
                        glUniform1i(loc, i);
                }
                std::snprintf(name, sizeof name, "ps_s%d", i);
                if ((loc = glGetUniformLocation(g, name)) >= 0)
                    glUniform1i(loc, i);
            }
            if (m_vs) {
                // Translated programs choose their own attribute names, so the translator's list
                // maps each usage and index to a location. Pairs outside the 16 by 16 table are
                // skipped.
                for (const auto& a : m_vs->m_tr.attributes)
                    if (a.usage < 16 && a.index < 16)
                        p->attrib[a.usage][a.index] = glGetAttribLocation(g, a.name.c_str());
            } else {
                const GLint pos = glGetAttribLocation(g, "a_pos");
                // Both position usages feed a_pos; whether it is pre-transformed was settled by
                // rhw when the source was generated.
                p->attrib[D3DDECLUSAGE_POSITION][0] = p->attrib[D3DDECLUSAGE_POSITIONT][0] = pos;
                p->attrib[D3DDECLUSAGE_COLOR][0] = glGetAttribLocation(g, "a_col0");
                p->attrib[D3DDECLUSAGE_COLOR][1] = glGetAttribLocation(g, "a_col1");
                for (int i = 0; i < 8; i++) {
                    char name[32];
                    std::snprintf(name, sizeof name, "a_tex%d", i);
                    p->attrib[D3DDECLUSAGE_TEXCOORD][i] = glGetAttribLocation(g, name);
                }
            }
        }
        p->vs = m_vs;
        p->ps = m_ps;
        // Moving the pointer into the map leaves p valid, because the Program itself stays where
        // it is on the heap.
        m_programs.emplace(key, std::move(prog));
    }
    // Recorded for hits and new builds alike, so the next call with unchanged state and the same
    // element list skips building a key.
    m_lastProgram = p;
    m_lastProgramSerial = m_stateSerial;
    m_lastElements = &elements;
    return p;
}

}  // namespace D3d9Impl
