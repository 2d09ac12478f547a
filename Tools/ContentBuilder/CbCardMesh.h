// The card chooser's card: a bevelled slab in four corner pieces, each a quarter of the card
// about its own origin, which the chooser moves apart to the corners of a card of any size (the
// bands between the pieces stretch). The pieces are listed top-left, top-right, bottom-left,
// bottom-right; the top pieces round their corners a little finer (49 vertices each, the bottom
// ones 43). Each piece: six rings of its outline (front face, front bevel, the two sides, back
// bevel, back face), then its inner point on the front face. y grows upward, the front faces -z.
// The chooser keeps the mesh as constant data (Kx/Ui/Pregame/UiCardMeshData.inc), which
// `thv-content card-mesh` writes and a test holds to the generator.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

constexpr const char* CB_CARD_MESH_PATH = "Kx/Ui/Pregame/UiCardMeshData.inc";

struct CbCardVertex {
    float position[3];
    u32 group;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    float normal[3];
    float uv[2];
};

struct CbCardMesh {
    std::vector<CbCardVertex> vertices;
    std::vector<u16> indices;
};

CbCardMesh CbCardMeshBuild();
// The mesh as the chooser's constant data.
std::string CbCardMeshSource(const CbCardMesh& mesh);
