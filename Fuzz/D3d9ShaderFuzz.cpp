// Shader token blobs as they come from material files: the structure check, the pre-pass and
// MojoShader's translation must refuse anything malformed without crashing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/D3d9/D3d9.h"
#include "Platform/D3d9/D3d9Shader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    std::string error;
    D3d9Shader::Prepared prepared;
    if (D3d9Shader::Prepare(data, u32(size), 256, &prepared, &error)) {
        D3d9Shader::Translated translated;
        D3d9Shader::Translate(prepared, &translated, &error);
    }
    std::string text;
    D3d9DisassembleShader(data, u32(size), &text, &error);
    return 0;
}
