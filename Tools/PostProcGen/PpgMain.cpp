// thv-postproc-gen [SOURCE_ROOT]: writes the pass materials' source file under the source tree
// (default: the current folder).
#include <cstdio>
#include <fstream>
#include <string>

#include "Tools/PostProcGen/PpgMaterials.h"

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    std::vector<PpgMaterial> materials;
    std::string error;
    if (!PpgBuildMaterials(&materials, &error)) {
        std::fprintf(stderr, "thv-postproc-gen: %s\n", error.c_str());
        return 1;
    }
    const std::string path = root + "/" + PPG_SOURCE_PATH;
    std::ofstream out(path, std::ios::binary);
    out << PpgWriteSource(materials);
    if (!out.good()) {
        std::fprintf(stderr, "thv-postproc-gen: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %zu materials\n", path.c_str(), materials.size());
    return 0;
}
