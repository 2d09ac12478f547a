// The shader cache of a device: compiled shader blobs that binary shaders register, kept once
// per content and counted by reference, and vertex-shader records by key, generated or made
// from a registered blob. A generated program the device refuses is tried again with fewer
// lights, then without haze; a key that still fails leaves its record without a shader, and its
// passes are not drawn.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

namespace {

constexpr u32 BLOB_HASH_SEED = 844963502;
// As a vertex shader id it marks a record whose program is generated from options instead of made
// from a registered blob.
constexpr u32 NONE = 0xFFFFFFFF;

// The parts of a blob copy; offsets are self-relative and were checked with the chunk.
struct BlobView {
    // The view owns nothing: its pointers lead into the blob, which must stay in place while the
    // view is used.
    const u8* base;
    u32 tokenCount;
    const u8* tokens;
    u32 constantCount;
    const u8* constants;
    const u8* names;
    explicit BlobView(const u8* b) : base(b) {
        tokenCount = LoadLe32(b + 8);
        tokens = b + 12 + (i32)LoadLe32(b + 12);
        constantCount = LoadLe32(b + 16);
        // Without constants the two offsets are not read and the pointers stay null, so Constant
        // and Name may be called only with i below constantCount.
        constants = constantCount ? b + 20 + (i32)LoadLe32(b + 20) : nullptr;
        names = constantCount ? b + 24 + (i32)LoadLe32(b + 24) : nullptr;
    }
    const char* Name(u32 i) const {
        const u8* field = names + 4 * i;
        // Each name offset counts from its own slot in the table, not from the start of the table.
        return reinterpret_cast<const char*>(field + (i32)LoadLe32(field));
    }
    // The low half is the first register and the high half the number of registers: 0x00030004 is
    // three registers from 4 on.
    u32 Constant(u32 i) const { return LoadLe32(constants + 4 * i); }
};

struct VsRecord;

// One distinct blob with the programs made from it. The pixel and vertex tables of the cache own
// it; m_shaderData holds the same pointer by id.
struct ShaderData {
    std::atomic<u32> refCount{0};
    // A copy of its own, so the chunk it came from is not needed for later program creation.
    std::vector<u8> blob;
    u32 id = 0;
    bool isPixelShader = false;
    u32 hash = 0;
    std::vector<u32> bindings;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // Set by the first attempt, even a failed one, so that a refused program is not offered to the
    // device on every draw.
    bool pixelTried = false;
    // Not owned here: m_keys owns the records. Release uses this list to find those that must go
    // with the blob.
    std::vector<VsRecord*> vertexRecords;  // vertex blobs: the records made from it
};

// Serves both as key and as cached result. For a program from a blob only vertexShaderId is set in
// the key, and options, format and sources stay 0. A null shader marks a key that failed.
struct VsRecord {
    u32 options = 0;
    u32 format = 0;
    u32 vertexShaderId = NONE;
    u32 texGenCount = 0;
    u32 texGen[8] = {};
    u32 hash = 0;
    std::vector<u32> bindings;
    IDirect3DVertexShader9* shader = nullptr;
};

// Covers the constants and their names as well as the code, because two programs with equal tokens
// but other names need other bindings. Equal hashes only narrow the search; BlobEqual decides.
u32 BlobHash(const BlobView& v) {
    u32 h = BLOB_HASH_SEED;
    h = HashBytes(h, v.tokens, 4 * (size_t)v.tokenCount);
    if (v.constantCount) {
        h = HashBytes(h, v.constants, 4 * (size_t)v.constantCount);
        for (u32 i = 0; i < v.constantCount; ++i) {
            const char* name = v.Name(i);
            h = HashBytes(h, name, std::strlen(name));
        }
    }
    return h;
}

bool BlobEqual(const BlobView& a, const BlobView& b) {
    // The counts must match first, since the comparisons below take their sizes from a alone.
    if (a.tokenCount != b.tokenCount || a.constantCount != b.constantCount)
        return false;
    if (std::memcmp(a.tokens, b.tokens, 4 * (size_t)a.tokenCount))
        return false;
    if (a.constantCount && std::memcmp(a.constants, b.constants, 4 * (size_t)a.constantCount))
        return false;
    // Names are compared as text, not by offset, so blobs that lay out their names differently can
    // still be equal.
    for (u32 i = 0; i < a.constantCount; ++i)
        if (std::strcmp(a.Name(i), b.Name(i)))
            return false;
    return true;
}

// The exclusive or ignores order: sources 1, 2 and 2, 1 hash alike. KeyEqual compares them in
// order and keeps such keys apart.
u32 KeyHash(const VsRecord& k) {
    u32 h = k.vertexShaderId ^ k.options ^ k.format;
    for (u32 i = 0; i < k.texGenCount; ++i)
        h ^= k.texGen[i];
    return h;
}

bool KeyEqual(const VsRecord& a, const VsRecord& b) {
    return a.hash == b.hash && a.options == b.options && a.format == b.format &&
           a.vertexShaderId == b.vertexShaderId && a.texGenCount == b.texGenCount &&
           std::equal(a.texGen, a.texGen + a.texGenCount, b.texGen);
}

// Lowers a refused key's options: one point light fewer, else one directional light fewer,
// else no haze; false when nothing is left to lower.
bool LowerOptions(u32* options) {
    u32& o = *options;
    if (o & SHADER_OPT_POINT_LIGHTS) {
        o -= 1u << 3;
        return true;
    }
    if (o & SHADER_OPT_DIR_LIGHTS) {
        o -= 1;
        return true;
    }
    if (((o & SHADER_OPT_HAZE_MASK) >> SHADER_OPT_HAZE_SHIFT) == SHADER_HAZE_NONE)
        return false;
    o = (o & ~0x7Fu) | SHADER_HAZE_NONE << SHADER_OPT_HAZE_SHIFT;
    return true;
}

}  // namespace

