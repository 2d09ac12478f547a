// Effects files from outside: the whole-file check, then every lookup that the model system
// makes with each key of a file that passed: the effect's layers appended to a full and an
// empty material, the binary-material keys with their replacement records, textures and
// constants, and the table's textures and colours. Nothing may crash or assert.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Model/MdlAmet.h"

namespace {

volatile u32 s_sink;

void Walk(const CAmetFile& file) {
    const bool numbers = (file.Flags() & AMET_FLAG_FILE_NUMBERS) != 0;
    for (u32 t = 0; t < file.TextureCount(); ++t)
        s_sink = numbers ? file.TextureNumber(t) : (u32)std::char_traits<char16_t>::length(file.TexturePath(t));
    for (u32 c = 0; c < file.ColorCount(); ++c)
        s_sink = file.Color(c);
    for (u32 e = 0; e < file.EffectCount(); ++e) {
        const u32 key = file.EffectKey(e);
        const u32 found = file.FindEffect(key);
        if (found == ~0u || file.EffectKey(found) != key)
            __builtin_trap();
        for (u32 start : {0u, AMET_MAX_LAYERS - 1, AMET_MAX_LAYERS}) {
            AmetStage stages[AMET_MAX_LAYERS];
            u32 count = start, flags = 0;
            file.FindEffect(key);
            AmetAppendLayers(file, key, 3, stages, &count, &flags);
            if (count > AMET_MAX_LAYERS)
                __builtin_trap();
        }
        for (u32 m = 0; m < file.MaterialCount(); ++m) {
            if (numbers)
                s_sink = file.MaterialEffectNumber(e, m);
            else
                s_sink = (u32)std::char_traits<char16_t>::length(file.MaterialEffectPath(e, m));
            for (u32 i = 0; i < file.MaterialEffectTexCount(e, m); ++i) {
                u32 source, arg;
                file.MaterialEffectTexture(e, m, i, &source, &arg);
                if (source == AMET_SOURCE_TABLE && arg >= file.TextureCount())
                    __builtin_trap();
            }
            for (u32 j = 0; j < file.MaterialEffectConstCount(e, m); ++j) {
                s_sink = (u32)std::strlen(file.MaterialEffectConstName(e, m, j));
                if (file.MaterialEffectConstKind(e, m, j) == AMET_CONST_FIXED) {
                    float value[4];
                    file.ConstValue(file.MaterialEffectConstArg(e, m, j), value);
                }
            }
        }
    }
    // Material keys, present and absent.
    for (u32 n : {0u, 1u, 0x20000u, 0xFFFFFFFFu})
        s_sink = file.FindMaterialNumber(n);
    for (const char16_t* path : {u"", u"a.amat", u"zz\\z.amat"})
        s_sink = file.FindMaterialPath(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CAmetFile file;
    if (file.Load(std::vector<u8>(data, data + size)))
        Walk(file);
    return 0;
}
