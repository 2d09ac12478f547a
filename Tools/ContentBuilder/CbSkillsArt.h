// The skills windows' art, drawn here: the attribute buttons (a minus and a plus face, each
// normal, lit, pushed and disabled, 32 x 32 in 128 x 64), the deck builder's mode toggle (a
// tab unchecked, unchecked lit, checked and checked lit, 64 x 16 each in 64 x 64), the four
// factions' icons (32 x 32), the template storage menu's button faces, icons and highlight and the
// template list's item icons (sizes in Kx/Ui/Skills/Templates.h) and the skill bar's four
// backgrounds (a row and a column, locked and unlocked, 64 x 64 in thirds). Each is an ATEX file in DXT5,
// one level, that the road serves as the windows ask.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

// The ARGB8888 pixels of a file's picture, row by row from the top; empty for another file.
std::vector<u32> CbSkillsArtPixels(u32 fileId);
// Every file by its id.
std::map<u32, std::string> CbSkillsArtFiles();
// The ids of those files, ascending, without drawing them.
std::vector<u32> CbSkillsArtFileIds();
