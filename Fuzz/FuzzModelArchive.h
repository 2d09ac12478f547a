#pragma once
// A scratch archive for the model fuzzers: a temporary folder holding one archive, made the
// default archive while the fuzzer runs, and a writer that stores a packed model file in it and
// expands it as a preload would. The folder goes when the fuzzer ends.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlFile.h"
#include "Tools/ModelPack/ModelPackSamples.h"

struct FuzzModelArchive {
    std::string dir;
    HArchive archive = nullptr;

    // `folderTemplate` is a mkdtemp template ("/tmp/name-XXXXXX").
    explicit FuzzModelArchive(const char* folderTemplate) {
        std::string templ = folderTemplate;
        if (!mkdtemp(templ.data()))
            return;
        dir = templ;
        std::string path = dir + "/Fuzz.dat";
        archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (archive)
            FileSetDefaultArchive(archive);
    }
    ~FuzzModelArchive() {
        if (archive)
            HandleClose(archive);
        if (!dir.empty()) {
            unlink((dir + "/Fuzz.dat").c_str());
            rmdir(dir.c_str());
        }
    }
    FuzzModelArchive(const FuzzModelArchive&) = delete;
    FuzzModelArchive& operator=(const FuzzModelArchive&) = delete;

    // Stores the bytes as the file's packed stream and, with `expand`, its expanded stream.
    static void Put(u32 fileId, const u8* data, size_t size, bool expand = true) {
        HFile f = FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_PACKED, FILE_OPEN_WRITE);
        if (f) {
            FileWrite(f, data, (u32)size);
            HandleClose(f);
        }
        if (expand)
            MdlBloat(fileId, (u32)size, data, nullptr);
    }
    static void Put(u32 fileId, const MpModel& model, bool expand = true) {
        MpBytes bytes = MpPackModel(model);
        Put(fileId, bytes.data(), bytes.size(), expand);
    }
};
