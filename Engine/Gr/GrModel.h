// What the graphics core reads of models: their transforms, texture matrices and bounding
// spheres. Models are id objects of type 5 behind handles with the key 'grmd'.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrMatrix.h"

class CIGrIdObject;
struct GrSphere;

DECLARE_HANDLE(HGrModel);
constexpr u32 GR_MODEL_KEY = HandleKey("grmd");

// The submodel's transforms, brought up to date first.
void GrModelGetSubmodelTransforms(CIGrIdObject* model, u32 submodel, u32* count, const CGrMatrix** transforms);
// The model's first texture-matrix array (bump perturbation).
void GrModelGetPerturbTransforms(CIGrIdObject* model, u32* count, const CGrMatrix** transforms);
// The model's second texture-matrix array.
void GrModelGetTextureTransformArray(CIGrIdObject* model, u32* count, const CGrMatrix** transforms);
// The model's bounding spheres, brought up to date first.
void GrModelGetSpheres(CIGrIdObject* model, u32* count, const GrSphere** spheres);
