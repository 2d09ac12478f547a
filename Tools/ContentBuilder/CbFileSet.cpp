/*
 * Generates a repeatable set of files, prepares them for serving and fills a starting archive with
 * older versions. The set comes first: sizes, content seeds and dependencies are drawn from one
 * seeded generator, and the program file and dependency table are added last. The store then holds
 * each current file whole and, where an older version exists, also as a delta against it. The
 * archive gets the older versions only, so whoever starts from it has the bytes those deltas build
 * on.
 */
#include "Tools/ContentBuilder/CbFileSet.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "Base/Compress/CmpApi.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Services/Profile.h"
#include "Base/Services/Random.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Net/FileCli/FcDep.h"
#include "Tools/ContentBuilder/CbMap.h"
#include "Tools/ContentBuilder/CbTextures.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

constexpr u32 FIRST_BASE = 0x10000;
// File 5 is 0x200005 and its older version 0x100005. Generated base ids, older ids and current ids
// stay apart as long as a set has fewer than 0xF0000 files.
constexpr u32 FIRST_FILE = 0x200000;
constexpr u32 OLDER_OFFSET = 0x100000;  // older versions get lower numbers
constexpr u32 STORE_THREADS = 4;        // compressing workers of a large set
constexpr u32 RUN_MIN = 128;            // random runs of 128..255 bytes
constexpr u32 COPY_MIN = 300;           // copies of 300..599 bytes: past the longest match
constexpr u32 COPY_REACH = 30000;       // from within the compressor's window

// Leading bytes of every kind the client classifies.
const char* const s_kindHeads[] = {
    "plain", "ATEX", "ATTX", "ffvh\x02", "ffvh\x03", "ffvh\x05", "ffvh\x08",
};
const char* const MAP_HEAD = "ffvh\x03";
const char* const MODEL_HEAD = "ffvh\x02";
const char* const UI_MODEL_HEAD = "ffvh\x05";

std::string BuildMap(u32 seed, u32 fileId) {
    CbMapParams params;
    params.seed = seed;
    params.fileId = fileId;
    return CbMapBuild(params).bytes;
}

// A packed sample model of the head's kind; variant picks one of the two props.
std::string BuildModel(const char* head, u32 variant) {
    // Only the variant's low bit counts, so adding 1 always switches between the cape and the
    // prop. The UI head has a single sample and ignores the variant.
    const MpBytes bytes = !strcmp(head, UI_MODEL_HEAD) ? MpPackModel(MpSampleUiModel())
                          : variant & 1                ? MpPackModel(MpSampleCape())
                                                       : MpPackModel(MpSampleProp());
    return std::string(bytes.begin(), bytes.end());
}

// With old the result is a delta, which needs the same old bytes to expand; without it the result
// stands alone.
std::string Compress(const std::string& data, const std::string* old) {
    std::string out(data.size(), '\0');
    u32 bytes = 0;
    CmpCompress(out.data(), &bytes, data.data(), (u32)data.size(), old ? old->data() : nullptr,
                old ? (u32)old->size() : 0, 0);
    out.resize(bytes);
    return out;
}

// Content after the head, up to `bytes` in all: random runs, which do not compress, and copies
// of an earlier stretch of the file within the compressor's window, which compress to a few
// bytes; about half of each. Both are cheap for the compressor's match search (short hash
// chains, or a longest match found at the first candidate), so that large sets build fast.
void FillContent(u32 seed, u32 bytes, std::string* data) {
    // The state must not be zero, or the generator would return zero for ever. The seed has 32
    // bits and cannot clear the constant's upper half.
    u64 x = 0x9E3779B97F4A7C15ull ^ seed;
    auto next = [&x] {  // xorshift64*
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        return x * 0x2545F4914F6CDD1Dull;
    };
    data->reserve(bytes);
    while (data->size() < bytes) {
        u64 r = next();
        u32 left = bytes - (u32)data->size();
        if ((r & 1) && data->size() >= COPY_MIN) {
            u32 span = data->size() < COPY_REACH ? (u32)data->size() : COPY_REACH;
            // The start lies between span and COPY_MIN bytes back: with 1000 bytes written, from
            // falls in 0 to 700. A copy longer than its distance goes on into bytes it has just
            // appended, so it must run one byte at a time.
            u32 from = (u32)data->size() - COPY_MIN - (u32)((r >> 8) % (span - COPY_MIN + 1));
            u32 len = COPY_MIN + (u32)((r >> 40) % COPY_MIN);
            len = len < left ? len : left;
            for (u32 k = 0; k < len; ++k)  // may overlap its own output, like the decoder's copies
                data->push_back((*data)[from + k]);
        } else {
            u32 len = RUN_MIN + (u32)((r >> 8) % RUN_MIN);
            // The last piece is cut to what is left, so the content ends at exactly the size asked
            // for.
            len = len < left ? len : left;
            for (u32 k = 0; k < len; k += 8) {
                u64 w = next();
                for (u32 b = 0; b < 8 && k + b < len; ++b)
                    data->push_back((char)(w >> (8 * b)));
            }
        }
    }
}

}  // namespace

