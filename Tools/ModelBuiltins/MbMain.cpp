// thv-model-builtins [SOURCE_ROOT]: writes the model built-ins' source file under the source
// tree (default: the current folder).
#include <cstdio>
#include <fstream>
#include <string>

#include "Tools/ModelBuiltins/MbBuiltins.h"

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    MbBuiltins built;
    std::string error;
    if (!MbBuild(&built, &error)) {
        std::fprintf(stderr, "thv-model-builtins: %s\n", error.c_str());
        return 1;
    }
    const std::string path = root + "/" + MB_SOURCE_PATH;
    std::ofstream out(path, std::ios::binary);
    out << MbWriteSource(built);
    if (!out.good()) {
        std::fprintf(stderr, "thv-model-builtins: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: the glow program and %zu material files\n", path.c_str(), built.files.size());
    return 0;
}
