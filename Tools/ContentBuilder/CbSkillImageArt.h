// The skill image's art, drawn here: the frame cells (twelve 56 x 56 cells, four a row in
// 256 x 256: a shape and rim by skill type, gold for elite, clear inside so that the icon shows
// through), the empty skill's icon, the overlays' image lists (adrenaline glow and pending pulse,
// sixteen steps each; the key labels "1" to "0" and F1 to F12; the marks for disabled, extra,
// highlight, active, ready and drop target; the combo links given and wanted, the nine weapon
// kinds and the failure rim; the unavailable veil and the waiting hourglass), the capture
// effect's ring and glow, the skill figures' icons, and an icon of every file the skill table
// names (profession colour, a glyph by type, varied by skill). Each is an ATEX file of one level,
// the icons DXT1, the glows DXTL, the rest DXT5, that the road serves as the controls ask.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Gr/Img/ImgFmt.h"

// The ARGB8888 pixels of a file's picture, row by row from the top, and its size; empty for
// another file. Skill icons are 64 x 64.
std::vector<u32> CbSkillImageArtPixels(u32 fileId, Coord2u* dims = nullptr);
// The format a file is written in: the glows the lists draw as light (pending, highlight,
// ready) DXTL, the rest DXT5.
u32 CbSkillImageArtFormat(u32 fileId);
// The overlays' and frames' files by their ids (no skill icons).
std::map<u32, std::string> CbSkillImageArtFiles();
// An icon for every file the skill table names, by file id.
std::map<u32, std::string> CbSkillIconFiles();
// The ids of the two sets of files, ascending, without drawing them.
std::vector<u32> CbSkillImageArtFileIds();
std::vector<u32> CbSkillIconFileIds();
