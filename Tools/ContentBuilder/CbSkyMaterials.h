// The sky's built-in material files from its program text (Engine/Map/Environment/
// EnvSkyPrograms.h): one technique of one pass each, a vertex and a pixel program with the
// registers of their named constants, written as the byte arrays the program carries
// (Engine/Map/Environment/EnvSkyMaterials.cpp).
#pragma once

#include <string>
#include <vector>

struct CbSkyMaterial {
    std::string name;   // the array's name in the generated source
    std::string bytes;  // the material file
};

// The files in the order of the ENV_SKY_FILE_ numbers; false with the assembler's error.
bool CbSkyBuildMaterials(std::vector<CbSkyMaterial>* out, std::string* error);
// The generated source file.
std::string CbSkyWriteMaterialSource(const std::vector<CbSkyMaterial>& materials);
// Where the program keeps that file, under the source tree.
constexpr const char* CB_SKY_MATERIAL_PATH = "Engine/Map/Environment/EnvSkyMaterials.cpp";
