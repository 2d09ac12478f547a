// The water's built-in material files from its program text (Engine/Map/MapWaterPrograms.h):
// technique 3's one pass and technique 4's two, each a vertex and a pixel program with the
// registers of their named constants and the model's texture transforms 0 to 3, written as the
// byte arrays the program carries (Engine/Map/MapWaterMaterials.cpp).
#pragma once

#include <string>
#include <vector>

struct CbWaterMaterial {
    std::string name;   // the array's name in the generated source
    std::string bytes;  // the material file
};

// The files in the order of the MAP_WATER_FILE_ numbers; false with the assembler's error.
bool CbWaterBuildMaterials(std::vector<CbWaterMaterial>* out, std::string* error);
// The generated source file.
std::string CbWaterWriteMaterialSource(const std::vector<CbWaterMaterial>& materials);
// Where the program keeps that file, under the source tree.
constexpr const char* CB_WATER_MATERIAL_PATH = "Engine/Map/MapWaterMaterials.cpp";
