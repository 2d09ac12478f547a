// Vertex programs per key: ours generates the program of each key of a matrix and makes it on a
// recording-mode device (the layer's pre-pass and MojoShader's GLSL, no GL compile); the peer
// is MojoShader alone, parsing to GLSL 1.20 the tokens our pre-pass hands it, made beforehand.
// Both end with the key's GLSL; time per key.
#include <benchmark/benchmark.h>
#include <mojoshader.h>

#include <string>
#include <vector>

#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Platform/D3d9/D3d9.h"
#include "Platform/D3d9/D3d9Shader.h"

namespace {

struct Key {
    u32 options, format;
    std::vector<u32> sources;
};

// Lights 0, 1 or 3 directional by 0 or 2 point; haze 0, 1, 2; plain, skinned, normal, tangent
// frame and diffuse formats with 0 to 2 coordinate sets.
std::vector<Key> Matrix() {
    std::vector<Key> keys;
    const u32 formats[] = {0x2, 0x6 | 0x10, 0x12, 0x40002, 0x42};
    const u32 dirs[] = {0, 1, 3};
    for (u32 format : formats)
        for (u32 sets = 0; sets <= 2; ++sets)
            for (u32 dir : dirs)
                for (u32 point : {0u, 2u})
                    for (u32 haze = 0; haze < 3; ++haze) {
                        Key k;
                        k.options = SHADER_OPT_DIFFUSE | haze << 6 | point << 3 | dir;
                        k.format = format | sets << 8;
                        for (u32 s = 0; s < sets; ++s)
                            k.sources.push_back(s);
                        if (sets == 2)
                            k.sources.push_back(TEXGEN_VIEW_REFLECTION | TEXGEN_THREE);
                        keys.push_back(k);
                    }
    return keys;
}

// The keys whose programs the layer takes (the pre-pass refuses those beyond vs_1_1's limits,
// which the cache would lower), with the tokens the pre-pass hands MojoShader.
struct Accepted {
    std::vector<Key> keys;
    std::vector<std::vector<u32>> prepared;
};
const Accepted& AcceptedKeys() {
    static const Accepted s_accepted = [] {
        Accepted a;
        std::vector<u32> tokens, bindings;
        for (const Key& k : Matrix()) {
            if (!Dx9ShaderGenerate(&tokens, &bindings, k.options, k.format, (u32)k.sources.size(), k.sources.data(),
                                   67))
                continue;
            D3d9Shader::Prepared p;
            std::string error;
            if (!D3d9Shader::Prepare(tokens.data(), (u32)tokens.size() * 4, 256, &p, &error))
                continue;
            a.keys.push_back(k);
            a.prepared.push_back(p.tokens);
        }
        return a;
    }();
    return s_accepted;
}

IDirect3DDevice9* RecordingDevice(IDirect3D9** d3d) {
    D3d9Config config;
    config.recording = true;
    *d3d = D3d9Create(config);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = 1;
    IDirect3DDevice9* dev = nullptr;
    (*d3d)->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
    return dev;
}

void ShaderKeyOurs(benchmark::State& state) {
    const std::vector<Key>& keys = AcceptedKeys().keys;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = RecordingDevice(&d3d);
    std::vector<u32> tokens, bindings;
    u32 made = 0;
    for (auto _ : state) {
        for (const Key& k : keys) {
            Dx9ShaderGenerate(&tokens, &bindings, k.options, k.format, (u32)k.sources.size(), k.sources.data(), 67);
            IDirect3DVertexShader9* vs = nullptr;
            if (dev->CreateVertexShaderFromBlob(tokens.data(), (u32)tokens.size() * 4, &vs) == D3D_OK) {
                vs->Release();
                ++made;
            }
        }
        D3d9ClearRecordedCalls(d3d);
    }
    state.counters["us_per_key"] = benchmark::Counter(
        (double)keys.size() * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["made"] = (double)made / (double)state.iterations();
    dev->Release();
    d3d->Release();
}
BENCHMARK(ShaderKeyOurs)->Name("ShaderKey/ours")->Unit(benchmark::kMicrosecond);

void ShaderKeyMojoshader(benchmark::State& state) {
    const std::vector<std::vector<u32>>& prepared = AcceptedKeys().prepared;
    for (auto _ : state) {
        for (const std::vector<u32>& t : prepared) {
            const MOJOSHADER_parseData* pd =
                MOJOSHADER_parse("glsl120", "main", reinterpret_cast<const unsigned char*>(t.data()),
                                 (int)(t.size() * 4), nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(pd->output);
            MOJOSHADER_freeParseData(pd);
        }
    }
    state.counters["us_per_key"] = benchmark::Counter((double)prepared.size() * (double)state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ShaderKeyMojoshader)->Name("ShaderKey/mojoshader")->Unit(benchmark::kMicrosecond);

}  // namespace
