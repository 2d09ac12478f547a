#include "Base/Services/BigNum.h"

#include "Base/Services/Deploy.h"

#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"

namespace {

constexpr u32 DIGIT_BITS = 8 * sizeof(Val);
constexpr u32 GROW_STEP = 64;
constexpr u32 SCRATCH_DIGITS = 2 * 128 + 2;  // products of numbers up to 4,096 bits

void Reserve(CBigNum* num, u32 count) {
    if (count <= num->m_alloc)
        return;
    u32 step = num->m_growStep ? num->m_growStep : GROW_STEP;
    u32 alloc = (count + step - 1) / step * step;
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

inline void Swap(CBigNum* a, CBigNum* b) {
    CBigNum t;
    MemCopy(&t, a, sizeof(CBigNum));
    MemCopy(a, b, sizeof(CBigNum));
    MemCopy(b, &t, sizeof(CBigNum));
    BigNumInitEmpty(&t);
}

// Long division of u by the n-digit divisor v, whose top digit has its top bit set: u
// becomes the remainder, and q (when given) the quotient.
void DivCore(CBigNum* u, const Val* v, u32 n, CBigNum* q) {
    ASSERT(n && MathHighBitPos(v[n - 1]) == DIGIT_BITS - 1);
    u32 numerCount = u->Count();
    if (numerCount < n) {
        if (q)
            q->m_count = 0;
        return;
    }
    // One extra top digit so that every step has a window of n + 1 digits.
    SetCount(u, numerCount + 1);
    Val* ud = u->m_data;
    ud[numerCount] = 0;
    u32 steps = numerCount + 1 - n;
    if (q)
        SetCount(q, steps);

    const Val t = v[n - 1];
    for (u32 j = steps; j-- > 0;) {
        Val high = ud[j + n], low = ud[j + n - 1];
        ASSERT(high <= t);
        u64 qhat;
        if (high >= t)
            qhat = 0xFFFFFFFFu;
        else
            qhat = ((u64(high) << 32) | low) / t;

        // Subtract qhat * v from the window.
        u64 carry = 0, borrow = 0;
        for (u32 i = 0; i < n; ++i) {
            u64 p = qhat * v[i] + carry;
            carry = p >> 32;
            u64 d = u64(ud[j + i]) - u32(p) - borrow;
            ud[j + i] = u32(d);
            borrow = d >> 63;
        }
        i64 top = i64(ud[j + n]) - i64(carry) - i64(borrow);

        // The estimate is at most two too large: add the divisor back while negative.
        while (top < 0) {
            --qhat;
            u64 c = 0;
            for (u32 i = 0; i < n; ++i) {
                u64 s = u64(ud[j + i]) + v[i] + c;
                ud[j + i] = u32(s);
                c = s >> 32;
            }
            top += i64(c);
        }
        ASSERT(top == 0);
        ud[j + n] = 0;
        if (q)
            q->m_data[j] = Val(qhat);
    }
    Trim(u, numerCount + 1);
    if (q)
        Trim(q, steps);
}

void MulDigits(Val* r, const Val* a, u32 na, const Val* b, u32 nb) {
    MemZero(r, size_t(na + nb) * sizeof(Val));
    for (u32 i = 0; i < na; ++i) {
        u64 carry = 0;
        const u64 ai = a[i];
        for (u32 j = 0; j < nb; ++j) {
            u64 t = ai * b[j] + r[i + j] + carry;
            r[i + j] = u32(t);
            carry = t >> 32;
        }
        r[i + nb] = u32(carry);
    }
}

void SquareDigits(Val* r, const Val* a, u32 n) {
    MemZero(r, size_t(2 * n) * sizeof(Val));
    // Cross products once.
    for (u32 i = 0; i < n; ++i) {
        u64 carry = 0;
        const u64 ai = a[i];
        for (u32 j = i + 1; j < n; ++j) {
            u64 t = ai * a[j] + r[i + j] + carry;
            r[i + j] = u32(t);
            carry = t >> 32;
        }
        r[i + n] = u32(carry);
    }
    // Doubled, plus the squares on the diagonal.
    u32 shiftCarry = 0;
    u64 carry = 0;
    for (u32 i = 0; i < n; ++i) {
        u64 sq = u64(a[i]) * a[i];
        u32 lo = r[2 * i], hi = r[2 * i + 1];
        u32 dlo = (lo << 1) | shiftCarry;
        u32 dhi = (hi << 1) | (lo >> 31);
        shiftCarry = hi >> 31;
        u64 t = u64(dlo) + u32(sq) + carry;
        r[2 * i] = u32(t);
        t = u64(dhi) + (sq >> 32) + (t >> 32);
        r[2 * i + 1] = u32(t);
        carry = t >> 32;
    }
}

}  // namespace

CBigNum::CBigNum() {
    BigNumInitEmpty(this);
}

CBigNum::~CBigNum() {
    BigNumDestroy(this);
}

void BigNumInitEmpty(CBigNum* num) {
    num->m_data = nullptr;
    num->m_alloc = 0;
    num->m_count = 0;
    num->m_growStep = GROW_STEP;
    num->m_borrowed = false;
}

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

void BigNumDestroy(CBigNum* num) {
    if (!num->m_borrowed && num->m_data)
        MemFree(num->m_data);
    num->m_data = nullptr;
    num->m_alloc = 0;
    num->m_count = 0;
    num->m_borrowed = false;
}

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
    for (u32 i = 0; i + 1 < n; ++i)
        d[i] = (s[i] >> b) | (s[i + 1] << (DIGIT_BITS - b));
    if (n)
        d[n - 1] = s[n - 1] >> b;
    Trim(dst, n);
}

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

