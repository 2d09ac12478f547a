// The writer of material files ("AMAT" version 4): the header chunk, the stage layers and the
// Direct3D 9 shader data with its techniques and passes, each chunk on its own so that tests
// can order, repeat or damage them. Offsets inside chunks are self-relative, as readers expect.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Base/Rtl/Types.h"

// "GRMT".
struct CbMaterialHeader {
    u8 texArrayRange = 1;
    u8 textureCount = 1;
    u8 texTransformRange = 0;
    u8 sortCode = 1;  // sort order 2
    u16 bits = 0;
    u16 textureTypes = 0;  // bit i: texture i is a cube texture
    u32 levelMasks[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};

// One "GRSN" layer, in file numbering.
struct CbMaterialLayer {
    u32 op = 0;
    i32 set = 0;
    i32 slot = -1;
    u32 flags = 0;
    i32 texture = 0;
};

struct CbShaderConstant {
    std::string name;
    u32 slot;  // register | register count << 16
};
struct CbShader {
    std::vector<u32> tokens;
    std::vector<CbShaderConstant> constants;
};
struct CbSampler {
    u32 word = 0;
    u32 mask = 0;  // bit k: sampler state k; one value per set bit, in bit order
    std::vector<u32> values;
};
struct CbPass {
    u32 stateMasks[2] = {0, 0};  // render states 0..31 and 32..63
    std::vector<u32> stateValues;
    std::vector<u32> samplers;  // indexes of sampler blocks
    u32 pixelShader = 0;
    u32 secondShader = 0xFFFFFFFF;
    std::vector<u32> textureWords;  // per sampler: -1 or a word whose 0x100 projects
    std::vector<u32> textureRefs;   // per sampler: -1 or a texture index (0x100 a kept flag)
    u32 flags = 0;  // the vertex program's options
    u32 bits = 0;   // the pass flags: culling, fog, the coordinate sets' matrices
};
struct CbTechnique {
    std::string name;  // "h...", "m..." or "l..."
    u16 minCaps[2] = {0, 0};
    std::vector<CbPass> passes;
};
struct CbShaderData {
    std::vector<CbSampler> samplers;
    std::vector<CbShader> shaders;
    std::vector<CbTechnique> techniques;
};

// A chunk: id, size, payload.
std::string CbMaterialChunk(u32 id, const std::string& payload);
std::string CbMaterialHeaderChunk(const CbMaterialHeader& header);
std::string CbMaterialLayerChunk(const std::vector<CbMaterialLayer>& layers);
std::string CbMaterialShaderChunk(const CbShaderData& data);
// The file: "AMAT", version, then the chunks in order.
std::string CbMaterialFile(const std::vector<std::string>& chunks, u32 version = 4);
// Byte arrays as the program carries them in generated sources: "const u8 name[size] = {...};"
// for each (name, bytes), sixteen bytes a line, each block after an empty line.
std::string CbByteArraysSource(const std::vector<std::pair<std::string, std::string>>& arrays);
// A generated source file of named byte arrays and their table: the comment lines, the
// include of the header it implements, the arrays, `table` of `type` records {name without its
// "s_", array, size} in an anonymous namespace, `extra` after it, then `type& getter(u32 which)`
// asserting which < `count`.
struct CbByteTableSource {
    std::string comment, header, type, table, count, getter, extra;
};
std::string CbByteTableSourceText(const CbByteTableSource& source,
                                  const std::vector<std::pair<std::string, std::string>>& arrays);
// A shader of assembly text ("ps_2_0 ..."); false with the assembler's error.
bool CbMaterialAssemble(const std::string& text, CbShader* shader, std::string* error);
// The same with the program's constant names, register i reading names[i]. A program names a
// built-in matrix row by row ("grWorldViewProjT0" .. "T3", rows of the value as the device
// uploads it); a file names the whole matrix once, at its first row's register, with the
// count of consecutive rows the program reads.
bool CbMaterialAssembleNamed(const std::string& text, u32 count, const char* const* names, CbShader* shader,
                             std::string* error);
