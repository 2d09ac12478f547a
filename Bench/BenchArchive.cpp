/*
 * Makes a uniquely named folder, opens an archive in it as the process's default, and undoes both
 * on destruction. The constructor stops at the first step that fails, and the members it leaves
 * empty tell Put and the destructor what there is to work on.
 */
#include "Bench/BenchArchive.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/Handle.h"

namespace {

constexpr const char* ARCHIVE_NAME = "/Bench.dat";

}  // namespace

BenchArchive::BenchArchive(const char* tag) {
    std::string templ = std::string("/tmp/thv-") + tag + "-XXXXXX";
    // mkdtemp replaces the X's in place, so templ holds the real folder name afterwards.
    if (!mkdtemp(templ.data()))
        return;
    m_dir = templ;
    const std::string path = m_dir + ARCHIVE_NAME;
    m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (m_archive)
        FileSetDefaultArchive(m_archive);
}

BenchArchive::~BenchArchive() {
    if (m_archive) {
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
    }
    if (!m_dir.empty()) {
        // rmdir takes only an empty folder, so the archive file goes first.
        unlink((m_dir + ARCHIVE_NAME).c_str());
        rmdir(m_dir.c_str());
    }
}

void BenchArchive::Put(const std::map<u32, std::string>& files) const {
    if (!m_archive)
        return;
    for (const auto& [id, bytes] : files) {
        HFile f = FileOpenFromArchive(m_archive, id, 0, FILE_OPEN_WRITE);
        FileWrite(f, bytes.data(), (u32)bytes.size());
        HandleClose(f);
    }
    // Polls every 100 microseconds, as closing the files does not by itself show that the archive
    // is idle.
    while (!FileMgrIsArchiveIdle((FileMgrArchive*)FileGetSource(m_archive)))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}