// Shared store of the device's programs. AddData hands out ids that PixelShader and VertexShader
// turn into programs on first use, and Release ends them. The bindings these two return stay in
// the cache and are lost once their record or blob is destroyed.
class CShaderCache {
public:
    explicit CShaderCache(IDirect3DDevice9* device) : m_device(device) {}
    ~CShaderCache();

    u32 AddData(const u8* blob);
    void Release(u32 id);
    IDirect3DPixelShader9* PixelShader(const std::vector<u32>** bindings, u32 id);
    IDirect3DVertexShader9* VertexShader(const std::vector<u32>** bindings, u32 vertexShaderId, u32 options,
                                         u32 format, u32 texGenCount, const u32* texGen, u32 maxBones);

    u32 DataCount() const {
        return (u32)std::count_if(m_shaderData.begin(), m_shaderData.end(), [](ShaderData* d) { return d; });
    }
    u32 KeyCount() const { return (u32)m_keys.size(); }
    u32 RefCount(u32 id) const {
        // An id out of range or already freed counts as 0.
        return id < m_shaderData.size() && m_shaderData[id] ? m_shaderData[id]->refCount.load() : 0;
    }

private:
    void BuildBindings(const BlobView& view, std::vector<u32>* bindings);
    void DestroyRecord(VsRecord* record);
    void DestroyData(ShaderData* data);
    const char* Refusal() const { return D3d9LastShaderError(m_device); }

    // Work buffer for generated code, kept as a member so that its memory is reused from one
    // program to the next.
    std::vector<u32> m_tokens;
    IDirect3DDevice9* m_device;
    // Owns the vertex records. It is a multimap since different keys can share a hash.
    std::unordered_multimap<u32, VsRecord*> m_keys;
    // Indexed by id; a null slot is a freed id that waits in m_freeIds.
    std::vector<ShaderData*> m_shaderData;
    std::vector<u32> m_freeIds;
    std::unordered_multimap<u32, ShaderData*> m_pixelData;
    std::unordered_multimap<u32, ShaderData*> m_vertexData;
};

