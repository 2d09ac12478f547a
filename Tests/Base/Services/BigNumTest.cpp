#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Base/Services/BigNum.h"
#include "Tests/Support/TestSupport.h"

namespace {

void ToMpz(mpz_t out, const CBigNum& n) {
    mpz_import(out, n.Count(), -1, sizeof(Val), 0, 0, n.m_data);
}

bool Equal(const CBigNum& n, const mpz_t ref) {
    mpz_t t;
    mpz_init(t);
    ToMpz(t, n);
    bool same = mpz_cmp(t, ref) == 0;
    mpz_clear(t);
    // Normalised: no leading zero digit.
    return same && (!n.Count() || n[n.Count() - 1]);
}

// A number of exactly `bits` bits; with sparse set, long runs of zero and one bits, which
// drive the division's estimate to its corrections.
void RandomNum(CBigNum* n, std::mt19937_64& rng, u32 bits) {
    std::vector<u8> bytes((bits + 7) / 8);
    int style = rng() % 4;
    for (u8& b : bytes)
        b = style == 0 ? 0xFF : style == 1 ? 0 : u8(rng());
    if (style < 2)
        for (int k = 0; k < 3 && !bytes.empty(); ++k)
            bytes[rng() % bytes.size()] = u8(rng());
    if (!bytes.empty()) {
        u32 topBits = bits % 8 ? bits % 8 : 8;
        bytes.back() &= u8((1u << topBits) - 1);
        bytes.back() |= u8(1u << (topBits - 1));
    }
    BigNumDestroy(n);
    BigNumInitBytes(n, u32(bytes.size()), bytes.data());
}

}  // namespace

TEST(BigNum, BytesAndShapes) {
    const u8 five[5] = {1, 2, 3, 4, 5};
    CBigNum n;
    BigNumInitBytes(&n, 5, five);
    ASSERT_EQ(n.Count(), 2u);
    EXPECT_EQ(n[0], 0x04030201u);
    EXPECT_EQ(n[1], 0x05u);

    CBigNum p;
    BigNumSetBits(&p, 32, 1);  // 2^32
    u32 bytes = 0;
    BigNumGetBytes(&p, &bytes);
    EXPECT_EQ(bytes, 8u);

    const u8 zeros[8] = {};
    CBigNum z;
    BigNumInitBytes(&z, 8, zeros);
    EXPECT_EQ(z.Count(), 0u);
    CBigNum one;
    BigNumInitU32(&one, 1);
    EXPECT_EQ(BigNumCompare(&z, &one), -1);
    EXPECT_EQ(BigNumCompare(&p, &one), 1);
    EXPECT_EQ(BigNumCompare(&one, &one), 0);

    // Shifts in place across digit borders.
    BigNumShiftLeft(&one, &one, 31);
    BigNumShiftLeft(&one, &one, 1);
    EXPECT_EQ(BigNumCompare(&one, &p), 0);
    BigNumShiftRight(&one, &one, 31);
    EXPECT_EQ(one.Count(), 1u);
    EXPECT_EQ(one[0], 2u);
}

TEST(BigNum, ModExpEdges) {
    CBigNum base, exp, mod, r;
    BigNumInitU32(&base, 7);
    BigNumInitU32(&mod, 13);
    BigNumModExp(&r, &base, &exp, &mod);  // exponent 0
    ASSERT_EQ(r.Count(), 1u);
    EXPECT_EQ(r[0], 1u);
    BigNumInitU32(&exp, 12);
    BigNumModExp(&exp, &base, &exp, &mod);  // result aliasing the exponent: Fermat
    EXPECT_EQ(exp[0], 1u);
    CBigNum unit;
    BigNumInitU32(&unit, 1);
    BigNumModExp(&r, &base, &base, &unit);
    EXPECT_EQ(r.Count(), 0u);
}

TEST(BigNum, RandomFromSeed) {
    CBigNum seed, num;
    const u8 seedBytes[20] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    BigNumInitBytes(&seed, 20, seedBytes);
    BigNumRandomFromSeed(&num, 512, &seed);
    EXPECT_EQ(num.Count(), 16u) << "top digit zero is possible but unlikely for this seed";
    ASSERT_EQ(seed.Count(), 5u);

    // The same run from a fresh copy of the seed gives the same number.
    CBigNum seed2, num2;
    BigNumInitBytes(&seed2, 20, seedBytes);
    BigNumRandomFromSeed(&num2, 512, &seed2);
    EXPECT_EQ(BigNumCompare(&num, &num2), 0);
    // The advanced seed gives a different number.
    CBigNum again;
    BigNumRandomFromSeed(&again, 512, &seed2);
    EXPECT_NE(BigNumCompare(&again, &num), 0);

    // 33 bits keep only bit 0 of the second digit.
    for (int i = 0; i < 20; ++i) {
        BigNumRandomFromSeed(&num, 33, &seed);
        ASSERT_LE(num.Count(), 2u);
        if (num.Count() == 2) {
            EXPECT_EQ(num[1], 1u);
        }
    }
    // An empty seed starts as one zero digit.
    CBigNum empty;
    BigNumRandomFromSeed(&num, 64, &empty);
    EXPECT_EQ(empty.Count(), 1u);
}

