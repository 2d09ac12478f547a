// A writable content archive in a fresh folder, made the default archive for its lifetime, so
// that the archive paths of file numbers name its files.
#pragma once

#include <unistd.h>

#include <string>

#include "Base/Rtl/Exe/FileMgr.h"
#include "Base/Rtl/File.h"
#include "Tests/Support/TestSupport.h"

namespace TestSupport {

// Waits until the archive has written out every commit it was given.
inline void WaitIdle(FileMgrArchive* archive) {
    while (!FileMgrIsArchiveIdle(archive))
        usleep(100);
}
inline void WaitIdle(HArchive archive) {
    WaitIdle((FileMgrArchive*)FileGetSource(archive));
}

class TestArchive {
public:
    TestArchive() {
        std::string path = m_dir.File("Test.dat");
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, &m_result);
        if (m_archive)
            FileSetDefaultArchive(m_archive);
    }
    ~TestArchive() {
        if (!m_archive)
            return;
        WaitIdle();
        HandleClose(m_archive);  // the default archive goes with it
    }
    TestArchive(const TestArchive&) = delete;
    TestArchive& operator=(const TestArchive&) = delete;

    bool Ok() const { return m_archive != nullptr; }
    u32 OpenResult() const { return m_result; }
    HArchive Handle() const { return m_archive; }
    const TempDir& Dir() const { return m_dir; }

    static std::u16string Path(u32 fileId, u32 stream = 0) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromIdStream(fileId, stream, path);
        return path;
    }
    // Stores the bytes as the whole content of (fileId, stream).
    void Put(u32 fileId, const std::string& bytes, u32 stream = 0) {
        HFile f = FileOpenFromArchive(m_archive, fileId, stream, FILE_OPEN_WRITE);
        FileWrite(f, bytes.data(), (u32)bytes.size());
        HandleClose(f);
    }
    // The whole content of (fileId, stream), or "<missing>".
    std::string Get(u32 fileId, u32 stream = 0) {
        HFile f = FileOpenFromArchive(m_archive, fileId, stream, FILE_OPEN_READ);
        if (!f)
            return "<missing>";
        u32 bytes;
        const void* p = FileLock(f, &bytes);
        std::string s((const char*)p, bytes);
        FileUnlock(f, p);
        HandleClose(f);
        return s;
    }
    void WaitIdle() { TestSupport::WaitIdle(m_archive); }

private:
    TempDir m_dir;
    HArchive m_archive = nullptr;
    u32 m_result = 0;
};

}  // namespace TestSupport
