/*
 * The road's content is cached on disk between starts. SbRoadContentGet forms a key from the
 * identities of the build's inputs, takes an exclusive lock in the folder and hands back the kept
 * build if its stored key is the same; otherwise it builds the content and replaces the kept file.
 * SbRoadContentWrite and SbRoadContentRead mirror one byte layout, so a change to one needs the
 * same change in the other. Trouble with the folder or the kept file leads to a build, so the call
 * fails only when the build does.
 */
#include "Tools/Sandbox/SbRoadContent.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "Base/Rtl/ByteOrder.h"
#include "Tools/ContentBuilder/CbSign.h"

namespace {

constexpr u32 CONTENT_MAGIC = 0x43524254;  // "TBRC"
// Raise this when the order or width of the fields changes: SbRoadContentRead compares it before
// it decodes the key.
constexpr u32 CONTENT_VERSION = 1;
constexpr char CONTENT_FILE[] = "content", LOCK_FILE[] = "lock";

// One input of the build by what tells a rebuilt file from the one before; empty when it cannot
// be looked at.
std::string Identity(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st))
        return {};
    char text[160];
    // The nanoseconds tell apart two builds made within one second. The numbers take under 100
    // characters, so the text is not cut short.
    snprintf(text, sizeof text, " %llu %llu %lld %lld.%09ld", (unsigned long long)st.st_dev,
             (unsigned long long)st.st_ino, (long long)st.st_size, (long long)st.st_mtim.tv_sec,
             st.st_mtim.tv_nsec);
    return path + text;
}

void Put32(std::string* out, u32 v) {
    char b[4];
    StoreLe32(b, v);
    out->append(b, 4);
}

void PutBytes(std::string* out, const std::string& bytes) {
    Put32(out, (u32)bytes.size());
    out->append(bytes);
}

