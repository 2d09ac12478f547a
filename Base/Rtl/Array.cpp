// Growth rule, reallocation and the non-template helpers of the growable arrays and bit sets.
#include "Base/Rtl/Array.h"

#include <bit>

// With a step of 64, an allocation of 10 asked for 11 gives 20, one of 64 asked for 65 gives 128,
// and one of 1024 asked for 1025 doubles the step to 128 and gives 1152. The sums are 64-bit so
// that doubling or rounding cannot wrap.
u32 ArrayCalcAlloc(u32 requested, u32 alloc, u32* growStep) {
    const u64 r = requested;
    const u64 a = alloc;
    if (!a)
        return requested;
    u64 s = *growStep;
    // Large requests and requests of at least double the allocation are taken as they stand.
    if (r >= (s > 2 * a ? s : 2 * a))
        return requested;
    // Small arrays double.
    if (r < s)
        return (u32)(2 * a > r ? 2 * a : r);
    ASSERTMSG(s, "m_growStep");
    u64 answer;
    if (r >= a + s) {
        // Rounds up to a multiple of the step: 330 asked of 256 with a step of 64 gives 384.
        answer = (r + s - 1) / s * s;
    } else {
        // Growth by one step at a time: the step doubles once the array is long for it.
        if (r >= 16 * s) {
            s *= 2;
            if (s <= 0xFFFFFFFFu)
                *growStep = (u32)s;
        }
        answer = a + s;
    }
    return answer > 0xFFFFFFFFu ? requested : (u32)answer;
}

