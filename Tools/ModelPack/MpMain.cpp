// thv-modelpack seeds <folder>: writes the sample packed models as seeds of the model fuzzer:
// a mode byte (0 container, 1 geometry chunk, 2 skeleton chunk, 3 cloth records) and the bytes.
#include <cstdio>
#include <cstring>
#include <string>

#include "Base/Rtl/File.h"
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

int main(int argc, char** argv) {
    if (argc != 3 || strcmp(argv[1], "seeds") != 0) {
        fprintf(stderr, "usage: thv-modelpack seeds <folder>\n");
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
        {"prop", MpSampleProp()},
        {"figure", MpSampleFigure({file10, file11, file10})},
        {"anim", MpSampleAnimFile(0x300)},
        {"cape", MpSampleCape()},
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