namespace {

// Products into a number distinct from the operands.
void MulInto(CBigNum* r, const CBigNum* a, const CBigNum* b) {
    if (!a->Count() || !b->Count()) {
        r->m_count = 0;
        return;
    }
    u32 n = a->Count() + b->Count();
    SetCount(r, n);
    MulDigits(r->m_data, a->m_data, a->Count(), b->m_data, b->Count());
    Trim(r, n);
}

void SquareInto(CBigNum* r, const CBigNum* a) {
    if (!a->Count()) {
        r->m_count = 0;
        return;
    }
    u32 n = 2 * a->Count();
    SetCount(r, n);
    SquareDigits(r->m_data, a->m_data, a->Count());
    Trim(r, n);
}

}  // namespace

void BigNumMul(CBigNum* dst, const CBigNum* a, const CBigNum* b) {
    if (dst != a && dst != b) {
        MulInto(dst, a, b);
        return;
    }
    CBigNum r;
    MulInto(&r, a, b);
    Swap(dst, &r);
}

void BigNumSquare(CBigNum* dst, const CBigNum* a) {
    if (dst != a) {
        SquareInto(dst, a);
        return;
    }
    CBigNum r;
    SquareInto(&r, a);
    Swap(dst, &r);
}

void BigNumDivMod(const CBigNum* numer, const CBigNum* denom, CBigNum* quotient, CBigNum* remainder) {
    const CBigNum& b = *denom;
    ASSERT(b.Count() && b[b.Count() - 1]);
    ASSERTMSG(!quotient || quotient != remainder, "instance != remainder");

    u32 s = DIGIT_BITS - 1 - MathHighBitPos(b[b.Count() - 1]);
    // Scratch numbers on this frame while they fit.
    Val uStore[SCRATCH_DIGITS], vStore[SCRATCH_DIGITS];
    CBigNum u, v, q;
    BigNumInitBorrowed(&u, uStore, SCRATCH_DIGITS);
    BigNumInitBorrowed(&v, vStore, SCRATCH_DIGITS);
    BigNumShiftLeft(&u, numer, s);
    const Val* vd = b.m_data;
    if (s) {
        BigNumShiftLeft(&v, denom, s);
        vd = v.m_data;
    }
    DivCore(&u, vd, b.Count(), quotient ? &q : nullptr);
    if (remainder)
        BigNumShiftRight(remainder, &u, s);
    if (quotient)
        Swap(quotient, &q);
}

