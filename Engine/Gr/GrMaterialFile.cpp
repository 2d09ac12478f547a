// Material files: found by name, read once in the background and shared by every material
// that names them; embedded material bytes shared by content; the chunk walk and the readers
// of the "GRMT" header and the "GRSN" layer arrays. Every read stays inside the bytes: a chunk
// or array that would run past them counts as missing.
#include <algorithm>
#include <bit>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrMaterialInt.h"

// The load state of one named file. It and its data record point at each other: this one holds the
// name and the pending read, the other the bytes. It stays in the table after the read, so that
// later requests for the name reach the same data.
class CGrMaterialFile {
public:
    std::u16string m_name;
    HFile m_file = nullptr;  // while a read is pending
    CGrMaterialData* m_data = nullptr;
    // True exactly while the record is on the pending list; LeavePending counts on finding it
    // there.
    bool m_pending = true;
    CHashLink m_link;
};

namespace {

struct AmatFiles {
    THashTable<CGrMaterialFile> table{LINK_OFFSET(CGrMaterialFile, m_link)};
    std::vector<CGrMaterialFile*> pending;
    THashTable<CGrMaterialData> embedded{LINK_OFFSET(CGrMaterialData, m_link)};
};

AmatFiles& Files() {
    static AmatFiles s_files;
    return s_files;
}

void LeavePending(CGrMaterialFile* rec) {
    if (!rec->m_pending)
        return;
    rec->m_pending = false;
    std::vector<CGrMaterialFile*>& pending = Files().pending;
    pending.erase(std::find(pending.begin(), pending.end(), rec));
}

// Destroys a file record: it leaves the table and the pending list; the data record keeps its
// bytes.
void DestroyFile(CGrMaterialFile* rec) {
    LeavePending(rec);
    if (rec->m_file)
        HandleClose(rec->m_file);
    THashTable<CGrMaterialFile>& table = Files().table;
    if (table.IsLinked(rec))
        table.Unlink(rec);
    // Without this the data record would go on to poll, and later destroy, a deleted record.
    if (rec->m_data && rec->m_data->m_file == rec)
        rec->m_data->m_file = nullptr;
    delete rec;
}

std::u16string PrintName(const char16_t* name) {
    if (u32 id = ExtractArchiveFileId(name)) {
        char16_t text[16];
        StrPrintf(text, 16, u"%#08x", id);
        return text;
    }
    return name;
}

// Reads a loaded file into its data record (or an empty block when the bytes are no material
// file).
void TakeContent(CGrMaterialFile* rec) {
    u32 bytes = 0;
    const void* content = FileLock(rec->m_file, &bytes);
    const u8* p = static_cast<const u8*>(content);
    const char* reason = nullptr;
    // The length test comes first because the two words compared below take up bytes 0 to 7.
    if (!content || bytes < 8)
        reason = "No or insufficient data";
    else if (LoadLe32(p) != AMAT_MAGIC)
        reason = "Incorrect signature";
    else if (LoadLe32(p + 4) != AMAT_VERSION)
        reason = "Incorrect version";
    if (reason) {
        LogMsg(2, "Failed to load material from '%S': %s", rec->m_data->PrintName().c_str(), reason);
        // A rejected file still counts as loaded: its record stays, and later requests for the
        // name share the empty block without another read.
        rec->m_data->m_bytes.clear();
    } else {
        rec->m_data->m_bytes.assign(p, p + bytes);
    }
    FileUnlock(rec->m_file, content);
}

// 1 when the load finished or is still pending, 0 when the file could not be opened.
u32 Poll(CGrMaterialFile* rec, bool wait) {
    if (!rec->m_pending)
        return 1;
    // The file is opened by the first poll, not when the record is made.
    if (!rec->m_file) {
        rec->m_file = FileOpen(rec->m_name.c_str(), FILE_OPEN_READ);
        if (!rec->m_file) {
            LeavePending(rec);
            // An archive file number that does not open is settled without a message and keeps its
            // record, with empty data. For other names the 0 below makes PollOrDrop delete the
            // record.
            if (ExtractArchiveFileId(rec->m_name.c_str()))
                return 1;
            LogMsgW(2, u"Material '%s' file not found", rec->m_data->PrintName().c_str());
            return 0;
        }
    }
    // A waiting caller skips this test and locks the file at once; otherwise an unfinished read
    // stays pending for a later poll.
    if (!wait && !FileIsReady(rec->m_file))
        return 1;
    TakeContent(rec);
    HandleClose(rec->m_file);
    rec->m_file = nullptr;
    LeavePending(rec);
    return 1;
}

// Polls and settles a failed poll: the record goes, the data stays empty.
void PollOrDrop(CGrMaterialFile* rec, bool wait) {
    CGrMaterialData* data = rec->m_data;
    if (Poll(rec, wait))
        return;
    DestroyFile(rec);
    data->m_bytes.clear();
}

// Pairs of file bit and renderer bit: file flags 0x200004 become 0x4 | 0x8 = 0xC. File bits
// without a pair, such as 0x8000, are dropped.
constexpr u32 ReadFileBits[][2] = {
    {0x1, 0x1},         {0x2, 0x2},         {0x200000, 0x4},    {0x4, 0x8},         {0x8, 0x10},
    {0x10, 0x20},       {0x20, 0x40},       {0x40, 0x80},       {0x80, 0x100},      {0x100, 0x200},
    {0x200, 0x400},     {0x400, 0x800},     {0x800, 0x1000},    {0x1000, 0x2000},   {0x2000, 0x4000},
    {0x4000, 0x8000},   {0x10000, 0x20000}, {0x20000, 0x40000}, {0x100000, 0x200000},
};

constexpr u8 OP_CODES[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};
constexpr u8 SORT_CODES[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};

// The target of a self-relative offset at field when count 4-byte elements from it lie inside
// [begin, end); null otherwise.
const u8* RelArray(const u8* field, const u8* begin, const u8* end, u64 count) {
    // The offset is signed and counts from the field itself. A field at byte 12 with offset 20
    // gives target 32; in a chunk of 40 bytes two elements fit exactly from there, and three give
    // null.
    const i64 offset = (i32)LoadLe32(field);
    const i64 target = (i64)(field - begin) + offset;
    // The target is compared with the length before it is subtracted from it, so the unsigned
    // difference cannot wrap.
    if (target < 0 || (u64)target > (u64)(end - begin) || count * 4 > (u64)(end - begin) - (u64)target)
        return nullptr;
    return begin + target;
}

}  // namespace

