#pragma once
// The scratch archive of the model fuzzers, with a writer that stores a packed model file in it
// and expands it as a preload would.
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlFile.h"
#include "Fuzz/FuzzArchive.h"
#include "Tools/ModelPack/ModelPackSamples.h"

struct FuzzModelArchive : FuzzArchive {
    using FuzzArchive::FuzzArchive;

    // Stores the bytes as the file's packed stream and, with `expand`, its expanded stream.
    static void Put(u32 fileId, const u8* data, size_t size, bool expand = true) {
        PutFile(fileId, MODEL_STREAM_PACKED, data, size);
        if (expand)
            MdlBloat(fileId, (u32)size, data, nullptr);
    }
    static void Put(u32 fileId, const MpModel& model, bool expand = true) {
        MpBytes bytes = MpPackModel(model);
        Put(fileId, bytes.data(), bytes.size(), expand);
    }
};
