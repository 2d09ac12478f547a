// Resources: reference counts, buffers, surfaces and textures with their locks and uploads,
// and their creation by the device.
#include <algorithm>
#include <cstring>

#include "Platform/D3d9/D3d9Internal.h"

namespace D3d9Impl {

// ---------------------------------------------------------------------------------------------
// Object
// ---------------------------------------------------------------------------------------------
Object::Object(Device* device, D3DPOOL pool) : m_device(device), m_pool(pool) {
    // The object holds one reference on the device while its own count is above zero. DoRelease
    // gives it back and DoAddRef takes it again when the count leaves zero.
    m_device->AddRef();
    m_device->Register(this);
}

// Only the registration is undone here. The device reference belongs to the count, not to the
// object's lifetime, so DoRelease has already dealt with it.
Object::~Object() {
    m_device->Unregister(this);
}

u32 Object::DoAddRef() {
    // An object the caller had released but the device still binds (or a swap-chain surface)
    // takes its reference on the device again.
    if (m_ref++ == 0)
        m_device->AddRef();
    return m_ref;
}

HRESULT Object::DeviceOut(IDirect3DDevice9** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    // The caller gets a reference of its own on the device and has to release it.
    m_device->AddRef();
    *out = m_device;
    return D3D_OK;
}

u32 Object::DoRelease() {
    ASSERT(m_ref > 0);
    const u32 r = --m_ref;
    if (r)
        return r;
    // Kept in a local because the object may be deleted before the device is released. The release
    // comes last: it may be the device's final one, and the object's destructor still calls into
    // the device.
    Device* device = m_device;
    if (m_bind == 0)
        delete this;  // else the device frees it when it unbinds it
    device->Release();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------------------------
Buffer::Buffer(Device* d, bool vertex, u32 length, DWORD usage, D3DPOOL pool)
    : Object(d, pool), m_vertex(vertex), m_usage(usage), m_data(length) {
    // A system-memory buffer, or any buffer made without GL, lives only in m_data. The CPU bytes
    // are allocated at full length in every case, so DoLock has something to fall back on.
    if (d->Gl() && pool != D3DPOOL_SYSTEMMEM) {
        glGenBuffers(1, &m_gl);
        const GLenum target = GL_ARRAY_BUFFER;
        glBindBuffer(target, m_gl);
        glBufferData(target, length, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    }
}

Buffer::~Buffer() {
    // Attributes set up for earlier draws name the GL buffer, so they are dropped before it is
    // deleted.
    m_device->ForgetAttribs();
    if (m_gl)
        m_device->Gl();
    if (m_gl)
        glDeleteBuffers(1, &m_gl);
    if (m_spare)
        glDeleteBuffers(1, &m_spare);
}

// Swaps in other GL storage for a DISCARD lock and carries over the written bytes on both sides of
// the range about to be locked. The range must already be checked against the buffer's size, and
// m_gl must exist.
void Buffer::Renew(u32 offset, u32 size) {
    // Two GL objects take turns: the one the last DISCARD left has had a frame or more to
    // finish its draws (GL still waits for them if not).
    GLuint fresh = m_spare;
    // Only the first DISCARD allocates. After it the two buffers alternate: A is replaced by B and
    // becomes the spare, then the next DISCARD brings A back.
    if (!fresh) {
        glGenBuffers(1, &fresh);
        // The copy targets leave the GL_ARRAY_BUFFER binding as it was.
        glBindBuffer(GL_COPY_WRITE_BUFFER, fresh);
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(m_data.size()), nullptr,
                     (m_usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    } else {
        glBindBuffer(GL_COPY_WRITE_BUFFER, fresh);
    }
    glBindBuffer(GL_COPY_READ_BUFFER, m_gl);
    // Bytes past m_writtenEnd were never written and are not copied. With m_writtenEnd 1000,
    // offset 400 and size 200, bytes 0 to 399 and 600 to 999 are copied; with offset 1200, only
    // the first 1000 are.
    const u32 before = std::min(offset, m_writtenEnd);
    if (before)
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, GLsizeiptr(before));
    const u32 after = offset + size;
    if (m_writtenEnd > after)
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(after), GLintptr(after),
                            GLsizeiptr(m_writtenEnd - after));
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    m_spare = m_gl;
    m_gl = fresh;
    // The draws' attributes name the buffer's GL object: they are specified again.
    m_device->ForgetAttribs();
}

// Hands out either a mapped range of the GL buffer or a pointer into m_data, and leaves in
// m_mapped which one DoUnlock has to finish. One lock may be open at a time.
HRESULT Buffer::DoLock(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data || m_locked)
        return D3DERR_INVALIDCALL;
    // Size 0 means everything from offset to the end: offset 60 in a 100-byte buffer locks 40
    // bytes. The min keeps the subtraction from wrapping when offset lies past the end, which the
    // next check refuses.
    if (size == 0)
        size = u32(m_data.size()) - std::min<u32>(offset, u32(m_data.size()));
    // Compares with the room left rather than adding offset and size, whose sum could overflow.
    if (offset > m_data.size() || size > m_data.size() - offset)
        return D3DERR_INVALIDCALL;
    m_locked = true;
    m_lockOffset = offset;
    m_lockSize = size;
    m_lockFlags = flags;
    m_mapped = false;
    // Vertex data goes straight into the GL buffer's range: no draw reads it on the CPU.
    // DISCARD moves the buffer to fresh storage, so that draws still in flight keep reading the
    // old one, and the bytes outside the range come along; NOOVERWRITE promises that no draw in
    // flight reads the range, so it is not waited for.
    if (m_vertex && m_gl && size && m_device->Gl()) {
        // A read-only lock maps for reading and leaves m_writtenEnd alone. A writing lock
        // invalidates the range, so GL need not keep its old bytes and the caller has to fill all
        // of it.
        GLbitfield access = GL_MAP_READ_BIT;
        if (!(flags & D3DLOCK_READONLY)) {
            access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
            if (flags & D3DLOCK_DISCARD)
                Renew(offset, size);
            else if (flags & D3DLOCK_NOOVERWRITE)
                access |= GL_MAP_UNSYNCHRONIZED_BIT;
            // Raised after Renew, which copies only up to the old end.
            m_writtenEnd = std::max(m_writtenEnd, offset + size);
        }
        glBindBuffer(GL_ARRAY_BUFFER, m_gl);
        // If mapping fails, m_mapped stays false and the caller gets the CPU bytes instead;
        // DoUnlock then uploads them.
        if (void* p = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size), access)) {
            m_mapped = true;
            *data = p;
            return D3D_OK;
        }
    }
    *data = m_data.data() + offset;
    return D3D_OK;
}

