// Generated test images: smooth gradients with edges and noise, like photographs in miniature.
#pragma once

#include <vector>

#include "Engine/Gr/Img/ImgFmt.h"

// ARGB8888 pixels, opaque unless withAlpha.
std::vector<u32> ImgTestPhoto(const Coord2u& dims, u32 seed, bool withAlpha = false);
// Every byte random.
std::vector<u8> ImgTestBytes(size_t count, u32 seed);
