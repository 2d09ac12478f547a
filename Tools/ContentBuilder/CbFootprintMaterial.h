// The bump-mapped footprints' built-in material file from its program text: one technique
// "high" of one pass, a vertex program that turns the sun into the print's frame and a pixel
// program that lights the print's normal map with it, written as the byte array the program
// carries (Kx/AgentView/AvFootprintMaterial.cpp).
#pragma once

#include <string>

// False with the assembler's error.
bool CbFootprintBuildMaterial(std::string* bytes, std::string* error);
// The generated source file.
std::string CbFootprintWriteMaterialSource(const std::string& bytes);
// Where the program keeps that file, under the source tree.
constexpr const char* CB_FOOTPRINT_MATERIAL_PATH = "Kx/AgentView/AvFootprintMaterial.cpp";