HRESULT Buffer::DoUnlock() {
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    if (m_mapped) {
        m_mapped = false;
        if (m_device->Gl()) {
            // Bound again because other calls may have changed the binding since the lock. The
            // mapped bytes are already in GL storage, so nothing is uploaded.
            glBindBuffer(GL_ARRAY_BUFFER, m_gl);
            glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        return D3D_OK;
    }
    // Reached for index buffers and for vertex ranges that were not mapped. Read-only and empty
    // locks changed nothing and upload nothing.
    if (m_gl && !(m_lockFlags & D3DLOCK_READONLY) && m_lockSize && m_device->Gl()) {
        glBindBuffer(GL_ARRAY_BUFFER, m_gl);
        // Index data keeps its CPU copy (draws check their indexes against it). DISCARD gives
        // the buffer fresh storage, filled straight from that copy: the bytes outside the
        // locked range stay what they were, and the storage is written once. Vertex data that
        // could not be mapped has no full copy: only its range goes.
        if ((m_lockFlags & D3DLOCK_DISCARD) && !m_vertex)
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_data.size()), m_data.data(), GL_STREAM_DRAW);
        else
            glBufferSubData(GL_ARRAY_BUFFER, m_lockOffset, m_lockSize, m_data.data() + m_lockOffset);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// GL texture formats
// ---------------------------------------------------------------------------------------------
struct GlFormat {
    // The three arguments glTexImage2D needs: how GL stores the pixels, then the layout and type
    // of the data passed in.
    GLenum internal, format, type;
    // What a shader reads as red, green, blue and alpha, in that order: a stored channel or a
    // constant.
    GLint swizzle[4];
};

// Gives storage a target can be rendered into, plus the swizzle for sampling it later. Formats not
// listed get plain RGBA8 with all four channels read as stored.
GlFormat RenderTargetGlFormat(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_R5G6B5:
            return {GL_RGB565, GL_RGB, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        case D3DFMT_A1R5G5B5:
            return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
        // Shares its storage with the format above, but has no alpha of its own, so sampling must
        // read one whatever a draw left in that channel. X8R8G8B8 is treated the same way.
        case D3DFMT_X1R5G5B5:
            return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        case D3DFMT_A4R4G4B4:
            return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
        // Only red is stored; the other three channels read as one.
        case D3DFMT_R32F:
            return {GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}};
        case D3DFMT_X8R8G8B8:
            return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
        default:
            return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    }
}