void* ArrayRealloc(void* buffer, size_t bytes) {
    if (!bytes)
        return nullptr;
    // When this fails the old block must still be intact, because TArray::Realloc copies out of it
    // and then frees it.
    if (buffer && MemRealloc(buffer, bytes, MEM_FLAG_IN_PLACE, nullptr, 0))
        return buffer;
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

void ArrayCopyNoOverlap(void* dest, const void* source, size_t bytes) {
    const u8* d = (const u8*)dest;
    const u8* s = (const u8*)source;
    ASSERTMSG((d + bytes <= s) || (s + bytes <= d), "(dest + count <= source) || (source + count <= dest)");
    MemCopy(dest, source, bytes);
}

u32 ObjGetFirstU32(const void* record) {
    u32 value;
    MemCopy(&value, record, sizeof(value));
    return value;
}

u8* ByteArrayAppend(TArray<u8>* array, u32 n) {
    u32 old = array->m_count;
    array->SetCount(old + n);
    return array->m_data + old;
}

void ByteArrayAppendU32(TArray<u8>* array, u32 value) {
    u8* p = ByteArrayAppend(array, 4);
    p[0] = (u8)value;
    p[1] = (u8)(value >> 8);
    p[2] = (u8)(value >> 16);
    p[3] = (u8)(value >> 24);
}

void TArrayAssignBytes(TArray<u8>* array, const void* data, u32 bytes) {
    array->Set((const u8*)data, bytes);
}

u32* ArrayAtU32(TArray<u32>* array, u32 index) {
    return &(*array)[index];
}

void ArraySetCountU32(TArray<u32>* array, u32 count) {
    array->SetCount(count);
}

void TArrayAssignWide(TArray<char16_t>* array, const char16_t* source, u32 n) {
    if (!n) {
        array->Clear();
        return;
    }
    // The resize below may move the buffer that source points into, so the text is read from a
    // copy. That copy lies outside the array, so the recursion goes one level deep.
    if (array->m_data && source >= array->m_data && source < array->m_data + array->m_count) {
        TArray<char16_t> copy(*array);
        TArrayAssignWide(array, copy.m_data + (source - array->m_data), n);
        return;
    }
    array->m_data = (char16_t*)MemRealloc(array->m_data, (size_t)n * 2, 0, __FILE__, __LINE__);
    array->m_alloc = array->m_count = n;
    MemCopy(array->m_data, source, (size_t)n * 2);
}

void ArraySetWchar(TArray<char16_t>* array, const char16_t* source, u32 n) {
    array->Set(source, n);
}

void ArraySetCountWchar(TArray<char16_t>* array, u32 count) {
    array->SetCount(count);
}

// CBitArray

void CBitArray::GrowZeroed(u32 words) {
    u32 old = m_count;
    if (words <= old)
        return;
    SetCount(words);
    // SetCount leaves added words uninitialised, and the slack can hold old bits, for instance
    // after SetBytes has set the count to 0.
    MemZero(m_data + old, (size_t)(words - old) * 4);
}

// Scans from wordCount rather than m_count, so it can also raise the count; the words below
// wordCount must already hold valid data. If all are zero the count becomes 0.
void CBitArray::Trim(u32 wordCount) {
    ASSERTMSG(wordCount <= m_alloc, "count <= m_alloc");
    while (wordCount && !m_data[wordCount - 1])
        --wordCount;
    m_count = wordCount;
}

void CBitArray::SetBytes(const void* bytes, u32 n) {
    // 5 bytes need (40 + 31) / 32 = 2 words; bytes 5 to 7 stay zero from GrowZeroed.
    const u32 words = (u32)(((u64)8 * n + 31) / 32);
    // Replace, not merge: words beyond the new bytes must not keep old bits.
    m_count = 0;
    GrowZeroed(words);
    ASSERTMSG(Bytes() >= n, "Bytes() >= bytes");
    MemCopy(m_data, bytes, n);
    Trim(m_count);
}

void CBitArray::Or(const CBitArray& other) {
    if (&other == this)
        return;
    GrowZeroed(other.m_count);
    for (u32 i = other.m_count; i--;)
        m_data[i] |= other.m_data[i];
    Trim(m_count);
}

// To search from bit 37, pass word 1 and mask 0xFFFFFFE0. A bit number that does not fit in an int
// gives -1, as if none were found.
int CBitArray::FindSet(u32 wordIndex, u32 mask) const {
    for (u32 i = wordIndex; i < m_count; ++i) {
        u32 word = m_data[i];
        if (i == wordIndex)
            word &= mask;
        if (word) {
            u64 bit = (u64)i * 32 + (u32)std::countr_zero(word);
            return bit > 0x7FFFFFFF ? -1 : (int)bit;
        }
    }
    return -1;
}

int CBitArray::FindClear(u32 wordIndex, u32 mask) const {
    // Goes past the stored words because those beyond read as all clear. An empty set with word 0
    // and mask 0 finds nothing in word 0 and gives bit 32 from word 1.
    for (u64 i = wordIndex; i <= (u64)wordIndex + m_count + 1; ++i) {
        u32 word = i < m_count ? ~m_data[i] : 0xFFFFFFFFu;
        if (i == wordIndex)
            word &= mask;
        if (word) {
            u64 bit = i * 32 + (u32)std::countr_zero(word);
            return bit > 0x7FFFFFFF ? -1 : (int)bit;
        }
    }
    return -1;
}

void CBitArray::SetBits(u32 position, u32 count, u32 value) {
    ASSERTMSG(count >= 1 && count <= 32, "count >= 1 && count <= 32");
    ASSERTMSG((count == 8 * sizeof(value)) || !(value >> count),
              "(count == 8 * sizeof(value)) || !(value >> count)");
    const u64 last = (u64)position + count - 1;
    ASSERTMSG(last / 32 < 0xFFFFFFFFu, "position + count <= 32 * 0xFFFFFFFF");
    const u32 lastWord = (u32)(last / 32);
    GrowZeroed(lastWord + 1);
    const u32 firstWord = position / 32;
    const u32 shift = position % 32;
    const u64 mask = (count == 32 ? 0xFFFFFFFFull : ((1ull << count) - 1)) << shift;
    // The field may straddle two words, so both are edited as one 64-bit value: 4 bits at position
    // 30 put two in bits 30 and 31 of the first word and two in bits 0 and 1 of the next.
    u64 pair = m_data[firstWord];
    if (lastWord != firstWord)
        pair |= (u64)m_data[lastWord] << 32;
    pair = (pair & ~mask) | ((u64)value << shift);
    m_data[firstWord] = (u32)pair;
    if (lastWord != firstWord)
        m_data[lastWord] = (u32)(pair >> 32);
    // Zeros written below the top word cannot leave a trailing zero word.
    if (lastWord + 1 == m_count)
        Trim(m_count);
}

bool CBitArray::Test(u32 bit) const {
    u32 word = bit / 32;
    return word < m_count && ((m_data[word] >> (bit % 32)) & 1);
}

void CBitArray::Set(u32 bit) {
    GrowZeroed(bit / 32 + 1);
    m_data[bit / 32] |= 1u << (bit % 32);
}

void CBitArray::ClearBit(u32 bit) {
    u32 word = bit / 32;
    if (word >= m_count)
        return;
    m_data[word] &= ~(1u << (bit % 32));
    Trim(m_count);
}

void BitArraySet(CBitArray* bits, u32 bit) {
    bits->Set(bit);
}

void BitArrayClear(CBitArray* bits, u32 bit) {
    bits->ClearBit(bit);
}
