// Models as the graphics core sees them: id objects of type 5 behind handles with the key
// 'grmd'. What the core reads of a model (its transforms, texture matrices and bounding
// spheres) goes through the model procedures of Engine/Gr/GrModules.h.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrMatrix.h"

DECLARE_HANDLE(HGrModel);
constexpr u32 GR_MODEL_KEY = HandleKey("grmd");
