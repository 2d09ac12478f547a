/*
 * Does arithmetic on unsigned integers of any length, held as arrays of Val digits with the least
 * significant first. Shifts, comparison and bit runs work on the digits directly; products,
 * quotients and powers are copied into the thread's GMP or OpenSSL scratch numbers, computed there
 * and copied back. Zero is a digit count of 0, and otherwise the top digit must be nonzero, which
 * comparison, division and bit counting rely on. Storage grows through Reserve, which also moves a
 * number off borrowed memory.
 */
#include "Base/Services/BigNum.h"

#include <gmp.h>
#include <openssl/bn.h>

#include "Base/Services/Deploy.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr u32 DIGIT_BITS = 8 * sizeof(Val);
constexpr u32 GROW_STEP = 64;

// Makes room for count digits and keeps the present ones, but leaves m_count alone. Any growth may
// move m_data, so pointers taken earlier are stale afterwards.
void Reserve(CBigNum* num, u32 count) {
    if (count <= num->m_alloc)
        return;
    u32 step = num->m_growStep ? num->m_growStep : GROW_STEP;
    // Rounds up to a whole number of steps: 65 digits with a step of 64 allocate 128.
    u32 alloc = (count + step - 1) / step * step;
    // Borrowed storage belongs to the caller and can be neither reallocated nor freed here, so its
    // digits are copied to a new block that the number owns.
    if (num->m_borrowed || !num->m_data) {
        Val* data = static_cast<Val*>(MEMALLOC(size_t(alloc) * sizeof(Val), 0));
        if (num->m_count)
            MemCopy(data, num->m_data, size_t(num->m_count) * sizeof(Val));
        num->m_data = data;
        num->m_borrowed = false;
    } else {
        num->m_data = static_cast<Val*>(MEMREALLOC(num->m_data, size_t(alloc) * sizeof(Val), 0));
    }
    num->m_alloc = alloc;
}

// Sets the digit count; new digits are undefined.
inline void SetCount(CBigNum* num, u32 count) {
    Reserve(num, count);
    num->m_count = count;
}

// Drops leading zero digits from the first count digits.
inline void Trim(CBigNum* num, u32 count) {
    ASSERT(count <= num->Count());
    while (count && !num->m_data[count - 1])
        --count;
    num->m_count = count;
}

// Scratch GMP integers of the calling thread, kept between calls so that arithmetic does
// not allocate once they have grown.
struct CGmpScratch {
    mpz_t a, b, c, d;
    CGmpScratch() { mpz_inits(a, b, c, d, nullptr); }
    ~CGmpScratch() { mpz_clears(a, b, c, d, nullptr); }
};

CGmpScratch& Scratch() {
    static thread_local CGmpScratch s_scratch;
    return s_scratch;
}

static_assert(sizeof(mp_limb_t) == 2 * sizeof(Val), "GMP limbs hold two digits");
static_assert(GMP_NAIL_BITS == 0, "GMP limbs without nails");

// Digits and limbs are both least significant first, and a limb's two digits lie in memory
// in the same order (little-endian host), so conversion is a copy.
void ToMpz(mpz_t z, const CBigNum* num) {
    const u32 count = num->Count();
    const u32 limbs = (count + 1) / 2;
    mp_limb_t* dst = mpz_limbs_write(z, limbs);
    if (count & 1)
        dst[limbs - 1] = 0;
    if (count)
        MemCopy(dst, num->m_data, size_t(count) * sizeof(Val));
    mpz_limbs_finish(z, mp_size_t(limbs));
}

// GMP keeps the top limb nonzero, so at most its upper digit is zero; dropping that one leaves a
// proper top digit without a call to Trim.
void FromMpz(CBigNum* num, const mpz_t z) {
    ASSERT(mpz_sgn(z) >= 0);
    const size_t limbs = mpz_size(z);
    u32 count = u32(2 * limbs);
    const mp_limb_t* src = mpz_limbs_read(z);
    if (count && !(src[limbs - 1] >> DIGIT_BITS))
        --count;
    SetCount(num, count);
    if (count)
        MemCopy(num->m_data, src, size_t(count) * sizeof(Val));
}

