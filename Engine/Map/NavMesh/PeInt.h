// The adapter's object, shared by its two files.
#pragma once

#include "Engine/Map/NavMesh/NavMesh.h"
#include "Platform/NavKit/NavKit.h"

struct CPeObject {
    INavKitRoot* root;  // null when the library is missing
    INavKitMesh* mesh;  // null when none is loaded
    INavKitShape* shape;
    INavKitErrorHandler* handler;
    NavKitEntryFn entry;
    void* library;
};

// Loads (or replaces) the object's mesh; false when the kit refuses the data.
bool PeLoadMesh(CPeObject* object, const void* data, u32 bytes);
