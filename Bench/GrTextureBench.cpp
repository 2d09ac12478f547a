// The texture frame update: with 10,000 files still waiting (archive names not there yet, so
// about a tenth is tried each frame), and with 1,000 textures whose queued modifications wait
// behind files that have not arrived. No library does this work; the figures stand alone.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTexture.h"

namespace {

struct Interactive {
    Interactive() : context(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) { PropContextSet(context); }
    ~Interactive() {
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    PropContext* context;
};

std::vector<HGrTexture> Waiting(u32 count, u32 firstId, u32 flags) {
    std::vector<HGrTexture> out;
    char16_t path[FILE_ID_MAX_PATH];
    for (u32 i = 0; i < count; ++i) {
        FilePathFromId(firstId + i, path);
        out.push_back(GrTextureCreateFromFile(path, flags));
    }
    return out;
}

void TextureFrameUpdateWaiting(benchmark::State& state) {
    Interactive scope;
    std::vector<HGrTexture> textures = Waiting(10000, 0x0A000000, 0);
    for (auto _ : state)
        GrTextureFrameUpdate();
    for (HGrTexture t : textures)
        HandleClose(t);
}

void TextureFrameUpdateQueued(benchmark::State& state) {
    Interactive scope;
    std::vector<HGrTexture> textures = Waiting(1000, 0x0B000000, GR_TEXTURE_ENABLE_MODIFICATION);
    for (HGrTexture t : textures)
        GrTextureAdjustColor(t, 0.1f, 1.0f, 0.0f, 1.0f, 1.0f);
    for (auto _ : state) {
        GrTextureResetFrameBudget();
        GrTextureFrameUpdate();
    }
    for (HGrTexture t : textures)
        HandleClose(t);
}

BENCHMARK(TextureFrameUpdateWaiting)->Name("TextureFrameUpdate/10000waiting/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(TextureFrameUpdateQueued)->Name("TextureFrameUpdate/1000queued/ours")->Unit(benchmark::kMicrosecond);

}  // namespace