// Destroys everything whatever the reference counts say. m_shaderData is not walked, because its
// pointers are the ones the two tables have just freed.
CShaderCache::~CShaderCache() {
    for (auto& [hash, record] : m_keys)
        DestroyRecord(record);
    m_keys.clear();
    for (auto* table : {&m_pixelData, &m_vertexData}) {
        for (auto& [hash, data] : *table)
            DestroyData(data);
        table->clear();
    }
}

void CShaderCache::DestroyRecord(VsRecord* record) {
    if (record->shader)
        record->shader->Release();
    delete record;
}

// Leaves vertexRecords alone: its two callers have destroyed those records before.
void CShaderCache::DestroyData(ShaderData* data) {
    if (data->pixelShader)
        data->pixelShader->Release();
    delete data;
}

// Returns the id of an equal blob if one is registered, else copies the blob and gives it an id.
// Either way one reference is added, so each call needs its own Release.
u32 CShaderCache::AddData(const u8* blob) {
    ASSERTMSG(blob && LoadLe32(blob + 8), "shader && shader->tokenCount");
    const BlobView view(blob);
    // The first token tells the kind, which is why a blob without tokens is not accepted.
    const bool pixel = LoadLe32(view.tokens) >= 0xFFFF0000u;
    const u32 hash = BlobHash(view);
    auto& table = pixel ? m_pixelData : m_vertexData;
    ShaderData* data = nullptr;
    for (auto [it, end] = table.equal_range(hash); it != end; ++it)
        if (BlobEqual(BlobView(it->second->blob.data()), view)) {
            data = it->second;
            break;
        }
    if (!data) {
        data = new ShaderData;
        // The length at byte 4 leaves out the 8-byte header. Self-relative offsets stay right in
        // the copy, as fields and targets move together.
        data->blob.assign(blob, blob + 8 + (size_t)LoadLe32(blob + 4));
        data->isPixelShader = pixel;
        data->hash = hash;
        // The id freed last is used again first; only without a free id does the table grow by one
        // slot.
        if (!m_freeIds.empty()) {
            data->id = m_freeIds.back();
            m_freeIds.pop_back();
        } else {
            data->id = (u32)m_shaderData.size();
        }
        if (m_shaderData.size() <= data->id)
            m_shaderData.resize(data->id + 1, nullptr);
        m_shaderData[data->id] = data;
        table.emplace(hash, data);
    }
    data->refCount.fetch_add(1);
    return data->id;
}

void CShaderCache::Release(u32 id) {
    ShaderData* data = id < m_shaderData.size() ? m_shaderData[id] : nullptr;
    ASSERTMSG(data, "ptr");
    // Before the last reference goes, the vertex records made from the blob are removed. The id
    // can be handed out again for another blob, and a record left under it would then return the
    // old program.
    if (data->refCount.load() == 1) {
        m_shaderData[id] = nullptr;
        m_freeIds.push_back(id);
        for (VsRecord* record : data->vertexRecords) {
            for (auto [it, end] = m_keys.equal_range(record->hash); it != end; ++it)
                if (it->second == record) {
                    m_keys.erase(it);
                    break;
                }
            DestroyRecord(record);
        }
        data->vertexRecords.clear();
    }
    const u32 previous = data->refCount.fetch_sub(1);
    ASSERTMSG(previous, "prevCount");
    // Equal hashes are told apart by address here too. The table entry goes before the data, so
    // the table holds no dead pointer.
    if (previous == 1) {
        auto& table = data->isPixelShader ? m_pixelData : m_vertexData;
        for (auto [it, end] = table.equal_range(data->hash); it != end; ++it)
            if (it->second == data) {
                table.erase(it);
                break;
            }
        DestroyData(data);
    }
}

