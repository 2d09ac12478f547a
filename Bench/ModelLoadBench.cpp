// Model file loading, no peer (no library reads these files): the expanded stream of a sample
// read into new geometry and skeleton records from a warm scratch archive, the records deleted
// again after each load so that nothing is held open. Reported as the median of three runs.
//
// ModelLoad/ours/prop: the prop sample (two geosets with simplified lists, one material).
// ModelLoad/ours/figure: the skinned figure (three bones, events, sound effects).
#include <benchmark/benchmark.h>

#include <string>

#include "Base/Rtl/File.h"
#include "Bench/BenchArchive.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlInt.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

// A scratch archive holding both samples expanded (0x50 the prop, 0x51 the figure).
struct LoadArchive {
    BenchArchive scratch{"loadbench"};
    HArchive archive = scratch.Get();
    LoadArchive() {
        if (!archive)
            return;
        MpModel prop = MpSampleProp();
        prop.geometry.header[24] = 1;  // one layered material of one layer on texture 0
        prop.geometry.header[28] = 1;
        prop.geometry.raw[0] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0};
        MpModel figure = MpSampleFigure({});
        figure.geometry.header[24] = 1;
        figure.geometry.header[28] = 1;
        figure.geometry.raw[0] = prop.geometry.raw[0];
        figure.geometry.raw[0][8] = 0x10;  // the figure names no textures: a layer without one
        for (auto [id, model] : {std::pair<u32, MpModel*>{0x50, &prop}, {0x51, &figure}}) {
            const MpBytes packed = MpPackModel(*model);
            MdlBloat(id, (u32)packed.size(), packed.data(), nullptr);
        }
    }
};

// Each run writes its own archive (the default one while the run lasts) and removes it after:
// a program-long default archive was replaced, and then cleared, by the next benchmark's.
void Load(benchmark::State& state, u32 fileId) {
    const LoadArchive scratch;
    if (!scratch.archive) {
        state.SkipWithError("no scratch archive");
        return;
    }
    char16_t name[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, name);
    for (auto _ : state) {
        CModelGeometry* geom = nullptr;
        CModelSkeleton* skel = nullptr;
        ModelLoadFiles(name, &geom, &skel, nullptr);
        benchmark::DoNotOptimize(geom->m_geoCount + skel->m_seqCount);
        if (!geom->m_geoCount || !skel->m_seqCount) {
            state.SkipWithError("the sample did not load");
            break;
        }
        for (CModelFile* f : {(CModelFile*)geom, (CModelFile*)skel}) {
            ModelFileTake(f);
            ModelFileRelease(f);
        }
        ModelFileDeleteUnused();
    }
}

void ModelLoadProp(benchmark::State& state) {
    Load(state, 0x50);
}
void ModelLoadFigure(benchmark::State& state) {
    Load(state, 0x51);
}

}  // namespace

BENCHMARK(ModelLoadProp)->Name("ModelLoad/ours/prop")->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(ModelLoadFigure)->Name("ModelLoad/ours/figure")->Repetitions(3)->ReportAggregatesOnly(true);
