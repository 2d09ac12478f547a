// Stand-in for what the graphics core reads of models until the model module lands: a model
// with no transforms, texture matrices or spheres. In its own file so that a test's model fake
// takes its place at link time.
#include "Engine/Gr/GrModel.h"

void GrModelGetSubmodelTransforms(CIGrIdObject*, u32, u32* count, const CGrMatrix** transforms) {
    *count = 0;
    *transforms = nullptr;
}

void GrModelGetPerturbTransforms(CIGrIdObject*, u32* count, const CGrMatrix** transforms) {
    *count = 0;
    *transforms = nullptr;
}

void GrModelGetTextureTransformArray(CIGrIdObject*, u32* count, const CGrMatrix** transforms) {
    *count = 0;
    *transforms = nullptr;
}
