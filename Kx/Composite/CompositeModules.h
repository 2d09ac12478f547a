// What the composite module needs of modules built apart from it: the mission client's map kind
// and named values, and the world map's environment cube. The program fills the table at
// start-up (Kx/Main/MainWireClients.cpp); a member left null gives the answer written beside it.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrTexture.h"

struct CompositeModuleProcs {
    // The kind of the current map: 0 an outpost, 1 a game map, 2 none; 2.
    u32 (*missionGetMap)();
    // The mission's named value, or the default when the server gave none; the default.
    u32 (*missionGetNamedValue)(const char* name, u32 defaultValue);
    // A new handle of the current map's environment cube of the kind, null without a map; null.
    HGrTextureCube (*mapGetEnvironmentCube)(u32 kind);
};

// Null members take the answer written above; a null table restores every one.
void CompositeSetModuleProcs(const CompositeModuleProcs* procs);
const CompositeModuleProcs& CompositeModules();
