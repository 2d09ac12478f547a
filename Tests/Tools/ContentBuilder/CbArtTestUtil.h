// The check the builder's art tests share: a file is one level of DXT5 at the size given.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Engine/Gr/GrImage.h"

namespace CbArtTest {

inline void ExpectDxt5Image(const std::string& data, u32 width, u32 height) {
    u32 format = 0, levels = 0;
    Coord2u dims{};
    ASSERT_TRUE(GrImageReadData((u32)data.size(), data.data(), nullptr, nullptr, &format, &dims, &levels));
    EXPECT_EQ(format, (u32)GR_FORMAT_DXT5);
    EXPECT_EQ(dims.x, width);
    EXPECT_EQ(dims.y, height);
    EXPECT_EQ(levels, 1u);
}

}  // namespace CbArtTest