// OpenSSL's Montgomery exponentiation, which beats GMP for odd moduli from 1,024 bits up, and
// its 512-bit code, which does when base and exponent fill 512 bits too. Numbers pass as
// their byte form, which is the same little-endian bytes. The thread keeps its numbers and
// the Montgomery set-up of the last modulus.
constexpr u32 BN_MONT_MIN_BITS = 1024;
constexpr u32 BN_RSAZ_BITS = 512;

// Each allocation may fail and leave a null pointer, so Ready must be checked before use. The
// OpenSSL free functions accept null, which lets the destructor run on a partly built set.
struct CBnScratch {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* base = BN_new();
    BIGNUM* exponent = BN_new();
    BIGNUM* modulus = BN_new();
    BIGNUM* result = BN_new();
    BN_MONT_CTX* mont = BN_MONT_CTX_new();
    BIGNUM* montModulus = BN_new();  // the modulus mont was set up for; zero when none
    ~CBnScratch() {
        BN_MONT_CTX_free(mont);
        BN_free(montModulus);
        BN_free(result);
        BN_free(modulus);
        BN_free(exponent);
        BN_free(base);
        BN_CTX_free(ctx);
    }
    bool Ready() const { return ctx && base && exponent && modulus && result && mont && montModulus; }
};

CBnScratch& BnScratch() {
    static thread_local CBnScratch s_scratch;
    return s_scratch;
}

// The top digit must be nonzero, because __builtin_clz is undefined for 0. The digits {0, 0x10}
// give 32 + (32 - 27) = 37 bits.
u32 BitCount(const CBigNum* num) {
    const u32 count = num->Count();
    return count ? (count - 1) * DIGIT_BITS + (DIGIT_BITS - u32(__builtin_clz((*num)[count - 1]))) : 0;
}

bool ToBn(BIGNUM* bn, const CBigNum* num) {
    return BN_lebin2bn(reinterpret_cast<const unsigned char*>(num->m_data), int(num->Count() * sizeof(Val)), bn);
}

// False when OpenSSL failed (out of memory); result is then untouched (it may be an operand).
bool BnModExp(CBigNum* result, const CBigNum* base, const CBigNum* exponent, const CBigNum* modulus, bool rsaz) {
    CBnScratch& s = BnScratch();
    if (!s.Ready() || !ToBn(s.base, base) || !ToBn(s.exponent, exponent) || !ToBn(s.modulus, modulus))
        return false;
    // Repeated calls with one modulus skip the set-up. montModulus is zeroed first so that a
    // failed set-up is not taken for a valid one by the next call.
    if (BN_cmp(s.modulus, s.montModulus)) {
        BN_zero(s.montModulus);
        if (!BN_MONT_CTX_set(s.mont, s.modulus, s.ctx) || !BN_copy(s.montModulus, s.modulus))
            return false;
    }
    int ok = rsaz ? BN_mod_exp_mont_consttime(s.result, s.base, s.exponent, s.modulus, s.ctx, s.mont)
                  : BN_mod_exp_mont(s.result, s.base, s.exponent, s.modulus, s.ctx, s.mont);
    if (!ok)
        return false;
    // Rounds bytes up to digits, so 5 bytes take 2 digits, and the padded write below fills the
    // spare high bytes with zeros. The exact byte count also means that the top digit is nonzero.
    const u32 count = u32((BN_num_bytes(s.result) + sizeof(Val) - 1) / sizeof(Val));
    SetCount(result, count);
    const int written = BN_bn2lebinpad(s.result, reinterpret_cast<unsigned char*>(result->m_data),
                                       int(count * sizeof(Val)));
    ASSERT(written >= 0);
    return true;
}

}  // namespace

