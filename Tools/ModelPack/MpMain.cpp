// thv-modelpack seeds <folder>: writes the sample packed models as seeds of the model fuzzer:
// a mode byte (0 container, 1 geometry chunk, 2 skeleton chunk, 3 cloth records) and the bytes.
// thv-modelpack loadseeds <folder>: writes the samples' expanded containers (stream 2, as the
// expansion writes it into a scratch archive) as seeds of the model loader's fuzzer; samples
// with geometry get one layered material so that every section is read.
// thv-modelpack combineseeds <folder>: writes packed part files of a composite as seeds of the
// combiner fuzzer.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlFile.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

bool Write(const std::string& path, const MpBytes& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

}  // namespace

// One layered material of one layer (operation 4) on texture 0.
void AddMaterial(MpModel* m) {
    m->geometry.header[24] = 1;
    m->geometry.header[28] = 1;
    const MpBytes mtl = {0,
                         0,
                         0,
                         0,
                         0,
                         0,
                         0,
                         1,
                         /* arg A */ 0,
                         0,
                         /* arg B */ 0,
                         /* hash */ 0,
                         0,
                         0,
                         0,
                         /* op */ 4,
                         /* texture */ 0};
    m->geometry.raw[0] = mtl;
    if (!m->chunks.count(MODEL_CHUNK_PACKED_TEXTURE_NAMES))
        m->geometry.raw[0][8] = 0x10;  // a layer without a texture where the model names none
}

int LoadSeeds(const std::string& dir) {
    char scratch[] = "/tmp/thv-loadseeds-XXXXXX";
    if (!mkdtemp(scratch))
        return 1;
    const std::string path = std::string(scratch) + "/Seeds.dat";
    HArchive archive =
        ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive)
        return 1;
    FileSetDefaultArchive(archive);
    struct {
        const char* name;
        MpModel model;
    } seeds[] = {
        {"prop", MpSampleProp()}, {"figure", MpSampleFigure({})}, {"anim", MpSampleAnimFile(0x300)},
        {"cape", MpSampleCape()}, {"ui", MpSampleUiModel()},
    };
    int status = 0;
    u32 fileId = 0x40;
    for (auto& s : seeds) {
        if (s.model.hasGeometry && s.model.geometry.raw.find(0) == s.model.geometry.raw.end())
            AddMaterial(&s.model);
        const MpBytes packed = MpPackModel(s.model);
        MdlBloat(++fileId, (u32)packed.size(), packed.data(), nullptr);
        HFile f = FileOpenFromArchive(archive, fileId, 2, FILE_OPEN_READ);
        u32 bytes = 0;
        const void* data = f ? FileLock(f, &bytes) : nullptr;
        if (!data || !Write(dir + "/" + s.name, MpBytes((const u8*)data, (const u8*)data + bytes))) {
            fprintf(stderr, "cannot write %s\n", s.name);
            status = 1;
        }
        if (f) {
            FileUnlock(f, data);
            HandleClose(f);
        }
    }
    HandleClose(archive);
    unlink(path.c_str());
    rmdir(scratch);
    return status;
}

// Packed part files of a composite, the combiner fuzzer's seeds: a part with a seam, a part of
// two materials on two visibility tracks, and the cloth cape over the same skeleton.
int CombineSeeds(const std::string& dir) {
    MpModel cape = MpSampleCape();
    const MpBytes words = MpWords({MP_COMPOSITE_SIGNATURE, MP_COMPOSITE_VIS_SIGNATURE});
    std::copy(words.begin(), words.end(), cape.geometry.header.begin() + 12);
    struct {
        const char* name;
        MpModel model;
    } seeds[] = {
        {"seam", MpCompositePart({MpCompositeQuad(0.99f, {3}, {{0, 7, 9}}, 0.5f)})},
        {"tracks", MpCompositePart({MpCompositeQuad(0, {1, 2}, {{0, 7, 9}, {3, 8, 8}}), MpCompositeQuad(2, {3})},
                                   {0, 1}, {7, 8}, {{{0, 0}}, {{0, 1}}})},
        {"cape", cape},
    };
    for (const auto& s : seeds)
        if (!Write(dir + "/" + s.name, MpPackModel(s.model))) {
            fprintf(stderr, "cannot write %s\n", s.name);
            return 1;
        }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "loadseeds") == 0)
        return LoadSeeds(argv[2]);
    if (argc == 3 && strcmp(argv[1], "combineseeds") == 0)
        return CombineSeeds(argv[2]);
    if (argc != 3 || strcmp(argv[1], "seeds") != 0) {
        fprintf(stderr, "usage: thv-modelpack seeds|loadseeds|combineseeds <folder>\n");
        return 2;
    }
    std::string dir = argv[2];
    // Animation files 0x10 and 0x11 are the ones the fuzzer keeps in its archive.
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(0x10, path);
    std::u16string file10 = path;
    FilePathFromId(0x11, path);
    std::u16string file11 = path;
    struct {
        const char* name;
        MpModel model;
    } seeds[] = {
        {"prop", MpSampleProp()},          {"figure", MpSampleFigure({file10, file11, file10})},
        {"anim", MpSampleAnimFile(0x300)}, {"cape", MpSampleCape()},
        {"ui", MpSampleUiModel()},
    };
    for (const auto& s : seeds) {
        MpBytes parts[3] = {MpPackModel(s.model), {}, {}};
        if (s.model.hasGeometry)
            parts[1] = MpPackGeometry(s.model.geometry);
        if (s.model.hasSkeleton)
            parts[2] = MpPackSkeleton(s.model.skeleton);
        for (u8 mode = 0; mode < 3; ++mode) {
            if (parts[mode].empty())
                continue;
            parts[mode].insert(parts[mode].begin(), mode);
            if (!Write(dir + "/" + s.name + "-" + std::to_string(mode), parts[mode])) {
                fprintf(stderr, "cannot write %s\n", s.name);
                return 1;
            }
        }
    }
    // The cape's cloth records alone: a count byte of 0 (one record), then the records.
    MpModel cape = MpSampleCape();
    const MpBytes& section = cape.geometry.raw[0x20];
    MpBytes cloth = {3, 0};
    cloth.insert(cloth.end(), section.begin() + 8, section.end());
    return Write(dir + "/cape-3", cloth) ? 0 : 1;
}