// The rows a program names of each built-in matrix bind the matrix itself when they are its
// first rows, one register each, in consecutive registers: the device uploads the matrix
// transposed, row after row, so row k lands in the register that names it. The matrix's word is
// the first row's register with the row count.
static std::vector<std::pair<u32, u32>> MatrixRowBindings(const BlobView& view, std::vector<bool>* bound) {
    struct Row {
        u32 id, row, word, index;
    };
    std::vector<Row> rows;
    for (u32 i = 0; i < view.constantCount; ++i) {
        u32 id, row;
        if (Dx9ShaderConstRowFromName(view.Name(i), &id, &row))
            rows.push_back({id, row, view.Constant(i), i});
    }
    // Brings the rows of each matrix together in ascending order, so that the loop below can
    // compare row k with register first + k.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.id != b.id ? a.id < b.id : a.row < b.row; });
    std::vector<std::pair<u32, u32>> pairs;
    for (size_t first = 0; first < rows.size();) {
        size_t end = first;
        bool whole = true;
        for (; end < rows.size() && rows[end].id == rows[first].id; ++end) {
            const u32 k = (u32)(end - first);
            whole = whole && rows[end].row == k && rows[end].word >> 16 == 1 &&
                    (rows[end].word & 0xFFFF) == (rows[first].word & 0xFFFF) + k;
        }
        if (whole) {
            pairs.emplace_back(rows[first].id, (rows[first].word & 0xFFFF) | (u32)(end - first) << 16);
            // Marks the constants covered by the matrix pair, so that BuildBindings does not bind
            // them a second time.
            for (size_t r = first; r < end; ++r)
                (*bound)[rows[r].index] = true;
        }
        first = end;
    }
    return pairs;
}

// Writes a flat list of id and register word in turn, sorted by id. For a row constant inside a
// whole matrix, only the matrix's pair appears.
void CShaderCache::BuildBindings(const BlobView& view, std::vector<u32>* bindings) {
    bindings->clear();
    auto getConst = GrDdiCallbackAs<u32 (*)(const char*, u32)>(Dx9Callbacks(), 24);
    std::vector<bool> bound(view.constantCount, false);
    std::vector<std::pair<u32, u32>> pairs = MatrixRowBindings(view, &bound);
    for (u32 i = 0; i < view.constantCount; ++i) {
        if (bound[i])
            continue;
        const char* name = view.Name(i);
        u32 id = Dx9ShaderConstFromName(name);
        if (id == SHADER_CONST_MATERIAL)
            id = SHADER_CONST_MATERIAL + getConst(name, view.Constant(i) >> 16);
        pairs.emplace_back(id, view.Constant(i));
    }
    // A stable sort keeps constants with the same id in the order in which they were added.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, reg] : pairs) {
        bindings->push_back(id);
        bindings->push_back(reg);
    }
}

// Creates the program on the first call and returns the stored result from then on, null if the
// device refused it. The bindings are filled in either case.
IDirect3DPixelShader9* CShaderCache::PixelShader(const std::vector<u32>** bindings, u32 id) {
    ASSERTMSG(id < m_shaderData.size(), "pixelShaderId < m_shaderData.Count()");
    ShaderData* data = m_shaderData[id];
    ASSERTMSG(data && data->id == id, "ptr->id == pixelShaderId");
    ASSERTMSG(data->isPixelShader, "ptr->isPixelShader");
    if (!data->pixelTried) {
        data->pixelTried = true;
        const BlobView view(data->blob.data());
        if (FAILED(m_device->CreatePixelShaderFromBlob(view.tokens, 4 * view.tokenCount, &data->pixelShader))) {
            data->pixelShader = nullptr;
            LogMsg(2, "The device refused pixel shader %u: %s", id, Refusal());
        }
        BuildBindings(view, &data->bindings);
    }
    *bindings = &data->bindings;
    return data->pixelShader;
}

