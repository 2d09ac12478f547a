// The generated content's model effects file.
#include "Tools/ContentBuilder/CbEffects.h"

#include "Tools/ModelPack/AmetPack.h"

std::string CbEffectsFile() {
    ApFile f;
    f.flags = 1;  // file numbers
    // Layer codes are the model file's: operation 4 blends, 6 modulates; argument A bit 0.
    f.effects = {
        {1, 0, {}},
        {2, 0, {}},
        {3, 0x1, {{6, 0, 0, 0x1, 0}}},
        {4, 0x2, {{4, 0, 1, 0x1, -1}}},
        {5, 0, {{6, 2, 0, 0, 0}}},
    };
    f.materialEffects.assign(f.effects.size(), {});
    f.colors = {0xFFFFFFFF, 0x80FF8020};
    const std::vector<u8> bytes = ApWrite(f);
    return std::string(bytes.begin(), bytes.end());
}