void CbBuildFileSet(const CbFileSetParams& params, CbFileSet* set) {
    *set = CbFileSet{};
    CParkMiller gen;
    RandomParkMillerSeed(&gen, params.seed);
    const bool given = !params.bases.empty();
    // Base ids from the caller also set the number of files, and params.count is then ignored.
    const u32 count = given ? (u32)params.bases.size() : params.count;
    auto base = [&](u32 i) { return given ? params.bases[i] : FIRST_BASE + i; };
    for (u32 i = 0; i < count; ++i) {
        CbFile f;
        f.baseId = base(i);
        f.fileId = FIRST_FILE + i;
        u32 bytes = RandomParkMillerRange(&gen, params.minBytes, params.maxBytes);
        if (params.spread && params.minBytes) {
            // Turns the even draw into one even in the logarithm, so small files are as common as
            // large ones. From 1000 to 100000, a draw halfway along gives about 10000 instead of
            // 50500.
            double ratio = (double)params.maxBytes / params.minBytes;
            double at = (double)(bytes - params.minBytes) / (params.maxBytes - params.minBytes + 1);
            bytes = (u32)(params.minBytes * pow(ratio, at));
        }
        const char* head = s_kindHeads[i % std::size(s_kindHeads)];
        // Drawn for every file, even for textures, which do not use it, so that a file's kind does
        // not shift the draws after it.
        const u32 contentSeed = RandomParkMillerNext(&gen);
        const u32 magic = !strcmp(head, "ATEX") ? ATEX_MAGIC : !strcmp(head, "ATTX") ? ATTX_MAGIC : 0;
        const bool map = params.maps && !strcmp(head, MAP_HEAD);
        const bool model = params.models && (!strcmp(head, MODEL_HEAD) || !strcmp(head, UI_MODEL_HEAD));
        if (magic) {
            f.data = CbPickTexture(magic, bytes, i).data;  // real textures, which the client expands
        } else if (map) {
            f.data = BuildMap(contentSeed, f.fileId);
        } else if (model) {
            f.data = BuildModel(head, contentSeed);
        } else {
            f.data = head;
            FillContent(contentSeed, bytes, &f.data);
        }
        // Shared dependencies: each file needs one or two of the first twenty.
        if (i >= 20) {
            // Only files from the twentieth on have dependencies, and these point at earlier files
            // that have none, so no chain or cycle can form among generated ids.
            f.deps.push_back(base(RandomParkMillerRange(&gen, 0, 19)));
            if (i % 3 == 0)
                f.deps.push_back(base(RandomParkMillerRange(&gen, 0, 19)));
            if (f.deps.size() == 2 && f.deps[0] == f.deps[1])
                f.deps.pop_back();
        }
        // Given content replaces the generated bytes only after all draws are made, so naming one
        // file leaves the others as they were.
        const auto named = params.named.find(f.baseId);
        if (named != params.named.end())
            f.data = named->second;
        // With olderEvery 5, files 1, 6 and 11 get an older version. A named file gets none.
        if (params.olderEvery && i % params.olderEvery == 1 && named == params.named.end()) {
            CbFile old = f;
            old.fileId = f.fileId - OLDER_OFFSET;
            old.data = f.data;
            if (magic) {
                old.data = CbPickTexture(magic, bytes, i + 1).data;  // another texture of about the size
            } else if (map) {
                old.data = BuildMap(contentSeed + 1, old.fileId);  // another map
            } else if (model) {
                old.data = BuildModel(MODEL_HEAD, contentSeed + 1);  // another prop
            } else {
                // The length stays the same, and the exclusive or guarantees that each touched
                // byte really differs.
                for (size_t at = 0; at < old.data.size(); at += 97)
                    old.data[at] ^= 0x20;  // a previous version: mostly the same bytes
            }
            set->older.push_back(old);
        }
        set->files.push_back(f);
        if (!given)
            (i % 2 ? set->manifest2 : set->manifest1).push_back(f.baseId);
    }
    // The program and the table take the two file numbers after the last generated file and stand
    // in neither manifest.
    CbFile program{FIRST_FILE + count, FC_BASE_PROGRAM, std::string(4096, 'P'), {}};
    set->programFileId = program.fileId;
    set->files.push_back(program);
    CbFile table{FIRST_FILE + count + 1, FC_BASE_DEPENDENCY_TABLE, {}, {}};
    set->tableFileId = table.fileId;
    set->files.push_back(table);
    // Built once the table's own entry is in the set, because the table lists itself. It holds ids
    // and not contents, so filling in the data afterwards does not make it out of date.
    set->files.back().data = CbBuildTable(*set);
}

