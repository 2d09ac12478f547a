// The terrain's built-in programs and material files from their program text: the pixel and
// vertex programs of the program kinds (shader model 1.1 tokens) and the material files ("AMAT"
// version 4) of the kinds drawn without programs and of display mode 4, written as the byte
// arrays the program carries (Engine/Map/Terrain/TrnMaterialData.cpp).
#pragma once

#include <string>
#include <vector>

struct CbTrnMaterial {
    std::string name;   // the array's name in the generated source
    std::string bytes;  // program tokens or the material file
};

// Every entry in the order of the TRN_MATDATA_ numbers; false with the assembler's error.
bool CbTrnBuildMaterials(std::vector<CbTrnMaterial>* out, std::string* error);
// The generated source file.
std::string CbTrnWriteMaterialSource(const std::vector<CbTrnMaterial>& materials);
// Where the program keeps that file, under the source tree.
constexpr const char* CB_TRN_MATERIAL_PATH = "Engine/Map/Terrain/TrnMaterialData.cpp";