TEST(BigNum, SeedRotation) {
    // Three seed digits, two output digits: k ends at 2, so old digit 2 becomes digit 0.
    const u8 seedBytes[12] = {9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0};
    CBigNum seed, num;
    BigNumInitBytes(&seed, 12, seedBytes);
    BigNumRandomFromSeed(&num, 64, &seed);
    EXPECT_EQ(seed[0], 7u);
    EXPECT_NE(seed[1], 9u);  // advanced
    EXPECT_NE(seed[2], 8u);
}

TEST(BigNum, MatchesGmp) {
    std::mt19937_64 rng(12345);
    mpz_t a, b, r, q, m;
    mpz_inits(a, b, r, q, m, nullptr);
    CBigNum x, y, z, quot, rem;
    for (int iter = 0; iter < 10000; ++iter) {
        u32 abits = 64 + u32(rng() % (2048 - 64 + 1));
        u32 bbits = 64 + u32(rng() % (abits - 64 + 1));
        RandomNum(&x, rng, abits);
        RandomNum(&y, rng, bbits);
        ToMpz(a, x);
        ToMpz(b, y);

        BigNumMul(&z, &x, &y);
        mpz_mul(r, a, b);
        ASSERT_TRUE(Equal(z, r)) << iter;
        if (iter % 4 == 0) {
            BigNumSquare(&z, &x);
            mpz_mul(r, a, a);
            ASSERT_TRUE(Equal(z, r)) << iter;
        }

        BigNumDivMod(&x, &y, &quot, &rem);
        mpz_tdiv_qr(q, r, a, b);
        ASSERT_TRUE(Equal(quot, q)) << iter;
        ASSERT_TRUE(Equal(rem, r)) << iter;

        // Modular exponentiation: full-size exponents on a share of the cases, short
        // exponents on the rest, to keep the run short under the sanitizers.
        bool full = iter % 200 == 0;
        CBigNum e;
        RandomNum(&e, rng, full ? bbits : 1 + u32(rng() % 40));
        mpz_t ee;
        mpz_init(ee);
        ToMpz(ee, e);
        BigNumModExp(&z, &x, &e, &y);
        mpz_powm(r, a, ee, b);
        mpz_clear(ee);
        ASSERT_TRUE(Equal(z, r)) << iter;
    }
    mpz_clears(a, b, r, q, m, nullptr);
}

// Exponentiation takes other code for odd moduli of 512 bits with full operands and of 1,024
// bits and more; every shape of operand there must agree with GMP, including bases at and
// above the modulus, and moduli that change from call to call.
TEST(BigNum, ModExpMatchesGmpOnEveryPath) {
    struct Case {
        u32 modBits, baseBits, expBits;
        bool odd;
    };
    const Case CASES[] = {
        {512, 512, 512, true},   {512, 500, 460, true},  {512, 513, 512, true},   {512, 512, 512, false},
        {512, 2, 512, true},     {512, 512, 440, true},  {1024, 1024, 1024, true}, {1024, 1100, 1, true},
        {1024, 0, 100, true},    {1536, 8, 1536, true},  {2048, 2048, 2048, true}, {2048, 2048, 2048, false},
        {2048, 4096, 64, true},  {4096, 64, 128, true},
    };
    std::mt19937_64 rng(777);
    mpz_t a, e, m, r;
    mpz_inits(a, e, m, r, nullptr);
    CBigNum base, exp, mod, res;
    for (const Case& c : CASES) {
        for (int iter = 0; iter < 3; ++iter) {
            RandomNum(&mod, rng, c.modBits);
            mod[0] = c.odd ? mod[0] | 1 : mod[0] & ~1u;
            RandomNum(&base, rng, c.baseBits);
            RandomNum(&exp, rng, c.expBits);
            ToMpz(a, base);
            ToMpz(e, exp);
            ToMpz(m, mod);
            mpz_powm(r, a, e, m);
            BigNumModExp(&res, &base, &exp, &mod);
            ASSERT_TRUE(Equal(res, r)) << c.modBits << " " << c.baseBits << " " << c.expBits << " " << iter;
            // In place, with the base equal to the modulus and with the exponent zero.
            BigNumModExp(&base, &base, &exp, &mod);
            ASSERT_TRUE(Equal(base, r));
            BigNumModExp(&res, &mod, &exp, &mod);
            EXPECT_EQ(res.Count(), 0u);
            CBigNum zero;
            BigNumModExp(&res, &exp, &zero, &mod);
            ASSERT_EQ(res.Count(), 1u);
            EXPECT_EQ(res[0], 1u);
        }
    }
    mpz_clears(a, e, m, r, nullptr);
}

TEST(BigNum, AssertionsOnMisuse) {
    auto child = TestSupport::RunChild([] {
        CBigNum a, zero;
        BigNumInitU32(&a, 5);
        BigNumDivMod(&a, &zero, &a, nullptr);
    });
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_NE(child.output.find("b.Count() && b[b.Count() - 1]"), std::string::npos) << child.output;

    child = TestSupport::RunChild([] {
        CBigNum a, b, qr;
        BigNumInitU32(&a, 5);
        BigNumInitU32(&b, 3);
        BigNumDivMod(&a, &b, &qr, &qr);
    });
    EXPECT_NE(child.output.find("instance != remainder"), std::string::npos) << child.output;
}