void BigNumMod(CBigNum* dst, const CBigNum* a, const CBigNum* m) {
    BigNumDivMod(a, m, nullptr, dst);
}

void BigNumModExp(CBigNum* result, const CBigNum* base, const CBigNum* exponent, const CBigNum* modulus) {
    const CBigNum& m = *modulus;
    ASSERT(m.Count() && m[m.Count() - 1]);

    // base, base^2 and base^3 modulo m.
    CBigNum table[4];
    BigNumMod(&table[1], base, modulus);
    BigNumSquare(&table[2], &table[1]);
    BigNumMod(&table[2], &table[2], modulus);
    BigNumMul(&table[3], &table[2], &table[1]);
    BigNumMod(&table[3], &table[3], modulus);

    CBigNum exp;
    BigNumCopy(&exp, exponent);

    // Every intermediate value is kept multiplied by 2^s and reduced modulo M = m * 2^s,
    // whose top bit is set, so that no reduction needs to shift.
    u32 s = DIGIT_BITS - 1 - MathHighBitPos(m[m.Count() - 1]);
    CBigNum mod;
    BigNumShiftLeft(&mod, modulus, s);
    const Val* md = mod.m_data;
    const u32 mn = mod.Count();

    // The accumulator and the product take their digits from this frame while they fit.
    Val accStore[SCRATCH_DIGITS], tmpStore[SCRATCH_DIGITS];
    CBigNum acc, tmp;
    BigNumInitBorrowed(&acc, accStore, SCRATCH_DIGITS);
    BigNumInitBorrowed(&tmp, tmpStore, SCRATCH_DIGITS);
    BigNumSetBits(&acc, s, 1);
    DivCore(&acc, md, mn, nullptr);  // a modulus of 1 gives 0

    bool started = false;
    for (u32 d = exp.Count(); d-- > 0;) {
        Val digit = exp[d];
        for (int shift = DIGIT_BITS - 2; shift >= 0; shift -= 2) {
            u32 pair = (digit >> shift) & 3;
            if (started) {
                for (int k = 0; k < 2; ++k) {
                    SquareInto(&tmp, &acc);
                    BigNumShiftRight(&tmp, &tmp, s);
                    DivCore(&tmp, md, mn, nullptr);
                    Swap(&acc, &tmp);
                }
            }
            if (pair) {
                started = true;
                MulInto(&tmp, &acc, &table[pair]);
                DivCore(&tmp, md, mn, nullptr);
                Swap(&acc, &tmp);
            }
        }
    }
    BigNumShiftRight(result, &acc, s);
}

void BigNumRandomFromSeed(CBigNum* num, u32 bits, CBigNum* seed) {
    ASSERTMSG(seed != num, "seed != this");
    if (!seed->Count()) {
        SetCount(seed, 1);
        seed->m_data[0] = 0;
    }
    const u32 seedCount = seed->Count();
    const u32 digits = (bits + DIGIT_BITS - 1) / DIGIT_BITS;
    SetCount(num, digits);
    u32 k = 0;
    for (u32 d = 0; d < digits; ++d) {
        u32 state = seed->m_data[k] ^ (k == d ? DeployGetU32("bignum.seedMask") : 0);
        Val out = 0;
        for (int half = 0; half < 2; ++half) {
            state = ((state * 48271u) + state / 44488u) & 0x7FFFFFFFu;
            out |= Val(state & 0xFFFF) << (16 * half);
        }
        num->m_data[d] = out;
        seed->m_data[k] = state;
        if (++k == seedCount)
            k = 0;
    }
    if (digits && bits % DIGIT_BITS)
        num->m_data[digits - 1] &= (Val(1) << (bits % DIGIT_BITS)) - 1;
    Trim(num, digits);

    if (k) {
        CBigNum old;
        BigNumCopy(&old, seed);
        for (u32 t = 0; t < seedCount; ++t)
            seed->m_data[t] = old[(t + k) % seedCount];
    }
}