// Expects a compressed format: anything that is not DXT1 to DXT3 comes out as DXT5, so callers
// check for compression first.
GLenum S3tcFormat(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_DXT1:
            return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        // DXT2 and DXT3 share one block layout and differ only in whether colour is premultiplied
        // by alpha, so the same GL format reads both.
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
            return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        default:
            return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    }
}

// ---------------------------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------------------------
Surface::Surface(Device* d, Kind kind, D3DFORMAT f, u32 w, u32 h, D3DPOOL pool, DWORD usage, u32 samples,
                 D3DMULTISAMPLE_TYPE msType, DWORD msQuality)
    : Object(d, pool),
      m_kind(kind),
      m_format(f),
      m_width(w),
      m_height(h),
      m_usage(usage),
      m_samples(samples),
      m_msType(msType),
      m_msQuality(msQuality) {
    // Each kind gets one sort of storage. A LEVEL surface matches no branch, because its pixels
    // belong to the texture it is a level of.
    if (kind == SYSMEM) {
        m_cpu.assign(D3d9Format::LevelBytes(f, w, h), 0);
    } else if (kind == RENDER_TARGET && samples && d->Gl()) {
        // A multisampled target is a renderbuffer, so it has no texture and GlTexture answers 0
        // for it.
        glGenRenderbuffers(1, &m_rb);
        glBindRenderbuffer(GL_RENDERBUFFER, m_rb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), RenderTargetGlFormat(f).internal,
                                         GLsizei(w), GLsizei(h));
    } else if (kind == RENDER_TARGET && d->Gl()) {
        const GlFormat g = RenderTargetGlFormat(f);
        glGenTextures(1, &m_tex);
        glActiveTexture(GL_TEXTURE0 + 31);  // a unit no stage uses
        glBindTexture(GL_TEXTURE_2D, m_tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(g.internal), GLsizei(w), GLsizei(h), 0, g.format, g.type,
                     nullptr);
        // Without this GL would expect a full mip chain under its default filter and treat the
        // single level as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    } else if (kind == DEPTH && d->Gl()) {
        glGenRenderbuffers(1, &m_rb);
        glBindRenderbuffer(GL_RENDERBUFFER, m_rb);
        // Zero samples gives ordinary single-sample storage, so one call serves both cases. Every
        // depth format but D16 gets 24 bits of depth with 8 of stencil.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples),
                                         f == D3DFMT_D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                                         GLsizei(w), GLsizei(h));
    }
}

Surface::~Surface() {
    if (m_tex || m_rb)
        m_device->Gl();
    // The device drops the surface while its GL names still exist. A texture's level surface owns
    // no GL names, so the deletes below pass it by.
    m_device->ForgetSurface(this);
    if (m_tex)
        glDeleteTextures(1, &m_tex);
    if (m_rb)
        glDeleteRenderbuffers(1, &m_rb);
}

// A level surface has no count of its own in use: references on it count on the texture, which
// therefore stays alive as long as a caller holds any of its levels.
u32 Surface::AddRef() {
    if (m_container)
        return m_container->DoAddRef();
    return DoAddRef();
}

u32 Surface::Release() {
    if (m_container)
        return m_container->DoRelease();
    return DoRelease();
}

