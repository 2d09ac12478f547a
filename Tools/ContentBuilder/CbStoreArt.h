// The store window's art, drawn here: the backdrop's five models (193159, 193156, 296983, 272066
// and 200569: each a soft glow of its own hue and size standing across the backdrop's eye, on
// the glow texture 193180, blended by the opacity the backdrop gives it) and the band laid over
// the pages (200556, 256 x 64: a soft dark veil, clear at its top and bottom
// edges); the buttons' picture sheets (200541 to 200544 and 200547); the promotion tiles' pictures (1,024 x 256, a dusk of each kind's own hue), their corner
// pieces (296965) and the more button's frame (341298, lit 341296), 64 x 64 each; the product
// tiles' icon (200559, 16 x 16) and the start page's strip (296979, 32 x 24 in the top rows of a
// 32 x 32 texture). The client asks for them as the store opens.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

constexpr u32 CB_STORE_BACKDROP_MODELS[5] = {193159, 193156, 296983, 272066, 200569};
constexpr u32 CB_STORE_BAND = 200556;
// The store buttons' picture sheets (128 x 128, four 64 x 64 images: normal, hovered, selected,
// glow), one a kind: the list buttons, back, next, the cart's and the second list's.
constexpr u32 CB_STORE_BUTTONS[5] = {200541, 200542, 200543, 200544, 200547};
// The backdrop models' texture: a row of five soft glows, one a model.
constexpr u32 CB_STORE_BACKDROP_GLOWS = 193180;
constexpr u32 CB_STORE_PROMO_PICTURES[20] = {337049, 347722, 341300, 352364, 353690, 354847, 357498,
                                             361133, 368340, 365004, 369093, 369569, 369567, 369559,
                                             369565, 369563, 369561, 371688, 373561, 375812};
constexpr u32 CB_STORE_PROMO_CORNER = 296965, CB_STORE_MORE = 341298, CB_STORE_MORE_LIT = 341296;
constexpr u32 CB_STORE_TILE_ICON = 200559, CB_STORE_STRIP = 296979;

std::map<u32, std::string> CbStoreArtFiles();
