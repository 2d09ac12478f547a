// The agent views' art: the two textures of the selection circles and the model of the target
// cursor (Kx/AgentView/AvSelect.h names their archive files), and the footprints' atlas and its
// normal map (Kx/AgentView/AvFootprint.h). No manifest lists them: the road serves them when the
// views open them.
//
// The circles are white rings on a clear ground, drawn tinted in the view's colour over a square
// of the view's radius: the plain ring from CB_AV_RING_INNER to CB_AV_RING_OUTER of the
// half-width, the dashed one the same ring cut into CB_AV_DASHES dashes of equal gaps, the first
// starting at angle 0 (+x) and running toward +y. The cursor is a small effect model whose first
// sequence lasts CB_AV_CURSOR_LENGTH seconds.
//
// The footprints' atlas is CB_AV_PRINT_CELL texels a cell, 4 columns by 2 rows: in each cell a
// sole and a heel pressed into the ground, a left foot in columns 0 and 2 and a right one in
// columns 1 and 3 (the views mirror them for the other foot), dark and opaque in the pressed
// parts and clear elsewhere; row 0 the deep prints of soft ground, row 1 shallow ones. The
// normal map holds the same prints as slopes of their depth (x, y, z from -1..1 as 0..255 in
// red, green and blue), the flat normal (0, 0, 1) outside them.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

constexpr u32 CB_AV_RING_SIZE = 128;
constexpr f32 CB_AV_RING_INNER = 0.78f, CB_AV_RING_OUTER = 0.96f;
constexpr u32 CB_AV_DASHES = 12;
constexpr f32 CB_AV_CURSOR_LENGTH = 0.75f;
constexpr u32 CB_AV_PRINT_CELL = 64;

// The five files by archive number.
std::map<u32, std::string> CbAgentViewFiles();