CBigNum::CBigNum() {
    BigNumInitEmpty(this);
}

CBigNum::~CBigNum() {
    BigNumDestroy(this);
}

// Overwrites the fields without freeing anything, so a number that owns a buffer must go through
// BigNumDestroy first. The same holds for the other Init functions.
void BigNumInitEmpty(CBigNum* num) {
    num->m_data = nullptr;
    num->m_alloc = 0;
    num->m_count = 0;
    num->m_growStep = GROW_STEP;
    num->m_borrowed = false;
}

// The number works in the caller's storage, with alloc counted in digits, until it needs more;
// Reserve then switches to a block of its own. The storage must stay valid as long as the number
// still uses it.
void BigNumInitBorrowed(CBigNum* num, Val* storage, u32 alloc) {
    ASSERT(storage || !alloc);
    num->m_data = storage;
    num->m_alloc = alloc;
    num->m_count = 0;
    num->m_growStep = GROW_STEP;
    num->m_borrowed = true;
}

void BigNumInitU32(CBigNum* num, u32 value) {
    BigNumInitEmpty(num);
    if (value) {
        SetCount(num, 1);
        num->m_data[0] = value;
    }
}

// Reads the bytes as little-endian: 01 02 03 04 05 becomes the digits 0x04030201 and 0x05. Missing
// bytes of the last digit count as zero, and zero bytes at the high end are trimmed away.
void BigNumInitBytes(CBigNum* num, u32 bytes, const void* data) {
    ASSERT(data || !bytes);
    BigNumInitEmpty(num);
    const u8* p = static_cast<const u8*>(data);
    u32 digits = (bytes + 3) / 4;
    SetCount(num, digits);
    for (u32 d = 0; d < digits; ++d) {
        Val v = 0;
        for (u32 b = 0; b < 4 && 4 * d + b < bytes; ++b)
            v |= Val(p[4 * d + b]) << (8 * b);
        num->m_data[d] = v;
    }
    Trim(num, digits);
}

// Leaves an empty number that can be used again or destroyed a second time. Borrowed storage is
// only let go, not freed.
void BigNumDestroy(CBigNum* num) {
    if (!num->m_borrowed && num->m_data)
        MemFree(num->m_data);
    num->m_data = nullptr;
    num->m_alloc = 0;
    num->m_count = 0;
    num->m_borrowed = false;
}

// Gives a pointer to the number's own digits, valid until the number is changed or destroyed. The
// length is a multiple of the digit size, so the value 5 comes out as the four bytes 05 00 00 00.
const void* BigNumGetBytes(const CBigNum* num, u32* bytes) {
    ASSERT(bytes);
    *bytes = num->Count() * sizeof(Val);
    return num->m_data;
}

void BigNumCopy(CBigNum* dst, const CBigNum* src) {
    if (dst == src)
        return;
    SetCount(dst, src->Count());
    if (src->Count())
        MemCopy(dst->m_data, src->m_data, size_t(src->Count()) * sizeof(Val));
}

int BigNumCompare(const CBigNum* a, const CBigNum* b) {
    u32 thisCount = a->Count(), compCount = b->Count();
    ASSERT(!thisCount || (*a)[thisCount - 1]);
    ASSERT(!compCount || (*b)[compCount - 1]);
    // With no leading zero digits, the number with more digits is the larger one; equal counts are
    // settled by the first difference from the top.
    if (thisCount != compCount)
        return thisCount > compCount ? 1 : -1;
    for (u32 i = thisCount; i-- > 0;) {
        if ((*a)[i] != (*b)[i])
            return (*a)[i] > (*b)[i] ? 1 : -1;
    }
    return 0;
}