CGrMaterialData::~CGrMaterialData() {
    if (m_file)
        DestroyFile(m_file);
    THashTable<CGrMaterialData>& embedded = Files().embedded;
    if (embedded.IsLinked(this))
        embedded.Unlink(this);
}

const std::vector<u8>& CGrMaterialData::Bytes() {
    // The file record stays attached after a load, and Poll then returns at once.
    if (m_file)
        PollOrDrop(m_file, true);
    return m_bytes;
}

CGrMaterialData* AmatFindOrLoad(const char16_t* name, bool* isNew) {
    AmatFiles& files = Files();
    const u32 hash = StrHash(name);
    CGrMaterialFile* rec =
        files.table.Find(hash, [name](const CGrMaterialFile* f) { return f->m_name == std::u16string_view(name); });
    if (rec) {
        *isNew = false;
        return rec->m_data;
    }
    *isNew = true;
    auto* data = new CGrMaterialData;
    data->m_printName = PrintName(name);
    rec = new CGrMaterialFile;
    rec->m_name = name;
    rec->m_data = data;
    data->m_file = rec;
    files.table.Add(rec, hash);
    files.pending.push_back(rec);
    return data;
}

// A file that cannot be opened shows up here: its record is dropped while the data record lives on
// without bytes, and a later request for that name starts afresh.
void AmatFirstPoll(CGrMaterialData* data) {
    if (data->m_file)
        PollOrDrop(data->m_file, false);
}

