// The content archive against SQLite (one table of blobs keyed by file number, WAL mode) and a
// folder of files (one file per number): random whole-file reads with a warm cache, files
// written and committed per second, and the open of a 50,000-file store. All three hold the
// same bytes per number; the archive also stores them compressed (ArchiveRead: every read
// checks the stored bytes' checksum and decodes them) and raw (ArchiveReadRaw: the checksum
// only), while SQLite and the folder hand back their bytes unchecked. The pairs that do the
// same work as the compressed archive keep each file deflated (zlib, level 6, after a 4-byte
// raw size) in a second SQLite table and a second folder, and inflate it on every read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Bench/BenchSmoke.h"

namespace {

// The smoke run's store is a hundredth of the size: the whole store takes minutes to write.
const u32 FILES = BenchSize(50000u, 500u);
// Files also stored without compression, to show the archive's own read path.
const u32 RAW_FILES = FILES / 10;

// Widens each char to one UTF-16 unit without decoding anything, so it is right only for ASCII
// paths, such as the ones built here.
std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Polls the archive every 50 microseconds and returns only once it reports itself idle. The commit
// benchmark calls this inside its timed loop, so a figure there can include up to about one such
// sleep.
void WaitIdle(FileMgrArchive* a) {
    while (!FileMgrIsArchiveIdle(a))
        usleep(50);
}

// Content of file n: 1 KiB to 256 KiB, log-uniform, about half compressible.
std::vector<u8> Content(u32 n) {
    // The file number is the seed, so a number gives the same bytes in each store and the same
    // work to both commit benchmarks.
    std::mt19937 rng(n);
    // The exponent is what is uniform, not the size: 10 gives 1,024 bytes, 14 gives 16,384, and
    // the top stays just under 2^18 = 262,144. Small files are therefore as common as large ones
    // on a log scale.
    double e = std::uniform_real_distribution<double>(10.0, 18.0)(rng);
    size_t size = (size_t)std::pow(2.0, e);
    std::vector<u8> b(size);
    for (size_t i = 0; i < size;) {
        u32 r = (u32)rng();
        // The lowest bit chooses between a run of one letter and raw noise. A run is 8 to 31 bytes
        // of a letter from 'a' to 'p', cut at the end of the file. For r = 0x501 the length is 8 +
        // 5 % 24 = 13 and the letter is 'a' + 160 % 16 = 'a'.
        if (r & 1) {
            size_t run = std::min<size_t>(size - i, 8 + (r >> 8) % 24);
            for (size_t j = 0; j < run; ++j)
                b[i + j] = (u8)('a' + (r >> 3) % 16);
            i += run;
        } else {
            // Noise takes the four bytes of r, lowest first, and stops early when the file is
            // full.
            for (int j = 0; j < 4 && i < size; ++j)
                b[i++] = (u8)(r >> (8 * j));
        }
    }
    return b;
}

// A 4-byte little-endian raw size, then the bytes deflated at level 6.
std::vector<u8> Deflate(const std::vector<u8>& raw) {
    // compressBound is the worst case, so compress2 cannot run out of room. bound goes in as the
    // capacity and comes back as the length really written, which the second resize uses to trim
    // the vector.
    uLongf bound = compressBound((uLong)raw.size());
    std::vector<u8> z(4 + bound);
    // A raw size of 0x00012345 is stored as 45 23 01 00.
    for (int i = 0; i < 4; ++i)
        z[i] = (u8)(raw.size() >> (8 * i));
    compress2(z.data() + 4, &bound, raw.data(), (uLong)raw.size(), 6);
    z.resize(4 + bound);
    return z;
}

// Inflates what Deflate wrote into out; the raw size.
size_t Inflate(const u8* z, size_t bytes, std::vector<u8>* out) {
    // Without a whole size header there is nothing to inflate: returns 0 and leaves out as it was.
    if (bytes < 4)
        return 0;
    // The header tells how large out must be before inflating. uncompress then takes size as the
    // room available and overwrites it with the bytes produced, which is what the caller gets.
    uLongf size = (uLongf)z[0] | (uLongf)z[1] << 8 | (uLongf)z[2] << 16 | (uLongf)z[3] << 24;
    out->resize(size);
    uncompress(out->data(), &size, z + 4, (uLong)(bytes - 4));
    return size;
}

// The stores on disk that the read and open benchmarks share; the commit benchmarks use only its
// folder for their own files. The constructor is private, so Get is the only way to one, and it
// fills the stores at most once per process.
class DataSet {
public:
    ~DataSet() {
        if (m_remove)
            std::filesystem::remove_all(dir);
    }
    static DataSet& Get() {
        // Built on the first call and destroyed at process exit. Callers fetch it before their
        // timed loop, so filling the stores is not measured.
        static DataSet s_set;
        return s_set;
    }
    std::string dir;
    std::string archivePath;
    std::string rawPath;
    std::string dbPath;
    std::string folder;
    std::string zfolder;

private:
    // True only for a temporary folder made here; a folder named by the environment variable is
    // left in place at exit.
    bool m_remove = false;
    DataSet() {
        // THV_ARCHIVE_BENCH_DIR keeps the data set in a folder of one's choice between runs.
        const char* keep = getenv("THV_ARCHIVE_BENCH_DIR");
        // A writable array, since mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/thv-archive-bench-XXXXXX";
        dir = keep ? keep : mkdtemp(pattern);
        archivePath = dir + "/Kx.dat";
        rawPath = dir + "/Raw.dat";
        dbPath = dir + "/blobs.db";
        folder = dir + "/files";
        zfolder = dir + "/files-zlib";
        m_remove = !keep;
        // The marker is written last, so finding it means an earlier run filled every store. The
        // folder is then used as it is, so it must come from a run with the same FILES.
        if (keep && access((dir + "/done").c_str(), F_OK) == 0)
            return;
        // A folder that already exists, as the temporary one does, only makes mkdir fail, which
        // does no harm. Only the last level is created, so the parent of a chosen folder must
        // exist.
        mkdir(dir.c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        mkdir(zfolder.c_str(), 0700);

        u32 result;
        FileMgrArchive* arc =
            FileMgrOpenArchive(Wide(archivePath).c_str(), FILE_OPEN_WRITE, &result, nullptr);
        sqlite3* db;
        sqlite3_open(dbPath.c_str(), &db);
        // WAL mode is recorded in the database file, so the later read-only connections use it
        // too.
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; CREATE TABLE blobs(id INTEGER PRIMARY KEY, data BLOB);"
                     "CREATE TABLE zblobs(id INTEGER PRIMARY KEY, data BLOB);",
                     nullptr, nullptr, nullptr);
        // One transaction spans all the inserts of both tables, sparing a commit per row; it ends
        // with the COMMIT after the loop.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert, *zinsert;
        sqlite3_prepare_v2(db, "INSERT INTO blobs VALUES(?, ?)", -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO zblobs VALUES(?, ?)", -1, &zinsert, nullptr);
        FileMgrArchive* raw = FileMgrOpenArchive(Wide(rawPath).c_str(), FILE_OPEN_WRITE, &result, nullptr);
        // Automatic flushing stays off while the archives are filled and is switched on only at
        // the points where the loop or the end waits for them to go idle.
        FileMgrSetAutoFlush(raw, false);
        FileMgrSetAutoFlush(arc, false);
        for (u32 n = 1; n <= FILES; ++n) {
            std::vector<u8> b = Content(n);
            u32 opened = 0;
            FileMgrWriteStream(arc, n, 0, b.data(), (u32)b.size(), 0, &opened);
            FileMgrCloseStream(arc, n, 0, &opened);
            // The raw archive holds the lowest numbers, 1 to RAW_FILES, which is why its readers
            // draw from that range only.
            if (n <= RAW_FILES) {
                FileMgrWriteStream(raw, n, 0, b.data(), (u32)b.size(), FILEMGR_WRITE_RAW, &opened);
                FileMgrCloseStream(raw, n, 0, &opened);
            }
            sqlite3_bind_int(insert, 1, (int)n);
            // SQLITE_STATIC makes SQLite keep the pointer instead of a copy, so b must live until
            // the step has run. The reset afterwards is needed before the next file can be bound.
            sqlite3_bind_blob(insert, 2, b.data(), (int)b.size(), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            FILE* f = fopen((folder + "/" + std::to_string(n)).c_str(), "wb");
            fwrite(b.data(), 1, b.size(), f);
            fclose(f);
            std::vector<u8> z = Deflate(b);
            sqlite3_bind_int(zinsert, 1, (int)n);
            sqlite3_bind_blob(zinsert, 2, z.data(), (int)z.size(), SQLITE_STATIC);
            sqlite3_step(zinsert);
            sqlite3_reset(zinsert);
            f = fopen((zfolder + "/" + std::to_string(n)).c_str(), "wb");
            fwrite(z.data(), 1, z.size(), f);
            fclose(f);
            // Lets the compressed archive catch up every 2,000 files, 25 times for 50,000. The
            // smoke run's 500 files never get here and rely on the wait after the loop.
            if (n % 2000 == 0) {
                FileMgrSetAutoFlush(arc, true);
                WaitIdle(arc);
                FileMgrSetAutoFlush(arc, false);
            }
        }
        FileMgrSetAutoFlush(arc, true);
        WaitIdle(arc);
        FileMgrReleaseArchive(arc);
        FileMgrSetAutoFlush(raw, true);
        WaitIdle(raw);
        FileMgrReleaseArchive(raw);
        // Statements go before the connection: sqlite3_close refuses to close while any is still
        // prepared.
        sqlite3_finalize(insert);
        sqlite3_finalize(zinsert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Must stay the last step, after both archives are released and the database is committed,
        // or a broken-off run would pass for a complete one.
        if (keep)
            fclose(fopen((dir + "/done").c_str(), "w"));
    }
};

void ReadArchive(benchmark::State& state, const std::string& path, u32 files) {
    u32 result;
    FileMgrArchive* arc = FileMgrOpenArchive(Wide(path).c_str(), 0, &result, nullptr);
    // Every reader starts from the same seed, so those given the same file count ask for the same
    // numbers in the same order.
    std::mt19937 rng(1);
    u64 bytes = 0;
    for (auto _ : state) {
        // File numbers start at 1, so the remainder 0 to files - 1 is moved up by one.
        u32 n = rng() % files + 1;
        u32 opened = 0, size;
        FileMgrOpenStream(arc, n, 0, FILE_OPEN_READ, &opened);
        // The pointer is used only between lock and unlock, and the unlock comes before the stream
        // is closed.
        const void* p = FileMgrLockStream(arc, n, 0, &size);
        benchmark::DoNotOptimize(p);
        bytes += size;
        FileMgrUnlock(p);
        FileMgrCloseStream(arc, n, 0, &opened);
    }
    state.SetBytesProcessed((int64_t)bytes);
    state.SetItemsProcessed(state.iterations());
    FileMgrReleaseArchive(arc);
}

void ArchiveRead_ours(benchmark::State& state) {
    ReadArchive(state, DataSet::Get().archivePath, FILES);
}

void ArchiveReadRaw_ours(benchmark::State& state) {
    ReadArchive(state, DataSet::Get().rawPath, RAW_FILES);
}

// Prepares one select for the whole run and resets it after each read. With deflated set it reads
// the zlib table and counts the inflated size, so the throughput is in raw bytes like the others'.
void ReadSqlite(benchmark::State& state, u32 files, bool deflated = false) {
    DataSet& set = DataSet::Get();
    sqlite3* db;
    sqlite3_open_v2(set.dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select;
    sqlite3_prepare_v2(db, deflated ? "SELECT data FROM zblobs WHERE id=?" : "SELECT data FROM blobs WHERE id=?",
                       -1, &select, nullptr);
    std::mt19937 rng(1);
    std::vector<u8> raw;
    u64 bytes = 0;
    for (auto _ : state) {
        u32 n = rng() % files + 1;
        sqlite3_bind_int(select, 1, (int)n);
        if (sqlite3_step(select) == SQLITE_ROW) {
            // SQLite owns this memory and keeps it only until the statement is stepped, reset or
            // finalized, so inflating has to finish before the reset below.
            const void* p = sqlite3_column_blob(select, 0);
            size_t size = (size_t)sqlite3_column_bytes(select, 0);
            if (deflated)
                size = Inflate(static_cast<const u8*>(p), size, &raw);
            benchmark::DoNotOptimize(p);
            bytes += size;
        }
        sqlite3_reset(select);
    }
    state.SetBytesProcessed((int64_t)bytes);
    state.SetItemsProcessed(state.iterations());
    sqlite3_finalize(select);
    sqlite3_close(db);
}

void ArchiveRead_sqlite(benchmark::State& state) {
    ReadSqlite(state, FILES);
}

void ArchiveReadRaw_sqlite(benchmark::State& state) {
    ReadSqlite(state, RAW_FILES);
}

void ArchiveRead_sqliteZlib(benchmark::State& state) {
    ReadSqlite(state, FILES, true);
}

void ReadFiles(benchmark::State& state, u32 files, bool deflated = false) {
    DataSet& set = DataSet::Get();
    const std::string& folder = deflated ? set.zfolder : set.folder;
    std::mt19937 rng(1);
    // 256 KiB covers the largest raw file. Resizing down keeps the capacity, so the loop seldom
    // allocates for the buffer.
    std::vector<u8> buffer(256 << 10), raw;
    u64 bytes = 0;
    for (auto _ : state) {
        u32 n = rng() % files + 1;
        int fd = open((folder + "/" + std::to_string(n)).c_str(), O_RDONLY);
        struct stat st;
        fstat(fd, &st);
        buffer.resize((size_t)st.st_size);
        ssize_t got = read(fd, buffer.data(), buffer.size());
        size_t size = (size_t)st.st_size;
        // Counts the inflated size in place of the stored one, as ReadSqlite does.
        if (deflated && got > 0)
            size = Inflate(buffer.data(), (size_t)got, &raw);
        benchmark::DoNotOptimize(got);
        bytes += size;
        close(fd);
    }
    state.SetBytesProcessed((int64_t)bytes);
    state.SetItemsProcessed(state.iterations());
}

void ArchiveRead_files(benchmark::State& state) {
    ReadFiles(state, FILES);
}

void ArchiveReadRaw_files(benchmark::State& state) {
    ReadFiles(state, RAW_FILES);
}

void ArchiveRead_filesZlib(benchmark::State& state) {
    ReadFiles(state, FILES, true);
}

// One file of 1 KiB to 256 KiB written and committed durably per iteration.
void ArchiveCommit_ours(benchmark::State& state) {
    DataSet& set = DataSet::Get();
    std::string path = set.dir + "/commit.dat";
    u32 result;
    FileMgrArchive* arc = FileMgrOpenArchive(Wide(path).c_str(), FILE_OPEN_WRITE, &result, nullptr);
    // Work left over from creating the archive finishes here, outside the timing.
    WaitIdle(arc);
    u32 n = 0;
    for (auto _ : state) {
        // Contents cycle through 1,000 files and numbers through 5,000: n = 1 writes content 2 as
        // file 2, and n = 5001 is the first to write file 2 again. Making the content is timed,
        // but equally in the SQLite benchmark.
        std::vector<u8> b = Content(++n % 1000 + 1);
        u32 opened = 0;
        FileMgrWriteStream(arc, n % 5000 + 1, 0, b.data(), (u32)b.size(), 0, &opened);
        FileMgrCloseStream(arc, n % 5000 + 1, 0, &opened);
        // Without this wait an iteration could end with its write still pending.
        WaitIdle(arc);
    }
    state.SetItemsProcessed(state.iterations());
    FileMgrReleaseArchive(arc);
    unlink(path.c_str());
}

void ArchiveCommit_sqlite(benchmark::State& state) {
    DataSet& set = DataSet::Get();
    std::string path = set.dir + "/commit.db";
    sqlite3* db;
    sqlite3_open(path.c_str(), &db);
    // In WAL mode, synchronous=FULL syncs the log at each commit, where NORMAL would not. No BEGIN
    // is issued, so each insert is a transaction of its own.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE blobs(id INTEGER PRIMARY "
                 "KEY, data BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert;
    // Numbers repeat after 5,000 iterations, when a plain INSERT would fail on the primary key.
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO blobs VALUES(?, ?)", -1, &insert, nullptr);
    u32 n = 0;
    for (auto _ : state) {
        std::vector<u8> b = Content(++n % 1000 + 1);
        sqlite3_bind_int(insert, 1, (int)(n % 5000 + 1));
        sqlite3_bind_blob(insert, 2, b.data(), (int)b.size(), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    state.SetItemsProcessed(state.iterations());
    sqlite3_finalize(insert);
    sqlite3_close(db);
    // Closing the last connection first folds the log into the database and removes the side
    // files, leaving one file to delete.
    unlink(path.c_str());
}

// Each iteration also reads file 1, so loading put off until the first read counts as part of the
// open. The SQLite benchmark fetches row 1 for the same reason.
void ArchiveOpen_ours(benchmark::State& state) {
    DataSet& set = DataSet::Get();
    for (auto _ : state) {
        u32 result;
        FileMgrArchive* arc = FileMgrOpenArchive(Wide(set.archivePath).c_str(), 0, &result, nullptr);
        u32 opened = 0, size;
        FileMgrOpenStream(arc, 1, 0, FILE_OPEN_READ, &opened);
        const void* p = FileMgrLockStream(arc, 1, 0, &size);
        FileMgrUnlock(p);
        FileMgrCloseStream(arc, 1, 0, &opened);
        FileMgrReleaseArchive(arc);
    }
}

void ArchiveOpen_sqlite(benchmark::State& state) {
    DataSet& set = DataSet::Get();
    for (auto _ : state) {
        sqlite3* db;
        sqlite3_open_v2(set.dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* select;
        sqlite3_prepare_v2(db, "SELECT data FROM blobs WHERE id=1", -1, &select, nullptr);
        sqlite3_step(select);
        benchmark::DoNotOptimize(sqlite3_column_blob(select, 0));
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
}

}  // namespace

// Wall time is what counts here: time spent waiting on the disk or on other threads would not show
// in this thread's CPU time.
BENCHMARK(ArchiveRead_ours)->Name("ArchiveRead/ours")->UseRealTime();
BENCHMARK(ArchiveRead_sqlite)->Name("ArchiveRead/sqlite")->UseRealTime();
BENCHMARK(ArchiveRead_files)->Name("ArchiveRead/files")->UseRealTime();
BENCHMARK(ArchiveRead_sqliteZlib)->Name("ArchiveRead/sqlite+zlib")->UseRealTime();
BENCHMARK(ArchiveRead_filesZlib)->Name("ArchiveRead/files+zlib")->UseRealTime();
BENCHMARK(ArchiveReadRaw_ours)->Name("ArchiveReadRaw/ours")->UseRealTime();
BENCHMARK(ArchiveReadRaw_sqlite)->Name("ArchiveReadRaw/sqlite")->UseRealTime();
BENCHMARK(ArchiveReadRaw_files)->Name("ArchiveReadRaw/files")->UseRealTime();
BENCHMARK(ArchiveCommit_ours)->Name("ArchiveCommit/ours")->UseRealTime();
BENCHMARK(ArchiveCommit_sqlite)->Name("ArchiveCommit/sqlite")->UseRealTime();
BENCHMARK(ArchiveOpen_ours)->Name("ArchiveOpen/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveOpen_sqlite)->Name("ArchiveOpen/sqlite")->UseRealTime()->Unit(benchmark::kMillisecond);