std::string CbBuildTable(const CbFileSet& set) {
    // Starts with a zero word; then each file gives its file id, base id, dependencies and a
    // closing zero. A file with one dependency takes four words, 16 bytes. A dependency of 0 would
    // end its list early.
    std::string t(4, '\0');
    auto word = [&t](u32 v) {
        char b[4];
        StoreLe32(b, v);
        t.append(b, 4);
    };
    for (const CbFile& f : set.files) {
        word(f.fileId);
        word(f.baseId);
        for (u32 d : f.deps)
            word(d);
        word(0);
    }
    return t;
}

u32 CbFileCrc(u32 fileId, const std::string& data) {
    u8 id[4];
    StoreLe32(id, fileId);
    // The checksum runs on over the id's four bytes, so equal contents under different file ids
    // normally give different values.
    return CrcCompute(CrcCompute(0, data.data(), (u32)data.size()), id, 4);
}

void CbBuildStore(const CbFileSet& set, CbFileStore* store) {
    store->clear();
    std::map<u32, const CbFile*> olderByBase;
    for (const CbFile& f : set.older)
        olderByBase[f.baseId] = &f;
    // The entries first; then workers compress one file at a time, each into its own entry.
    std::vector<std::pair<const CbFile*, CbServedFile*>> work;
    for (const CbFile& f : set.files)
        work.emplace_back(&f, &(*store)[f.fileId]);
    // The shared counter hands each index to one worker, and a worker stops at its first index
    // past the end.
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next++) < work.size();) {
            const CbFile& f = *work[i].first;
            CbServedFile& s = *work[i].second;
            s.fileId = f.fileId;
            s.outputBytes = (u32)f.data.size();
            s.crc = CbFileCrc(f.fileId, f.data);
            s.whole = set.storedIds.count(f.fileId) ? f.data : Compress(f.data, nullptr);
            // Workers share this map, so they use find: operator[] could insert and change it
            // under the others. The delta is kept under the older version's file id, which tells
            // what it applies to.
            auto old = olderByBase.find(f.baseId);
            if (old != olderByBase.end())
                s.deltas[old->second->fileId] = Compress(f.data, &old->second->data);
        }
    };
    u32 threads = std::thread::hardware_concurrency();
    // The count may be reported as 0 when unknown, which becomes one thread. The calling thread
    // works too, so the pool holds one fewer.
    threads = threads < 2 ? 1 : threads > STORE_THREADS ? STORE_THREADS : threads;
    std::vector<std::thread> pool;
    for (u32 t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
}

void CbWriteStartingArchive(FileMgrArchive* archive, const CbFileSet& set, u32 clientPort) {
    // The base id is linked to the older file once its stream is closed. Files without an older
    // version are not written.
    for (const CbFile& f : set.older) {
        u32 opened = 0;
        FileMgrWriteStream(archive, f.fileId, 0, f.data.data(), (u32)f.data.size(), 0, &opened);
        FileMgrCloseStream(archive, f.fileId, 0, &opened);
        FileMgrLink(archive, f.baseId, f.fileId);
    }
    HProfile profile = ProfileOpen();
    ProfileSetUnsigned(profile, u"File", u"ClientPort", clientPort, 0);
    TArray<char16_t> text;
    ProfileFormat(profile, &text);
    HandleClose(profile);
    // The settings text is stored as file 1 in UTF-16: the byte order mark FF FE comes first, then
    // each unit with its low byte first to match.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += (char)(c & 0xFF);
        bytes += (char)(c >> 8);
    }
    u32 opened = 0;
    FileMgrWriteStream(archive, 1, 0, bytes.data(), (u32)bytes.size(), 0, &opened);
    FileMgrCloseStream(archive, 1, 0, &opened);
}