HRESULT Surface::DoGetDesc(D3DSURFACE_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {m_format, D3DRTYPE_SURFACE, m_usage, m_pool, m_msType, m_msQuality, m_width, m_height};
    return D3D_OK;
}

// The texture that holds the pixels, to be used together with GlTarget and, for a level surface,
// its level.
GLuint Surface::GlTexture() const {
    return m_container ? m_container->m_gl : m_tex;
}
GLenum Surface::GlTarget() const {
    // GL numbers the six face targets in sequence from positive X, in the same order as Direct3D,
    // so face 3 gives negative Y.
    return m_container && m_container->m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + m_face : GL_TEXTURE_2D;
}

HRESULT Surface::DoLockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (m_container)
        return m_container->Lock(m_face, m_level, locked, rect, flags);
    // Of the surfaces outside a texture, only system-memory ones have bytes to point at, and they
    // take one lock at a time.
    if (!locked || m_locked || m_kind != SYSMEM)
        return D3DERR_INVALIDCALL;
    const u32 pitch = D3d9Format::Pitch(m_format, m_width);
    u32 offset = 0;
    if (rect) {
        // The right and bottom edges lie outside the rectangle, so they may equal the width and
        // height. Empty or reversed rectangles are refused.
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(m_width) || rect->bottom > LONG(m_height) ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        offset = u32(rect->top) * pitch + u32(rect->left) * D3d9Format::Describe(m_format).bytes;
    }
    m_locked = true;
    locked->Pitch = INT(pitch);
    locked->pBits = m_cpu.data() + offset;
    return D3D_OK;
}