void BigNumShiftLeft(CBigNum* dst, const CBigNum* src, u32 bits) {
    u32 b = bits;
    ASSERT(b < 8 * sizeof(Val));
    // Without this branch a shift of 0 would shift the neighbouring digit by the full digit width,
    // which is undefined in C++.
    if (!b) {
        BigNumCopy(dst, src);
        return;
    }
    u32 n = src->Count();
    if (!n) {
        dst->m_count = 0;
        return;
    }
    SetCount(dst, n + 1);  // dst may be src: work from the top down
    // Both pointers are taken after SetCount, since growing dst may move the digits of src when
    // they are the same number. Shifting 0x80000001 left by 1 gives d[1] = 1 and d[0] = 2.
    Val* d = dst->m_data;
    const Val* s = src->m_data;
    d[n] = s[n - 1] >> (DIGIT_BITS - b);
    for (u32 i = n - 1; i > 0; --i)
        d[i] = (s[i] << b) | (s[i - 1] >> (DIGIT_BITS - b));
    d[0] = s[0] << b;
    Trim(dst, n + 1);
}

void BigNumShiftRight(CBigNum* dst, const CBigNum* src, u32 bits) {
    u32 b = bits;
    ASSERT(b < 8 * sizeof(Val));
    if (!b) {
        BigNumCopy(dst, src);
        return;
    }
    u32 n = src->Count();
    SetCount(dst, n);
    Val* d = dst->m_data;
    const Val* s = src->m_data;
    // Goes from the bottom up, so that when dst is src each digit is read before it is
    // overwritten. The digits {2, 1} shifted right by 1 become {0x80000001, 0}, and Trim drops the
    // zero.
    for (u32 i = 0; i + 1 < n; ++i)
        d[i] = (s[i] >> b) | (s[i + 1] << (DIGIT_BITS - b));
    if (n)
        d[n - 1] = s[n - 1] >> b;
    Trim(dst, n);
}

// Replaces the value with a run of count one bits starting at bit first. For first 30 and count 4
// the digits are 0xC0000000 and 0x3; bit last is set in the top digit, so no Trim is needed.
void BigNumSetBits(CBigNum* num, u32 first, u32 count) {
    if (!count) {
        num->m_count = 0;
        return;
    }
    u32 last = first + count - 1;
    u32 digits = last / DIGIT_BITS + 1;
    SetCount(num, digits);
    MemZero(num->m_data, size_t(digits) * sizeof(Val));
    for (u32 bit = first; bit <= last; ++bit)
        num->m_data[bit / DIGIT_BITS] |= Val(1) << (bit % DIGIT_BITS);
}

// Products, quotients and powers run on GMP; their results are exact, so they do not
// depend on how they are computed. Every result may be one of the operands.
void BigNumMul(CBigNum* dst, const CBigNum* a, const CBigNum* b) {
    // The operands are copied into the scratch numbers before dst is written, which is what allows
    // dst to be a or b.
    CGmpScratch& z = Scratch();
    ToMpz(z.a, a);
    ToMpz(z.b, b);
    mpz_mul(z.c, z.a, z.b);
    FromMpz(dst, z.c);
}

void BigNumSquare(CBigNum* dst, const CBigNum* a) {
    CGmpScratch& z = Scratch();
    ToMpz(z.a, a);
    mpz_mul(z.c, z.a, z.a);
    FromMpz(dst, z.c);
}

// Divides with truncation, so 100 by 7 gives quotient 14 and remainder 2. The denominator must not
// be zero, and either output may be null when it is not wanted.
void BigNumDivMod(const CBigNum* numer, const CBigNum* denom, CBigNum* quotient, CBigNum* remainder) {
    const CBigNum& b = *denom;
    ASSERT(b.Count() && b[b.Count() - 1]);
    ASSERTMSG(!quotient || quotient != remainder, "instance != remainder");
    CGmpScratch& z = Scratch();
    ToMpz(z.a, numer);
    ToMpz(z.b, denom);
    // Both results are complete in scratch before either output is written, so the quotient may
    // overwrite an operand without spoiling the remainder.
    mpz_tdiv_qr(z.c, z.d, z.a, z.b);
    if (quotient)
        FromMpz(quotient, z.c);
    if (remainder)
        FromMpz(remainder, z.d);
}

