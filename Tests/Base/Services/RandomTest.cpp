/*
 * Checks two generators: a multiply-with-carry one whose state lives in a slot of the current
 * property context, and a Park-Miller one whose state the caller holds. Tests that need a known
 * state install their own context and remove it before destroying it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Base/Rtl/Prop.h"
#include "Base/Services/Random.h"

namespace {

// The first values of a fresh generator, from the multiply-with-carry step.
u32 Reference(u32 n) {
    // Starts from the default state on each call and repeats n steps, so Reference(3) is the third
    // value of a fresh generator. In a step the low 16 bits are multiplied and the high 16 bits
    // are added as the carry.
    u32 w = RANDOM_DEFAULT_W, z = RANDOM_DEFAULT_Z, v = 0;
    for (u32 i = 0; i < n; ++i) {
        z = 36969u * (z & 0xFFFF) + (z >> 16);
        w = 18000u * (w & 0xFFFF) + (w >> 16);
        v = (z << 16) + w;
    }
    return v;
}

}  // namespace

TEST(Random, FreshContextGivesTheFixedSequence) {
    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    for (u32 i = 1; i <= 5; ++i)
        EXPECT_EQ(RandomU32(), Reference(i));
    // Seeding with zeros restarts the default sequence.
    RandomSeed(0, 0);
    EXPECT_EQ(RandomU32(), Reference(1));
    for (int i = 0; i < 1000; ++i) {
        // The upper bound is excluded, so 0 is the only value in this range. Equal or reversed
        // bounds give the first one.
        EXPECT_EQ(RandomInt(0, 1), 0);
        EXPECT_EQ(RandomInt(4, 4), 4);
        EXPECT_EQ(RandomInt(4, -4), 4);
        const i32 v = RandomInt(-5, 5);
        EXPECT_GE(v, -5);
        EXPECT_LT(v, 5);
        const float f = RandomFloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
        const float g = RandomFloatRange(2.0f, 3.0f);
        EXPECT_GE(g, 2.0f);
        // The upper end is allowed here because rounding to float can reach it.
        EXPECT_LE(g, 3.0f);
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(Random, FloatOfTheLargestValueStaysBelowOne) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_EMPTY);
    // A state whose next value is 0xFFFFFFFF.
    RandomState state = {1, 1, (11535u << 16) | 3u, (28566u << 16) | 1u};
    context->slots[PROP_SLOT_RANDOM] = &state;
    PropContextSet(context);
    // The check advances a copy, so RandomFloat below still starts from the prepared state.
    RandomState probe = state;
    EXPECT_EQ(RandomNext(&probe), 0xFFFFFFFFu);
    // As a float 0xFFFFFFFF rounds to 2^32, so simply dividing by 2^32 would give exactly 1.
    EXPECT_LT(RandomFloat(), 1.0f);
    PropContextSet(nullptr);
    // The state is a local variable, so the slot is emptied before the context is destroyed.
    context->slots[PROP_SLOT_RANDOM] = nullptr;
    PropContextDestroy(context);
}

TEST(Random, DefaultContextHasAStaticGenerator) {
    ASSERT_NE(PropGet(PROP_SLOT_RANDOM), nullptr);
    RandomU32();
    std::thread([] { EXPECT_NE(PropGet(PROP_SLOT_RANDOM), nullptr); }).join();
}

TEST(Random, ParkMiller) {
    CParkMiller a, b;
    RandomParkMillerSeed(&a, 0);
    RandomParkMillerSeed(&b, 123459876);
    // Seed 0 is replaced by 123459876, which is this number in hexadecimal; zero would stay zero
    // under multiplication.
    EXPECT_EQ(a.seed, 0x075BD924u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(RandomParkMillerNext(&a), RandomParkMillerNext(&b));
    // The step is the minimal-standard multiplier 48271 modulo 2^31 - 1.
    CParkMiller c;
    RandomParkMillerSeed(&c, 1);
    EXPECT_EQ(RandomParkMillerNext(&c), 48271u);
    EXPECT_EQ(RandomParkMillerNext(&c), (u32)((48271ull * 48271ull) % 0x7FFFFFFFull));
    for (int i = 0; i < 1000; ++i) {
        // Both ends are included here, unlike RandomInt.
        const u32 v = RandomParkMillerRange(&c, 3, 5);
        EXPECT_GE(v, 3u);
        EXPECT_LE(v, 5u);
        const float f = RandomParkMillerFloat(&c);
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
    EXPECT_EQ(RandomParkMillerRange(&c, 7, 7), 7u);
    // Empty or reversed ranges give their minimum; the whole 32-bit range gives any value.
    EXPECT_EQ(RandomParkMillerRange(&c, 9, 3), 9u);
    // The width of this range is 2^32, which wraps to 0 in 32 bits.
    RandomParkMillerRange(&c, 0, 0xFFFFFFFFu);
}