// Reads the kept bytes front to back; every read fails once one has run past the end.
class CReader {
public:
    explicit CReader(const std::string& bytes) : m_bytes(bytes) {}
    bool U32(u32* v) {
        // m_at never passes the size, so the subtraction cannot wrap.
        if (m_bytes.size() - m_at < 4)
            return false;
        *v = LoadLe32(m_bytes.data() + m_at);
        m_at += 4;
        return true;
    }
    bool Bytes(std::string* out) {
        u32 n;
        // A length beyond what is left fails before anything is copied, but the position is
        // already past the length word, so a caller stops at the first false.
        if (!U32(&n) || m_bytes.size() - m_at < n)
            return false;
        out->assign(m_bytes, m_at, n);
        m_at += n;
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    // Only a reference: the bytes must outlive the reader.
    const std::string& m_bytes;
    size_t m_at = 0;
};

bool ReadFile(const std::string& path, std::string* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    struct stat st;
    // The size only spares regrowth; the loop below reads to the end of the file whatever it says.
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0)
        bytes->reserve((size_t)st.st_size);
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes->append(chunk, n);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// Written beside the kept file and renamed over it, so that a reader sees the old build or the
// new one whole.
bool WriteFileWhole(const std::string& path, const std::string& bytes) {
    // The same folder keeps the rename within one file system, where it replaces the target in one
    // step; the process id keeps two writers' files apart.
    const std::string temporary = path + "." + std::to_string(getpid());
    FILE* f = fopen(temporary.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It stands
    // before the && so that the file is closed after a short write too.
    ok = fclose(f) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

}  // namespace

bool SbRoadContentBuild(const SbRoadParams& params, SbRoadContent* content) {
    CbFileSet set;
    if (!SbRoadBuildSet(params, &set))
        return false;
    content->programFileId = set.programFileId;
    content->tableFileId = set.tableFileId;
    content->fileCount = (u32)set.files.size();
    // Entries of an earlier build must not mix with this one's. A failed build has returned by now
    // with the content untouched.
    content->store.clear();
    CbBuildStore(set, &content->store);
    return true;
}

std::string SbRoadContentKey(const std::string& builderPath, const SbRoadParams& params) {
    std::string key;
    for (const std::string& path : {builderPath, params.programPath, params.portalPath, CbPublisherKeyDefaultPath()}) {
        // An unset path still takes a line, so the inputs keep their places: without a portal
        // library the third line is "-".
        if (path.empty()) {
            key += "-\n";
            continue;
        }
        const std::string identity = Identity(path);
        if (identity.empty())
            return {};
        key += identity + "\n";
    }
    return key + "bytes " + std::to_string(params.minBytes) + "," + std::to_string(params.maxBytes) + "\n";
}

std::string SbRoadContentWrite(const std::string& key, const SbRoadContent& content) {
    // An estimate for the reserve only: the fixed words take 28 of the 64 bytes, a served file has
    // five words (20 bytes) besides its stream, and a delta two (8 bytes).
    size_t size = 64 + key.size();
    for (const auto& [id, served] : content.store) {
        size += 20 + served.whole.size();
        for (const auto& [older, delta] : served.deltas)
            size += 8 + delta.size();
    }
    std::string out;
    out.reserve(size);
    Put32(&out, CONTENT_MAGIC);
    Put32(&out, CONTENT_VERSION);
    PutBytes(&out, key);
    Put32(&out, content.programFileId);
    Put32(&out, content.tableFileId);
    Put32(&out, content.fileCount);
    Put32(&out, (u32)content.store.size());
    for (const auto& [id, served] : content.store) {
        // The map's own key is not written; the reader files the entry under this number again.
        Put32(&out, served.fileId);
        Put32(&out, served.outputBytes);
        Put32(&out, served.crc);
        PutBytes(&out, served.whole);
        Put32(&out, (u32)served.deltas.size());
        for (const auto& [older, delta] : served.deltas) {
            Put32(&out, older);
            PutBytes(&out, delta);
        }
    }
    return out;
}

bool SbRoadContentRead(const std::string& bytes, const std::string& key, SbRoadContent* content) {
    CReader in(bytes);
    u32 magic, version, count;
    std::string keptKey;
    // Decoded aside and moved out at the very end, which is what leaves the caller's content
    // untouched on failure.
    SbRoadContent read;
    if (!in.U32(&magic) || magic != CONTENT_MAGIC || !in.U32(&version) || version != CONTENT_VERSION ||
        !in.Bytes(&keptKey) || keptKey != key || !in.U32(&read.programFileId) || !in.U32(&read.tableFileId) ||
        !in.U32(&read.fileCount) || !in.U32(&count))
        return false;
    for (u32 n = 0; n < count; ++n) {
        CbServedFile served;
        u32 deltas;
        if (!in.U32(&served.fileId) || !in.U32(&served.outputBytes) || !in.U32(&served.crc) ||
            !in.Bytes(&served.whole) || !in.U32(&deltas))
            return false;
        // A wildly large count cannot run on: each round needs at least eight bytes, so the reads
        // fail at the end of the data. A repeated number fails too.
        for (u32 d = 0; d < deltas; ++d) {
            u32 older;
            std::string delta;
            if (!in.U32(&older) || !in.Bytes(&delta) || !served.deltas.emplace(older, std::move(delta)).second)
                return false;
        }
        const u32 id = served.fileId;
        if (!read.store.emplace(id, std::move(served)).second)
            return false;
    }
    if (!in.AtEnd())
        return false;
    *content = std::move(read);
    return true;
}

bool SbRoadContentGet(const std::string& folder, const SbRoadParams& params, SbRoadContent* content) {
    // The sandbox's own image by the file it was started from.
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const std::string key = self.empty() ? std::string() : SbRoadContentKey(self, params);
    std::filesystem::create_directories(folder, error);
    // An empty key takes the same way out as a folder that cannot be used. The lock has a file of
    // its own because the rename puts a new file in the content's place, and a lock on the old one
    // would no longer hold off later starts.
    const int lock = key.empty() ? -1 : open((folder + "/" + LOCK_FILE).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX)) {
        fprintf(stderr, "road: the content folder %s cannot be used; the content is built for this start\n",
                folder.c_str());
        if (lock >= 0)
            close(lock);
        return SbRoadContentBuild(params, content);
    }
    const std::string path = folder + "/" + CONTENT_FILE;
    std::string kept;
    // Read only under the lock, so a start that waited for another finds what that one has just
    // kept.
    bool ok = ReadFile(path, &kept) && SbRoadContentRead(kept, key, content);
    if (ok) {
        fprintf(stderr, "road: content read from %s\n", path.c_str());
    } else if ((ok = SbRoadContentBuild(params, content))) {
        if (WriteFileWhole(path, SbRoadContentWrite(key, *content)))
            fprintf(stderr, "road: content built and kept in %s\n", path.c_str());
        else
            fprintf(stderr, "road: content built; %s cannot be written\n", path.c_str());
    }
    // The lock goes with the descriptor.
    close(lock);
    return ok;
}