void BigNumMod(CBigNum* dst, const CBigNum* a, const CBigNum* m) {
    BigNumDivMod(a, m, nullptr, dst);
}

// A modulus of 1 gives 0, whatever the exponent. The result is exact, so it does not depend
// on which library computes it.
void BigNumModExp(CBigNum* result, const CBigNum* base, const CBigNum* exponent, const CBigNum* modulus) {
    const CBigNum& m = *modulus;
    ASSERT(m.Count() && m[m.Count() - 1]);
    // OpenSSL is tried only for an odd modulus of exactly 512 bits with base and exponent of 449
    // to 512 bits, or of at least 1,024 bits. Other sizes, even moduli and a failed OpenSSL call
    // go on to GMP, whose operands are still intact.
    if (m[0] & 1) {
        const u32 bits = BitCount(modulus);
        const bool rsaz = bits == BN_RSAZ_BITS && BitCount(base) > BN_RSAZ_BITS - 64 &&
                          BitCount(base) <= BN_RSAZ_BITS && BitCount(exponent) > BN_RSAZ_BITS - 64 &&
                          BitCount(exponent) <= BN_RSAZ_BITS;
        if ((rsaz || bits >= BN_MONT_MIN_BITS) && BnModExp(result, base, exponent, modulus, rsaz))
            return;
    }
    CGmpScratch& z = Scratch();
    ToMpz(z.a, base);
    ToMpz(z.b, exponent);
    ToMpz(z.c, modulus);
    mpz_powm(z.d, z.a, z.b, z.c);
    FromMpz(result, z.d);
}

// Fills num with up to bits bits computed from seed, and changes seed so that the next call
// continues the sequence. The same seed digits, bit count and mask give the same number.
void BigNumRandomFromSeed(CBigNum* num, u32 bits, CBigNum* seed) {
    ASSERTMSG(seed != num, "seed != this");
    // An empty seed is given one zero digit, because the loop reads seed digit k and the rotation
    // divides by seedCount.
    if (!seed->Count()) {
        SetCount(seed, 1);
        seed->m_data[0] = 0;
    }
    const u32 seedCount = seed->Count();
    const u32 digits = (bits + DIGIT_BITS - 1) / DIGIT_BITS;
    SetCount(num, digits);
    const u32 seedMask = DeployGetU32("bignum.seedMask");
    u32 k = 0;
    for (u32 d = 0; d < digits; ++d) {
        // k equals d only during the first pass over the seed, so the mask is applied once to each
        // seed digit used.
        u32 state = seed->m_data[k] ^ (k == d ? seedMask : 0);
        Val out = 0;
        // Each step supplies 16 bits, the first step the low half of the digit and the second the
        // high half.
        for (int half = 0; half < 2; ++half) {
            state = ((state * 48271u) + state / 44488u) & 0x7FFFFFFFu;
            out |= Val(state & 0xFFFF) << (16 * half);
        }
        num->m_data[d] = out;
        seed->m_data[k] = state;
        if (++k == seedCount)
            k = 0;
    }
    // Cuts the top digit to the bits asked for: 40 bits take two digits, and the second is masked
    // with 0xFF.
    if (digits && bits % DIGIT_BITS)
        num->m_data[digits - 1] &= (Val(1) << (bits % DIGIT_BITS)) - 1;
    Trim(num, digits);

    // Rotates the seed so that the digit next in turn comes first. With 3 seed digits and 4 digits
    // made, k is 1 and the order becomes old 1, 2, 0. The seed is not trimmed and keeps its digit
    // count, so its top digit may be zero.
    if (k) {
        CBigNum old;
        BigNumCopy(&old, seed);
        for (u32 t = 0; t < seedCount; ++t)
            seed->m_data[t] = old[(t + k) % seedCount];
    }
}