HRESULT Surface::DoUnlockRect() {
    if (m_container)
        return m_container->Unlock(m_face, m_level);
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------------------------
TexObject::TexObject(Device* d, bool cube, u32 w, u32 h, u32 levels, DWORD usage, D3DFORMAT f, D3DPOOL pool)
    : Object(d, pool),
      m_cube(cube),
      m_faces(cube ? 6 : 1),
      m_levelCount(levels),
      m_usage(usage),
      m_format(f) {
    const bool rt = usage & D3DUSAGE_RENDERTARGET;
    // Textures in these two pools are never drawn from GL here: they keep only CPU bytes, m_gl
    // stays 0 and Upload returns at once.
    const bool gl = d->Gl() && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH;
    // Taken once at creation, so each later upload of this texture uses the same choice of
    // formats.
    m_gpuDxt = d->m_gpuDxt;
    m_srgb = d->m_srgbDecode;
    // Both arrays are flat, with a face's levels next to each other: level 2 of face 1 in a
    // 5-level cube has its surface at index 7.
    m_levels.resize(m_faces * levels);
    m_surfaces.assign(m_faces * levels, nullptr);
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (gl) {
        glGenTextures(1, &m_gl);
        glActiveTexture(GL_TEXTURE0 + 31);  // a unit no stage uses
        glBindTexture(target, m_gl);
        // Tells GL where the chain ends, so a texture with fewer levels than a full chain still
        // counts as complete.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    }
    const D3d9Format::Info info = D3d9Format::Describe(f);
    for (u32 face = 0; face < m_faces; face++) {
        for (u32 l = 0; l < levels; l++) {
            Level& lv = At(face, l);
            // Each level halves both sides but never goes below one: level 6 of a 256 by 16
            // texture is 4 by 1.
            lv.width = std::max(1u, w >> l);
            lv.height = std::max(1u, h >> l);
            // Render targets get no CPU bytes, which is why Lock refuses them.
            if (!rt)
                lv.data.assign(D3d9Format::LevelBytes(f, lv.width, lv.height), 0);
            if (!gl)
                continue;
            const GLenum t = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
            if (rt) {
                // A target needs its storage now, since draws fill it and no upload of CPU bytes
                // will create it.
                const GlFormat g = RenderTargetGlFormat(f);
                glTexImage2D(t, GLint(l), GLint(g.internal), GLsizei(lv.width), GLsizei(lv.height), 0,
                             g.format, g.type, nullptr);
            } else {
                lv.dirty = true;  // zeroed contents are uploaded on first use
                (void)info;
            }
        }
    }
    if (gl) {
        // Ordinary textures start from the plain RGBA swizzle, since most formats are decoded to
        // RGBA on upload. V8U8 and R32F are uploaded with fewer channels, so their missing ones
        // are set to read as one.
        GlFormat g = RenderTargetGlFormat(rt ? f : D3DFMT_A8R8G8B8);
        if (!rt && f == D3DFMT_V8U8)
            g.swizzle[2] = g.swizzle[3] = GL_ONE;
        if (!rt && f == D3DFMT_R32F)
            g = RenderTargetGlFormat(D3DFMT_R32F);
        glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
        m_dirty = !rt;
    }
}

TexObject::~TexObject() {
    if (m_gl)
        m_device->Gl();
    m_device->ForgetTexture(this);
    // The surfaces Surf made belong to the texture and die with it. They are never deleted through
    // their own count, because their references were counted here.
    for (Surface* s : m_surfaces)
        if (s) {
            s->m_container = nullptr;
            s->m_ref = 0;
            s->m_device->Unregister(s);
            delete s;
        }
    if (m_gl)
        glDeleteTextures(1, &m_gl);
}

void TexObject::Desc(u32 level, D3DSURFACE_DESC* desc) {
    // All faces have the same sizes, so face 0 answers for each of them. The level is not checked
    // here.
    const Level& lv = At(0, level);
    *desc = {m_format, D3DRTYPE_SURFACE, m_usage, m_pool, D3DMULTISAMPLE_NONE, 0, lv.width, lv.height};
}

// Points the caller at the level's CPU bytes. Nothing goes to GL until Upload, which the dirty
// marks set here tell what to send.
HRESULT TexObject::Lock(u32 face, u32 level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked || level >= m_levelCount || (m_usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    // A default-pool texture can be locked only if it was created dynamic.
    if (m_pool == D3DPOOL_DEFAULT && !(m_usage & D3DUSAGE_DYNAMIC))
        return D3DERR_INVALIDCALL;
    Level& lv = At(face, level);
    const u32 pitch = D3d9Format::Pitch(m_format, lv.width);
    u32 offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > LONG(lv.width) ||
            rect->bottom > LONG(lv.height) || rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        const D3d9Format::Info info = D3d9Format::Describe(m_format);
        // Compressed data is addressed by 4 by 4 blocks, and the pitch covers one row of blocks.
        // In DXT1, with 8 bytes a block, left 8 and top 4 give one pitch plus 16 bytes.
        if (info.compressed)
            offset = u32(rect->top / 4) * pitch + u32(rect->left / 4) * info.bytes;
        else
            offset = u32(rect->top) * pitch + u32(rect->left) * info.bytes;
    }
    // The whole level is marked, however small the rectangle. The mark on the texture is needed
    // too, since Upload looks at it before any level.
    if (!(flags & (D3DLOCK_NO_DIRTY_UPDATE | D3DLOCK_READONLY))) {
        lv.dirty = true;
        m_dirty = true;
    }
    // One count serves the whole texture, so several levels and faces can be locked together;
    // Unlock takes one off without noting which.
    m_lockedCount++;
    locked->Pitch = INT(pitch);
    locked->pBits = lv.data.data() + offset;
    return D3D_OK;
}

HRESULT TexObject::Unlock(u32, u32 level) {
    if (level >= m_levelCount || m_lockedCount == 0)
        return D3DERR_INVALIDCALL;
    m_lockedCount--;
    return D3D_OK;
}

// Makes the next Upload send all levels of one face again, whether or not they were locked.
void TexObject::DirtyAll(u32 face) {
    for (u32 l = 0; l < m_levelCount; l++)
        At(face, l).dirty = true;
    m_dirty = true;
}

HRESULT TexObject::Surf(u32 face, u32 level, IDirect3DSurface9** out) {
    if (!out || level >= m_levelCount)
        return D3DERR_INVALIDCALL;
    // A reference to the slot, so the surface made below is kept and later requests for this level
    // return the same one.
    Surface*& s = m_surfaces[face * m_levelCount + level];
    if (!s) {
        const Level& lv = At(face, level);
        s = new Surface(m_device, Surface::LEVEL, m_format, lv.width, lv.height, m_pool, m_usage);
        // The surface lives as long as its texture and shares its count.
        s->m_container = this;
        s->m_face = face;
        s->m_level = level;
        // The Object constructor registered the surface and took a device reference. Both are
        // undone, because the texture already stands for its levels with the device.
        m_device->Unregister(s);
        m_device->Release();
    }
    // The caller's reference goes on the texture, matching Surface::Release, which gives it back
    // there.
    DoAddRef();
    *out = s;
    return D3D_OK;
}

// Writes pixels in the texture's own format straight to GL, for render targets, which have no CPU
// bytes for Upload to send. The storage must exist already, since only its contents are replaced.
void TexObject::WriteTargetLevel(u32 face, u32 level, const u8* bytes) {
    const Level& lv = At(face, level);
    const GLenum target = m_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const GLenum t = m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    const GLsizei w = GLsizei(lv.width), h = GLsizei(lv.height);
    glActiveTexture(GL_TEXTURE0 + 31);  // a unit no stage uses
    glBindTexture(target, m_gl);
    const u32 pitch = D3d9Format::Pitch(m_format, lv.width);
    if (m_format == D3DFMT_R32F) {
        std::vector<float> red(size_t(w) * h);
        // Rows are packed together because the source pitch may be wider than the pixels, while GL
        // is told of no extra row length.
        for (GLsizei y = 0; y < h; y++)
            std::memcpy(red.data() + size_t(y) * w, bytes + size_t(y) * pitch, size_t(w) * 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(t, GLint(level), 0, 0, w, h, GL_RED, GL_FLOAT, red.data());
        return;
    }
    std::vector<u8> rgba(size_t(w) * h * 4);
    D3d9Format::DecodeToRgba(m_format, bytes, pitch, lv.width, lv.height, rgba.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(t, GLint(level), 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

// Sends the levels marked dirty since the last call, so any number of locks before a draw cost one
// upload per level. Without a GL texture it does nothing and leaves the marks in place.
void TexObject::Upload() {
    if (!m_dirty || !m_gl || !m_device->Gl())
        return;
    m_dirty = false;
    const GLenum target = m_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glActiveTexture(GL_TEXTURE0 + 31);  // a unit no stage uses
    glBindTexture(target, m_gl);
    const D3d9Format::Info info = D3d9Format::Describe(m_format);
    std::vector<u8> rgba;
    for (u32 face = 0; face < m_faces; face++)
        for (u32 l = 0; l < m_levelCount; l++) {
            Level& lv = At(face, l);
            if (!lv.dirty)
                continue;
            lv.dirty = false;
            const GLenum t = m_cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
            const GLsizei w = GLsizei(lv.width), h = GLsizei(lv.height);
            const u32 pitch = D3d9Format::Pitch(m_format, lv.width);
            // Blocks go to GL as they are if it can read them. Otherwise compressed formats reach
            // the last branch and are decoded to RGBA.
            if (info.compressed && m_gpuDxt) {
                GLenum fmt = S3tcFormat(m_format);
                // The sRGB variants hold the same blocks; only the decoding on sampling differs.
                if (m_srgb)
                    fmt = fmt == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT   ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT
                          : fmt == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT
                                                                    : GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT;
                glCompressedTexImage2D(t, GLint(l), fmt, w, h, 0, GLsizei(lv.data.size()), lv.data.data());
            } else if (m_format == D3DFMT_V8U8) {
                // The two signed bytes of a pixel go into a signed two-channel format without
                // conversion.
                std::vector<u8> rg(size_t(w) * h * 2);
                for (GLsizei y = 0; y < h; y++)
                    std::memcpy(rg.data() + size_t(y) * w * 2, lv.data.data() + size_t(y) * pitch,
                                size_t(w) * 2);
                // Rows here are two bytes a pixel and need not end on a multiple of 4: at width 3
                // a row is 6 bytes, and an alignment of 4 would make GL step 8.
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(t, GLint(l), GL_RG8_SNORM, w, h, 0, GL_RG, GL_BYTE, rg.data());
            } else if (m_format == D3DFMT_R32F) {
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                glTexImage2D(t, GLint(l), GL_R32F, w, h, 0, GL_RED, GL_FLOAT, lv.data.data());
            } else {
                // One scratch vector serves all levels and is resized to each.
                rgba.resize(size_t(w) * h * 4);
                D3d9Format::DecodeToRgba(m_format, lv.data.data(), pitch, lv.width, lv.height, rgba.data());
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                glTexImage2D(t, GLint(l), m_srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, w, h, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, rgba.data());
            }
        }
    glBindTexture(target, 0);
}

// ---------------------------------------------------------------------------------------------
// Creation by the device; streams and indices
// ---------------------------------------------------------------------------------------------
HRESULT Device::DoCreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, void*) {
    // Refuses empty buffers and those above 256 MiB, which also keeps sizes well within 32 bits.
    if (!buffer || !length || length > (256u << 20) || pool == D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    *buffer = new Buffer(this, true, length, usage, pool);
    return D3D_OK;
}

HRESULT Device::DoCreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, void*) {
    // Indices are 16-bit only; the other limits match those for vertex buffers.
    if (!buffer || !length || length > (256u << 20) || format != D3DFMT_INDEX16 || pool == D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    *buffer = new Buffer(this, false, length, usage, pool);
    return D3D_OK;
}

HRESULT Device::DoSetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    if (stream >= 16)
        return D3DERR_INVALIDCALL;
    Buffer* b = static_cast<Buffer*>(buffer);
    // A system-memory buffer has no GL object for a draw to read from.
    if (b && b->m_pool == D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    // A null buffer is passed on too, and the offset and stride are stored all the same.
    Bind(m_streams[stream], b);
    m_streamOffset[stream] = offset;
    m_streamStride[stream] = stride;
    return D3D_OK;
}

HRESULT Device::DoSetIndices(IDirect3DIndexBuffer9* buffer) {
    Buffer* b = buffer ? static_cast<Buffer*>(buffer) : nullptr;
    Bind(m_indices, b);
    return D3D_OK;
}

// Counts halvings until both sides are one, so the longer side decides: 256 by 16 gives 9 levels.
static u32 MaxLevels(u32 w, u32 h) {
    u32 n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        n++;
    }
    return n;
}

// The level count of a new texture (0: a full chain, or one level for render targets), and
// whether its usage fits its pool and format.
static bool TextureLevels(u32 w, u32 h, DWORD usage, D3DFORMAT format, D3DPOOL pool, UINT* levels) {
    const u32 maxLevels = MaxLevels(w, h);
    // Written back through the pointer, so the caller creates the texture with the real count and
    // never with 0.
    if (*levels == 0)
        *levels = (usage & D3DUSAGE_RENDERTARGET) ? 1 : maxLevels;
    // A 4 by 4 texture has 3 levels at most (4, 2, 1), so asking for 4 fails.
    if (*levels > maxLevels)
        return false;
    return !(usage & D3DUSAGE_RENDERTARGET) ||
           (pool == D3DPOOL_DEFAULT && D3d9Format::IsRenderTargetFormat(format));
}

HRESULT Device::DoCreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, void*) {
    if (!texture || !w || !h || w > m_caps.MaxTextureWidth || h > m_caps.MaxTextureHeight ||
        !D3d9Format::IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    // Runs after the size checks and may replace levels, which the constructor below then uses.
    if (!TextureLevels(w, h, usage, format, pool, &levels))
        return D3DERR_INVALIDCALL;
    // A managed texture cannot be dynamic as well.
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    *texture = new Texture2D(this, false, w, h, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT Device::DoCreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** texture, void*) {
    if (!texture || !edge || edge > m_caps.MaxTextureWidth || !D3d9Format::IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    // Cube faces are square, so the edge stands for both width and height.
    if (!TextureLevels(edge, edge, usage, format, pool, &levels))
        return D3DERR_INVALIDCALL;
    *texture = new TextureCube(this, true, edge, edge, levels, usage, format, pool);
    return D3D_OK;
}

}  // namespace D3d9Impl
