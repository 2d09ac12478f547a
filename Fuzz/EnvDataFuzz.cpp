// The map environment's element data from outside. The first byte says how many names of the
// dependency list come with it (0 to 15), the second picks the map rect (small, the default
// map's, or too large for regional environments); the rest is the data. A loaded environment
// is blended at points across the rect, faded between its first tags and destroyed. Nothing may
// crash or assert, and no name may stay interned.
#include <cstdint>
#include <cstdlib>

#include "Engine/Map/Environment/EnvInt.h"

namespace {

constexpr char16_t ENV_FUZZ_NAMES[] =
    u"a\0b\0c\0d\0e\0f\0g\0h\0i\0j\0k\0l\0m\0n\0o\0";

// The first count names, NUL-separated and ending with an empty name.
std::u16string NameList(u32 count) {
    std::u16string list;
    const char16_t* n = ENV_FUZZ_NAMES;
    for (u32 i = 0; i < count && *n; ++i, n += 2)
        list.append(n, 2);
    list.push_back(0);
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20))
        return 0;
    const std::u16string names = NameList(data[0] & 15);
    const MapRect rects[3] = {{0, 0, 3072, 3072}, {-3072, -3072, 3072, 3072}, {-1e9f, -1e9f, 1e9f, 1e9f}};
    const MapRect& rect = rects[data[1] % 3];
    CEnvironment* env = EnvLoad(rect, (u32)(size - 2), data + 2, names.c_str(), nullptr, nullptr);
    if (env) {
        const f32 down[3] = {0, 0, 1};
        for (u32 i = 0; i <= 4; ++i) {
            const f32 target[3] = {rect.x0 + (rect.x1 - rect.x0) * (f32)i / 4, rect.y0 + (rect.y1 - rect.y0) * (f32)i / 4,
                                   0};
            EnvUpdate(env, nullptr, 0.25f, target, down);
        }
        for (u32 i = 0; i + 1 < env->tags.size() && i < 4; ++i)
            EnvFade(env, env->tags[i]->id, env->tags[i + 1]->id);
        EnvDestroy(env);
    }
    if (EnvNameCount())
        abort();
    return 0;
}