// Looks the key up and makes the program if it is new. Null means that the device has no program
// for the key; the answer is kept, so a failed key costs its attempts only once.
IDirect3DVertexShader9* CShaderCache::VertexShader(const std::vector<u32>** bindings, u32 vertexShaderId,
                                                   u32 options, u32 format, u32 texGenCount, const u32* texGen,
                                                   u32 maxBones) {
    VsRecord key;
    key.vertexShaderId = vertexShaderId;
    if (vertexShaderId == NONE) {
        // The sources are copied into the key's fixed array of eight, so the count has to be
        // tested before the copy.
        ASSERTMSG(texGenCount < 8, "texGenCount < arrsize(key.texGen)");
        key.options = options;
        key.format = format;
        key.texGenCount = texGenCount;
        std::copy(texGen, texGen + texGenCount, key.texGen);
    }
    key.hash = KeyHash(key);
    for (auto [it, end] = m_keys.equal_range(key.hash); it != end; ++it)
        if (KeyEqual(*it->second, key)) {
            *bindings = &it->second->bindings;
            return it->second->shader;
        }
    auto* record = new VsRecord(key);
    // Stored before the program is made, so that a failure is remembered as well.
    m_keys.emplace(key.hash, record);
    *bindings = &record->bindings;
    if (vertexShaderId == NONE) {
        // Only this copy is lowered. The record stays under the options asked for, so the next
        // request with them finds the reduced program instead of starting over.
        u32 tried = options;
        for (;;) {
            // Each round generates code and bindings anew, so on success the bindings belong to
            // the program that the device took, not to the one first asked for.
            if (Dx9ShaderGenerate(&m_tokens, &record->bindings, tried, format, texGenCount, texGen, maxBones) &&
                SUCCEEDED(m_device->CreateVertexShaderFromBlob(m_tokens.data(), 4 * (u32)m_tokens.size(),
                                                               &record->shader)))
                break;
            record->shader = nullptr;
            LogMsg(2, "Failed to create vertex shader, reducing complexity.\n");
            if (!LowerOptions(&tried)) {
                LogMsg(2, "No vertex shader for options 0x%x, format 0x%x: %s", options, format, Refusal());
                // The bindings of the last refused attempt match no program, so they are dropped.
                record->bindings.clear();
                break;
            }
        }
        return record->shader;
    }
    ShaderData* data = vertexShaderId < m_shaderData.size() ? m_shaderData[vertexShaderId] : nullptr;
    ASSERTMSG(data, "data");
    ASSERTMSG(!data->isPixelShader, "!vsData->isPixelShader");
    ASSERTMSG(data->id == vertexShaderId, "data->id == vertexShaderId");
    // Ties the record to its blob, so that Release can remove it together with the last reference.
    data->vertexRecords.push_back(record);
    const BlobView view(data->blob.data());
    BuildBindings(view, &record->bindings);
    // A program from a blob is fixed and cannot be lowered, so one refusal is final.
    if (FAILED(m_device->CreateVertexShaderFromBlob(view.tokens, 4 * view.tokenCount, &record->shader))) {
        record->shader = nullptr;
        LogMsg(2, "The device refused vertex shader %u: %s", vertexShaderId, Refusal());
    }
    return record->shader;
}

CShaderCache* ShaderCacheCreate(IDirect3DDevice9* device) {
    return new CShaderCache(device);
}

// Ends all programs, including those still referenced; ids and bindings obtained from this cache
// must not be used afterwards.
void ShaderCacheDestroy(CShaderCache* cache) {
    delete cache;
}

u32 ShaderCacheAddData(CShaderCache* cache, const void* blob) {
    return cache->AddData(static_cast<const u8*>(blob));
}

void ShaderCacheRelease(CShaderCache* cache, u32 id) {
    cache->Release(id);
}

IDirect3DPixelShader9* ShaderCacheGetPixelShader(CShaderCache* cache, const std::vector<u32>** bindings, u32 id) {
    return cache->PixelShader(bindings, id);
}

// With a vertexShaderId other than NONE, the options, format and sources have no effect on the
// result.
IDirect3DVertexShader9* ShaderCacheGetVertexShader(CShaderCache* cache, const std::vector<u32>** bindings,
                                                   u32 vertexShaderId, u32 options, u32 vertexFormat,
                                                   u32 texGenCount, const u32* texGen, u32 maxBones) {
    return cache->VertexShader(bindings, vertexShaderId, options, vertexFormat, texGenCount, texGen, maxBones);
}

u32 ShaderCacheDataCount(const CShaderCache* cache) {
    return cache->DataCount();
}

// Counts failed keys too, since their records stay in the cache.
u32 ShaderCacheKeyCount(const CShaderCache* cache) {
    return cache->KeyCount();
}

u32 ShaderCacheRefCount(const CShaderCache* cache, u32 id) {
    return cache->RefCount(id);
}
