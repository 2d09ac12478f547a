// The pregame scene's content: the nine scene models (Kx/Ui/Pregame/UiPregameScene.cpp names
// them), their textures and the two music files.
//
// z grows downward and the select screen's camera looks along -y at the character's spot, the
// stage's attach point CB_PREGAME_POINT_SPOT at the origin, facing +y. The stage is a floor
// about the spot; the backdrop (its plain and shaded looks) a wall of night hills behind it; the
// two more pieces of the stage are banners to either side; the ring a plate at the spot's feet;
// the marker a gold diamond that stands above the point it is placed at; the mirror a pool in
// front of the spot that shows the scene's picture through its blit slot 5 (slot code 6); the
// sky a far wall of dusk. Each model is a set of double-sided quads on one bone of a two-bone
// skeleton; the textures are start files too, a run of manifest 0's head.
//
// The music: the first file plays as the scene starts and is a start file; the second is
// fetched after and served on request. Both are quiet MPEG-1 Layer III streams (the builder has
// no encoder).
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

constexpr u32 CB_PREGAME_POINT_SPOT = 36543;
constexpr u32 CB_PREGAME_MUSIC_FIRST = 96693, CB_PREGAME_MUSIC_SECOND = 134812;
// The stage's models by their role, as the scene numbers them.
constexpr u32 CB_PREGAME_SCENE_MODELS[9] = {301007, 301072, 300852, 300851, 229360, 164377, 301069, 301016, 301026};

// The scene models, their textures and the first music file: start files.
std::map<u32, std::string> CbPregameSceneFiles();
// The second music file, fetched once the scene stands.
std::map<u32, std::string> CbPregameSceneLaterFiles();
