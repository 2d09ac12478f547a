// The effect tables: the effects file held in memory with the textures and colours it names.
// Table 0 serves models read from the archive, table 1 models read from a disk path. At
// start-up the interface loads table 0 from the archive and leaves table 1 empty. Event thread
// only.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Types.h"
#include "Engine/Model/MdlAmet.h"

DECLARE_HANDLE(HGrTexture);

constexpr u32 MODEL_EFFECT_TABLES = 2;
constexpr u32 MODEL_EFFECT_TABLE_ARCHIVE = 0;
constexpr u32 MODEL_EFFECT_TABLE_DISK = 1;

struct ModelEffectTable {
    CAmetFile file;                  // empty while the table is
    std::vector<HGrTexture> textures;  // one a texture entry; null for a refused path
    std::vector<HGrTexture> colors;    // a solid-colour texture a colour
    std::vector<std::u16string> textureNames;  // what each texture was opened as
};

// Empties both tables, then loads table 0 from the archive file (when fileNumber is not 0)
// and table 1 from the path (when given).
void ModelEffectsLoad(u32 fileNumber, const char16_t* path);
// Loads one table; on failure the table stays empty and the failure is logged.
void ModelEffectsInitialize(u32 table, const char16_t* path);
// Releases the table's textures and empties it.
void ModelEffectTableClear(u32 table);
const ModelEffectTable& ModelEffectTableGet(u32 table);

// The folder the effects file's paths start from: $ArtRoot, else the deployment's row. Set by
// every successful load; ends in a separator.
const char16_t* ModelEffectsArtRoot();
// Joins a path of the effects file to the art root: '\' separates, and a path that climbs
// with "..", is absolute or does not fit is refused (false).
bool ModelEffectsArtPath(const char16_t* relative, char16_t* out, u32 chars);
