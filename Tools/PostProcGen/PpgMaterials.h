// The post-processing pass materials from their program text: each a material file ("AMAT"
// version 4) with a header chunk and a shader chunk of one technique "high" with one pass, a
// vertex and a pixel program and the names of the constants each reads.
#pragma once

#include <string>
#include <vector>

struct PpgMaterial {
    std::string name;   // the array's name in the generated source
    std::string bytes;  // the material file
};

// The ten materials in the order of the POSTPROC_MAT_ numbers; false with the assembler's
// error.
bool PpgBuildMaterials(std::vector<PpgMaterial>* out, std::string* error);
// The generated source file of the materials.
std::string PpgWriteSource(const std::vector<PpgMaterial>& materials);
// Where the program keeps that file, under the source tree.
constexpr const char* PPG_SOURCE_PATH = "Engine/Services/PostProc/PostProcMaterials.cpp";
