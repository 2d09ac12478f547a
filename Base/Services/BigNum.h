// Unsigned integers of any length, for the key exchange and the credential encryption.
//
// A number is an array of 32-bit digits, least significant first, always normalised: its
// top digit is non-zero and zero has no digits. Its byte form is its digits in order, each
// little-endian.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Types.h"

using Val = u32;

struct CBigNum {
    Val* m_data;
    u32 m_alloc;
    u32 m_count;
    u32 m_growStep;
    bool m_borrowed;  // m_data belongs to the caller and is not freed

    CBigNum();
    ~CBigNum();
    CBigNum(const CBigNum&) = delete;
    CBigNum& operator=(const CBigNum&) = delete;

    u32 Count() const { return m_count; }
    Val operator[](u32 index) const { return m_data[index]; }
    Val& operator[](u32 index) { return m_data[index]; }
};

void BigNumInitEmpty(CBigNum* num);
// Uses the caller's storage of alloc digits; it is not freed, and it is replaced by owned
// storage should the number ever need more.
void BigNumInitBorrowed(CBigNum* num, Val* storage, u32 alloc);
void BigNumInitU32(CBigNum* num, u32 value);
void BigNumInitBytes(CBigNum* num, u32 bytes, const void* data);
void BigNumDestroy(CBigNum* num);

const void* BigNumGetBytes(const CBigNum* num, u32* bytes);
void BigNumCopy(CBigNum* dst, const CBigNum* src);
int BigNumCompare(const CBigNum* a, const CBigNum* b);

void BigNumShiftLeft(CBigNum* dst, const CBigNum* src, u32 bits);
void BigNumShiftRight(CBigNum* dst, const CBigNum* src, u32 bits);
void BigNumSetBits(CBigNum* num, u32 first, u32 count);

void BigNumMul(CBigNum* dst, const CBigNum* a, const CBigNum* b);
void BigNumSquare(CBigNum* dst, const CBigNum* a);
// quotient and remainder may be null; when both are given they must differ. They may be
// the same numbers as numer or denom.
void BigNumDivMod(const CBigNum* numer, const CBigNum* denom, CBigNum* quotient, CBigNum* remainder);
void BigNumMod(CBigNum* dst, const CBigNum* a, const CBigNum* m);
// base^exponent mod modulus; result may be base or exponent.
void BigNumModExp(CBigNum* result, const CBigNum* base, const CBigNum* exponent, const CBigNum* modulus);

// Fills num with a bits-long number from the seed, and advances the seed.
void BigNumRandomFromSeed(CBigNum* num, u32 bits, CBigNum* seed);