CGrMaterialData* AmatFindOrAddEmbedded(const void* bytes, u32 count) {
    AmatFiles& files = Files();
    const u32 hash = HashBytes(BYTE_HASH_SEED, bytes, count);
    // Empty blocks match on size alone, because memcmp must not get the null pointer an empty
    // vector may return.
    CGrMaterialData* data = files.embedded.Find(hash, [bytes, count](const CGrMaterialData* d) {
        return d->m_bytes.size() == count && (!count || !std::memcmp(d->m_bytes.data(), bytes, count));
    });
    if (data)
        return data;
    data = new CGrMaterialData;
    data->m_embedded = true;
    data->m_printName = u"embedded";
    // The bytes are copied. They must not change while the record is in the table, since its hash
    // was taken from them.
    data->m_bytes.assign(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + count);
    files.embedded.Add(data, hash);
    return data;
}

void GrMaterialPollFiles() {
    // A poll may take a record off the list: walk a copy.
    const std::vector<CGrMaterialFile*> pending = Files().pending;
    // A poll deletes at most the record it is given, so the pointers still to come stay valid.
    for (CGrMaterialFile* rec : pending)
        PollOrDrop(rec, false);
}

u32 AmatPendingCount() {
    return (u32)Files().pending.size();
}

u32 AmatFileCount() {
    return Files().table.Count();
}

const u8* AmatFindChunk(const u8* bytes, u64 count, u32 chunkId) {
    if (count < 16)
        return nullptr;
    // The walk starts after the signature and version. Chunks follow each other without padding:
    // one at 8 with size 24 is followed by one at 40. The 64-bit position lets a huge size end the
    // walk instead of wrapping round.
    u64 pos = 8;
    while (pos + 4 <= count) {
        const u32 id = LoadLe32(bytes + pos);
        if (pos + 8 > count)
            return nullptr;
        const u64 size = LoadLe32(bytes + pos + 4);
        // The first chunk with the id decides, even when it runs past the end and a later one
        // would fit. The result points at the chunk's header; the payload starts 8 bytes on.
        if (id == chunkId)
            return pos + 8 + size <= count ? bytes + pos : nullptr;
        pos += 8 + size;
    }
    return nullptr;
}

const u8* AmatFindChunk(const std::vector<u8>& bytes, u32 chunkId) {
    return AmatFindChunk(bytes.data(), bytes.size(), chunkId);
}

bool AmatReadHeader(const std::vector<u8>& bytes, AmatHeader* header) {
    const u8* chunk = AmatFindChunk(bytes, AMAT_DATA_CHUNK_MATERIAL);
    // The fields below fill payload bytes 0 to 23 exactly. On failure the caller's header stays
    // untouched.
    if (!chunk || LoadLe32(chunk + 4) < 24)
        return false;
    header->texArrayRange = chunk[8];
    header->textureCount = chunk[9];
    header->texTransformRange = chunk[10];
    header->sortCode = chunk[11];
    header->bits = LoadLe16(chunk + 12);
    header->textureTypes = LoadLe16(chunk + 14);
    for (u32 i = 0; i < 4; ++i)
        header->levelMasks[i] = LoadLe32(chunk + 16 + 4 * i);
    return true;
}

bool AmatReadLayers(const std::vector<u8>& bytes, AmatLayers* layers) {
    const u8* chunk = AmatFindChunk(bytes, AMAT_DATA_CHUNK_STAGES);
    if (!chunk)
        return false;
    const u64 size = LoadLe32(chunk + 4);
    if (size < 24)
        return false;
    const u8* end = chunk + 8 + size;
    const u64 n = LoadLe32(chunk + 8);
    layers->layerCount = (u32)n;
    const u8** arrays[5] = {&layers->ops, &layers->sets, &layers->slots, &layers->flags, &layers->texLayers};
    // Targets are checked against the whole chunk, its header included. A failure leaves the
    // structure partly filled, so use it only when the result is true.
    for (u32 i = 0; i < 5; ++i) {
        *arrays[i] = RelArray(chunk + 12 + 4 * i, chunk, end, n);
        if (!*arrays[i])
            return false;
    }
    return true;
}

