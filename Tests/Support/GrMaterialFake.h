// Fakes of the services the material module takes at start-up: textures behind 'grtx' handles
// with a scripted load state, data id and kind, a generation counter, and a stage compiler
// that puts a stage per layer into a pass (as many as the pass holds, less its blend stage),
// then the blend stage. The compiler refuses a layer whose colour argument is to be used
// without its texture but names no argument, and a pass that holds fewer than two stages.
#pragma once

#include "Engine/Gr/GrMaterial.h"

namespace GrMaterialFake {

class Texture : public CHandleObject {
public:
    bool loaded = true;
    u32 dataId = 0xFFFFFFFF;
    u32 kind = 0;
};

HGrTexture TextureCreate(u32 dataId, u32 kind = 0, bool loaded = true);
Texture* TextureObject(HGrTexture texture);
// Changes the generation counter (the data ids may have changed).
void BumpGeneration();
// The compiler's calls so far.
u32 CompileCalls();

bool CompilePass(u32 layerCount, const u32* ops, const u32* flags, u32 pass, u32* stageCounts,
                 GrStageRecord* stages, u32* done);

// Installs the fakes in the material module's slots; Uninstall empties them.
void Install();
void Uninstall();

}  // namespace GrMaterialFake
