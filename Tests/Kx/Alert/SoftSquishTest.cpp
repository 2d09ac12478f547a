// DXT1 decoding against libsquish on random blocks: end colours and transparency exact, the
// interpolated colours within 1 (squish truncates the thirds and halves, we round).
#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <random>

#include "Kx/Alert/Soft.h"

namespace SoftSquishTests {

namespace {

TEST(SoftDxt1, AgainstSquish) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 4000; ++round) {
        u8 block[8];
        for (u8& b : block)
            b = (u8)rng();
        if (round % 7 == 0) {  // equal end colours
            block[2] = block[0];
            block[3] = block[1];
        }
        u8 colours[4][4], indexes[16];
        SoftDecodeBlock(block, colours, indexes);
        u8 rgba[64];
        squish::Decompress(rgba, block, squish::kDxt1);
        for (int i = 0; i < 16; ++i) {
            const u8* ours = colours[indexes[i]];
            const u8* peer = rgba + i * 4;
            ASSERT_EQ(ours[3] != 0, peer[3] != 0) << "round " << round << " texel " << i;
            if (!ours[3])
                continue;
            const int tolerance = indexes[i] < 2 ? 0 : 1;
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(std::abs((int)ours[2 - c] - (int)peer[c]), tolerance)
                    << "round " << round << " texel " << i << " channel " << c;
        }
    }
}

}  // namespace

}  // namespace SoftSquishTests
