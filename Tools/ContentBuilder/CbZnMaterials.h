// The ground cover's built-in programs and material files from their program text: the light
// pixel program and the sway vertex program (shader model 1.1 tokens) of the programmable
// cluster material, and the four material files ("AMAT" version 4) of devices that draw files,
// written as the byte arrays the program carries (Engine/Map/Zones/ZnMaterialData.cpp).
#pragma once

#include <string>
#include <vector>

struct CbZnMaterial {
    std::string name;   // the array's name in the generated source
    std::string bytes;  // program tokens or the material file
};

// Every entry in the order of the ZN_MATDATA_ numbers; false with the assembler's error.
bool CbZnBuildMaterials(std::vector<CbZnMaterial>* out, std::string* error);
// The generated source file.
std::string CbZnWriteMaterialSource(const std::vector<CbZnMaterial>& materials);
// Where the program keeps that file, under the source tree.
constexpr const char* CB_ZN_MATERIAL_PATH = "Engine/Map/Zones/ZnMaterialData.cpp";