u32 AmatMapOp(u32 fileOp) {
    return fileOp < 16 ? OP_CODES[fileOp] : 0;
}

u32 AmatMapLayerFlags(u32 fileFlags) {
    u32 flags = 0;
    for (const auto& bit : ReadFileBits)
        if (fileFlags & bit[0])
            flags |= bit[1];
    // Normalised: at most one op argument, one colour and one alpha argument; an op argument
    // needs an argument, and without one no argument stays.
    if (std::popcount(flags & GR_TEXFLAG_OP_ARG_MASK) > 1)
        flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    if ((flags & GR_TEXFLAG_ARG_COLOR_MASK) == GR_TEXFLAG_ARG_COLOR_MASK)
        flags &= ~GR_TEXFLAG_ARG_COLOR_MASK;
    if ((flags & GR_TEXFLAG_ARG_ALPHA_MASK) == GR_TEXFLAG_ARG_ALPHA_MASK)
        flags &= ~GR_TEXFLAG_ARG_ALPHA_MASK;
    // This has to follow the two argument checks, since they may have removed the last argument.
    // The final test in turn depends on this one: without an op argument the low seven bits go.
    if ((flags & GR_TEXFLAG_OP_ARG_MASK) && !(flags & GR_TEXFLAG_ARG_MASK))
        flags &= ~GR_TEXFLAG_OP_ARG_MASK;
    if (!(flags & GR_TEXFLAG_OP_ARG_MASK))
        flags &= ~0x7Fu;
    return flags;
}

// The layer must be below layerCount: RelArray checked just that many elements, and none of these
// accessors tests the index.
u32 AmatLayerOp(const AmatLayers& layers, u32 layer) {
    return AmatMapOp(LoadLe32(layers.ops + 4 * layer));
}

u32 AmatLayerFlags(const AmatLayers& layers, u32 layer) {
    return AmatMapLayerFlags(LoadLe32(layers.flags + 4 * layer));
}

i32 AmatLayerSet(const AmatLayers& layers, u32 layer) {
    const i32 set = (i32)LoadLe32(layers.sets + 4 * layer);
    // Values from -3 up pass unchanged and lower ones become -2, so -7 gives -2.
    return set < -3 ? -2 : set;
}

i32 AmatLayerSlot(const AmatLayers& layers, u32 layer) {
    return (i32)LoadLe32(layers.slots + 4 * layer);
}

i32 AmatLayerTexture(const AmatLayers& layers, u32 layer) {
    return (i32)LoadLe32(layers.texLayers + 4 * layer);
}

u32 AmatSortOrder(u8 sortCode) {
    // Codes from 12 up lie outside the table and get 2.
    return sortCode < 12 ? SORT_CODES[sortCode] : 2;
}

// Bits from 0x200 up have no effect. For example, 0x12 gives GR_SHADER_DIFFUSE_ARG and
// GR_SHADER_WIREFRAME.
u32 AmatShaderFlags(u16 bits) {
    u32 flags = 0;
    if (bits & 0x1)
        flags |= GR_SHADER_EFFECT_TRANSFORMS;
    if (bits & 0x6)
        flags |= GR_SHADER_DIFFUSE_ARG;
    if (bits & 0x8)
        flags |= 0x300000;
    if (bits & 0x10)
        flags |= GR_SHADER_WIREFRAME;
    if (bits & 0x20)
        flags |= GR_SHADER_CONSTANT_ARG;
    if (bits & 0x40)
        flags |= GR_SHADER_GENERATED_COORDS;
    if (bits & 0x80)
        flags |= GR_SHADER_TRANSLUCENT;
    if (bits & 0x100)
        flags |= GR_SHADER_MIXED_BLEND;
    return flags;
}
