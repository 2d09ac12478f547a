// The generator of the game data in the constant tables: skill, item, mission, world, effect,
// colour and text-id tables that the program compiles in from the *Data.inc files beside its
// table sources. The output is a pure function of the seed, and it keeps the tables
// consistent with each other and with the rules coded beside them (counts and shapes, text
// ids clear of the fixed and secure ones, file ids from one range, deck lists of skills of
// their profession, and so on). The files in the tree were written by it with the default
// seed; a test writes them again and compares.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

constexpr u32 CB_CONST_TABLES_SEED = 16;
// Generated text ids start here and skip every fixed and secure id; file ids come from
// [CB_CONST_FILE_FIRST, CB_CONST_FILE_END).
constexpr u32 CB_CONST_TEXT_FIRST = 3000;
constexpr u32 CB_CONST_FILE_FIRST = 0x60000;
constexpr u32 CB_CONST_FILE_END = 0x100000;

// The files by their path in the source tree ("Kx/Const/ConstSkillData.inc").
using CbConstFiles = std::map<std::string, std::string>;

void CbConstTablesBuild(u32 seed, CbConstFiles* files);
// Writes the files under the source tree's root; false, said on stderr, when one cannot be
// written.
bool CbConstTablesWrite(const char* root, const CbConstFiles& files);
