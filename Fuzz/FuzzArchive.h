#pragma once
// A scratch archive for fuzzers whose code reads and writes archive files: a temporary folder
// holding one archive, made the default archive while the fuzzer runs. The folder goes when the
// fuzzer ends.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"

struct FuzzArchive {
    std::string dir;
    HArchive archive = nullptr;

    // `folderTemplate` is a mkdtemp template ("/tmp/name-XXXXXX").
    explicit FuzzArchive(const char* folderTemplate) {
        std::string templ = folderTemplate;
        if (!mkdtemp(templ.data()))
            return;
        dir = templ;
        std::string path = dir + "/Fuzz.dat";
        archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (archive)
            FileSetDefaultArchive(archive);
    }
    ~FuzzArchive() {
        if (archive)
            HandleClose(archive);
        if (!dir.empty()) {
            unlink((dir + "/Fuzz.dat").c_str());
            rmdir(dir.c_str());
        }
    }
    FuzzArchive(const FuzzArchive&) = delete;
    FuzzArchive& operator=(const FuzzArchive&) = delete;

    // Stores the bytes as the whole content of (fileId, stream).
    static void PutFile(u32 fileId, u32 stream, const u8* data, size_t size) {
        HFile f = FileOpenFromArchive(nullptr, fileId, stream, FILE_OPEN_WRITE);
        if (f) {
            FileWrite(f, data, (u32)size);
            HandleClose(f);
        }
    }
};
