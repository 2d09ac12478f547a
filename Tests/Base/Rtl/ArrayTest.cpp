#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Tests/Support/TestSupport.h"

namespace {

struct Rec12 {
    u32 a, b, c;
};
struct Rec24 {
    u64 a, b, c;
};
struct Big {
    u8 bytes[300];
};

void ExpectFatal(const std::function<void()>& body, const char* text) {
    auto r = TestSupport::RunChild(body);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
}

}  // namespace

TEST(Array, DefaultGrowthStepIs256BytesOfElements) {
    EXPECT_EQ(TArray<u8>().m_growStep, 256u);
    EXPECT_EQ(TArray<u16>().m_growStep, 128u);
    EXPECT_EQ(TArray<u32>().m_growStep, 64u);
    EXPECT_EQ(TArray<Rec12>().m_growStep, 21u);
    EXPECT_EQ(TArray<Rec24>().m_growStep, 10u);
    EXPECT_EQ(TArray<Big>().m_growStep, 4u);
    TArray<u8> empty;
    EXPECT_EQ(empty.m_data, nullptr);
    EXPECT_EQ(empty.m_alloc, 0u);
    EXPECT_EQ(empty.Count(), 0u);
}

TEST(Array, GrowthRule) {
    struct Case {
        u32 requested, alloc, step, answer, stepAfter;
    } cases[] = {
        {7, 0, 16, 7, 16},        // first allocation: exactly the request
        {5, 4, 16, 8, 16},        // small arrays double
        {3, 2, 16, 4, 16},        // doubling
        {9, 4, 16, 9, 16},        // at least twice the allocation: as requested
        {45, 40, 16, 56, 16},     // a + s
        {70, 40, 16, 80, 16},     // rounded up to the step
        {301, 300, 16, 332, 32},  // long for its step: the step doubles
        {256, 250, 16, 282, 32},  // r = 16 s doubles too
        {255, 250, 16, 266, 16},  // just below 16 s does not
        {17, 16, 16, 32, 16},     // r >= 2a
    };
    for (const Case& c : cases) {
        u32 step = c.step;
        EXPECT_EQ(ArrayCalcAlloc(c.requested, c.alloc, &step), c.answer) << c.requested << " " << c.alloc;
        EXPECT_EQ(step, c.stepAfter) << c.requested << " " << c.alloc;
    }
    // A zero step is never used once the array has an allocation.
    ExpectFatal(
        [] {
            u32 step = 0;
            ArrayCalcAlloc(41, 40, &step);
        },
        "m_growStep");
}

TEST(Array, SetCountGrowsByTheRuleAndKeepsElements) {
    TArray<u32> a;
    a.m_growStep = 16;
    a.SetCount(4);
    EXPECT_EQ(a.m_alloc, 4u);
    for (u32 i = 0; i < 4; ++i)
        a[i] = i * 7;
    a.SetCount(5);
    EXPECT_EQ(a.m_alloc, 8u);
    a.SetCount(40);
    a.SetAlloc(40, 40);
    for (u32 i = 4; i < 40; ++i)
        a[i] = i * 7;
    a.SetCount(45);
    EXPECT_EQ(a.m_alloc, 56u);
    for (u32 i = 0; i < 40; ++i)
        ASSERT_EQ(a[i], i * 7);
    // Setting a lower count never shrinks the allocation.
    a.SetCount(2);
    EXPECT_EQ(a.m_alloc, 56u);
    EXPECT_EQ(a.Count(), 2u);
    a.Truncate(1);
    EXPECT_EQ(a.m_alloc, 56u);
    a.SetCount(2);
    // A minimum allocation above the count.
    a.SetCount(100, 3);
    EXPECT_EQ(a.m_alloc, 112u);  // 100 rounded up to the step
    EXPECT_EQ(a.Count(), 3u);
    EXPECT_EQ(a[1], 7u);
}

TEST(Array, SetCountOfSixteenByteRecords) {
    struct Rec16 {
        u32 a, b, c, d;
    };
    TArray<Rec16> a;
    EXPECT_EQ(a.m_growStep, 16u);  // 256 bytes of 16-byte records
    struct Case {
        u32 minAlloc, count, alloc, countAfter;
    } cases[] = {
        {3, 3, 3, 3},          // first allocation: exactly the minimum
        {4, 2, 6, 2},          // small arrays double; a lower count cuts
        {20, 20, 20, 20},      // at least the step: as requested
        {25, 21, 36, 21},      // below a + s: one step more
        {10, 5, 36, 5},        // a minimum below the allocation keeps it
        {300, 300, 300, 300},  // at least twice the allocation: as requested
        {301, 301, 332, 301},  // long for its step (16 s is 256): the step doubles first
    };
    u32 filled = 0;
    for (const Case& c : cases) {
        ArraySetCountRec16(&a, c.minAlloc, c.count);
        EXPECT_EQ(a.m_alloc, c.alloc) << c.minAlloc << " " << c.count;
        EXPECT_EQ(a.Count(), c.countAfter) << c.minAlloc << " " << c.count;
        // The records kept are those written before, whatever moved.
        for (u32 i = 0; i < std::min(filled, a.Count()); ++i)
            ASSERT_EQ(a[i].c, i * 3 + 1) << i;
        for (u32 i = 0; i < a.Count(); ++i)
            a[i] = {i, 0, i * 3 + 1, 0};
        filled = a.Count();
    }
    EXPECT_EQ(a.m_growStep, 32u);  // the step doubled once the array was long for it
}

TEST(Array, SetAllocIsExactAndZeroFrees) {
    TArray<u16> a;
    const u16 items[] = {1, 2, 3, 4, 5};
    a.Add(items, 5);
    a.SetAlloc(3, 3);
    EXPECT_EQ(a.m_alloc, 3u);
    EXPECT_EQ(a.Count(), 3u);
    EXPECT_EQ(a[2], 3);
    a.SetAlloc(10, 2);
    EXPECT_EQ(a.m_alloc, 10u);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);
    a.SetAlloc(0, 0);
    EXPECT_EQ(a.m_data, nullptr);
    EXPECT_EQ(a.m_alloc, 0u);
    EXPECT_EQ(a.Count(), 0u);
}

TEST(Array, AddAppendInsertRemove) {
    TArray<u8> bytes;
    EXPECT_EQ(bytes.Add('a'), 0u);
    EXPECT_EQ(bytes.Add((const u8*)"bcd", 3), 1u);
    TArray<u8> more;
    more.Add((const u8*)"ef", 2);
    EXPECT_EQ(bytes.Append(more), 4u);
    EXPECT_EQ(std::string((char*)bytes.Ptr(), bytes.Count()), "abcdef");
    // Appending a part of the array itself survives the move of its buffer.
    for (int i = 0; i < 10; ++i)
        bytes.Add(bytes.Ptr() + 1, 2);
    EXPECT_EQ(bytes.Count(), 26u);
    EXPECT_EQ(std::string((char*)bytes.Ptr() + 24, 2), "bc");
    u8* p = ByteArrayAppend(&bytes, 3);
    EXPECT_EQ(p, bytes.Ptr() + 26);
    EXPECT_EQ(bytes.Count(), 29u);
    ByteArrayAppendU32(&bytes, 0x04030201);
    EXPECT_EQ(bytes[29], 1);
    EXPECT_EQ(bytes[32], 4);

    TArray<u64> q;
    for (u64 v : {10, 20, 30})
        q.Add(v);
    EXPECT_EQ(*q.Insert(5, 0), 5u);
    EXPECT_EQ(*q.Insert(25, 3), 25u);
    EXPECT_EQ(*q.Insert(40, 5), 40u);
    EXPECT_EQ(std::vector<u64>(q.begin(), q.end()), (std::vector<u64>{5, 10, 20, 25, 30, 40}));
    q.Remove(1);
    q.Remove(2, 2);
    EXPECT_EQ(std::vector<u64>(q.begin(), q.end()), (std::vector<u64>{5, 20, 40}));
    EXPECT_EQ(*q.Top(), 40u);
    EXPECT_EQ(q.Pop(), 40u);
    EXPECT_EQ(q.Count(), 2u);
    // Inserting an element of the array itself while the buffer moves.
    TArray<u64> r;
    r.Add(7);
    r.Insert(r[0], 0);
    EXPECT_EQ(r[0], 7u);
    EXPECT_EQ(r[1], 7u);
}

TEST(Array, MovesInsideOneArrayMayOverlap) {
    TArray<u32> a;
    for (u32 i = 0; i < 10; ++i)
        a.Add(i);
    a.Move(2, 0, 5);  // up, overlapping
    EXPECT_EQ(std::vector<u32>(a.begin(), a.end()), (std::vector<u32>{0, 1, 0, 1, 2, 3, 4, 7, 8, 9}));
    a.Move(0, 3, 7);  // down, overlapping
    EXPECT_EQ(std::vector<u32>(a.begin(), a.end()), (std::vector<u32>{1, 2, 3, 4, 7, 8, 9, 7, 8, 9}));
}

TEST(Array, CopiesAreExactAndIndependent) {
    TArray<u32> a;
    a.SetCount(100, 3);
    a[0] = 1, a[1] = 2, a[2] = 3;
    TArray<u32> b(a);
    EXPECT_EQ(b.m_alloc, 3u);
    b[0] = 9;
    EXPECT_EQ(a[0], 1u);
    TArray<u32> c(std::move(a));
    EXPECT_EQ(a.m_data, nullptr);
    EXPECT_EQ(c.Count(), 3u);
    a = c;
    EXPECT_EQ(a[2], 3u);
    a = std::move(b);
    EXPECT_EQ(a[0], 9u);
}

TEST(Array, ArraysOfArraysOwnTheirElements) {
    TArray<TArray<u8>> outer;
    outer.SetCount(3);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(outer[i].Count(), 0u);
        outer[i].Add((const u8*)"xyz", i + 1);
    }
    // Growth moves the inner arrays as bytes; their buffers stay theirs.
    for (u32 i = 0; i < 300; ++i)
        outer.New()->Add('q');
    EXPECT_EQ(outer[2].Count(), 3u);
    TArray<TArray<u8>> copy(outer);
    copy[0][0] = 'Q';
    EXPECT_EQ(outer[0][0], 'x');
    outer.Remove(0);
    outer.SetCount(1);  // destroys the rest (the leak check of the sanitizer build sees it)
    EXPECT_EQ(outer[0].Count(), 2u);
}

TEST(Array, WideAndByteAssignment) {
    TArray<char16_t> w;
    TArrayAssignWide(&w, u"hello", 6);
    EXPECT_EQ(w.m_alloc, 6u);
    EXPECT_EQ(w.Count(), 6u);
    EXPECT_EQ(w[4], u'o');
    TArrayAssignWide(&w, w.Ptr() + 2, 4);  // from itself
    EXPECT_EQ(std::u16string(w.Ptr()), u"llo");
    TArrayAssignWide(&w, nullptr, 0);
    EXPECT_EQ(w.m_data, nullptr);
    ArraySetWchar(&w, u"abc", 4);
    EXPECT_EQ(std::u16string(w.Ptr()), u"abc");
    ArraySetWchar(&w, w.Ptr() + 1, 3);
    EXPECT_EQ(std::u16string(w.Ptr()), u"bc");
    ArraySetCountWchar(&w, 1);
    EXPECT_EQ(w.Count(), 1u);
    EXPECT_GE(w.m_alloc, 3u);

    TArray<u8> b;
    TArrayAssignBytes(&b, "12345", 5);
    EXPECT_EQ(b.Count(), 5u);
    TArrayAssignBytes(&b, nullptr, 0);
    EXPECT_EQ(b.Count(), 0u);
}

TEST(Array, PointerArraysAndSortedSearch) {
    int objs[5];
    TArray<int*> ptrs;
    for (int i = 0; i < 5; i += 2)
        EXPECT_EQ(ArrayPushPtr(&ptrs, &objs[i]), &objs[i]);
    u32 index = 99;
    EXPECT_EQ(SortedArrayFindPtr(&ptrs, &objs[2], &index), &ptrs[1]);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(SortedArrayFindPtr(&ptrs, &objs[3], &index), nullptr);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(SortedArrayFindPtr(&ptrs, &objs[4] + 1, &index), nullptr);
    EXPECT_EQ(index, 3u);
    TArray<int*> none;
    EXPECT_EQ(SortedArrayFindPtr(&none, &objs[0], &index), nullptr);
    EXPECT_EQ(index, 0u);

    TArray<u32> words;
    ArraySetCountU32(&words, 2);
    *ArrayAtU32(&words, 1) = 5;
    EXPECT_EQ(words[1], 5u);
    const u8 rec[] = {0x78, 0x56, 0x34, 0x12, 0xFF};
    EXPECT_EQ(ObjGetFirstU32(rec), 0x12345678u);
}

TEST(Array, SortedRecordsByFirstWord) {
    TArray<Rec12> table;
    u32 index = 99;
    EXPECT_EQ(SortedArrayFind(&table, 5, &index), nullptr);
    EXPECT_EQ(index, 0u);
    for (u32 key : {50u, 10u, 0xFFFFFFF0u, 30u, 20u}) {
        EXPECT_EQ(SortedArrayFind(&table, key, &index), nullptr);
        Rec12* rec = SortedArrayInsertAt(&table, key, index);
        EXPECT_EQ(rec->a, key);
        rec->b = key + 1;
    }
    ASSERT_EQ(table.Count(), 5u);
    const u32 sorted[] = {10, 20, 30, 50, 0xFFFFFFF0u};  // unsigned order
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(table[i].a, sorted[i]);
    Rec12* found = SortedArrayFind(&table, 30, &index);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->b, 31u);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(SortedArrayFind(&table, 40, &index), nullptr);
    EXPECT_EQ(index, 3u);
}

TEST(Array, IndexChecksAreFatal) {
    ExpectFatal(
        [] {
            TArray<u32> a;
            a.SetCount(3);
            (void)a[3];
        },
        "index < m_count");
    ExpectFatal(
        [] {
            TArray<u32> a;
            ArrayAtU32(&a, 0);
        },
        "index < m_count");
    ExpectFatal(
        [] {
            TArray<u32> a;
            a.Top();
        },
        "m_count");
    ExpectFatal(
        [] {
            TArray<u32> a;
            a.Pop();
        },
        "this->m_count");
    ExpectFatal(
        [] {
            TArray<u32> a;
            a.SetCount(4);
            a.Move(2, 0, 3);
        },
        "destIndex + count <= this->m_count");
    ExpectFatal(
        [] {
            TArray<u32> a;
            a.SetCount(4);
            a.Move(0, 2, 3);
        },
        "sourceIndex + count <= this->m_count");
    ExpectFatal(
        [] {
            TArray<u32> a;
            a.SetCount(4);
            a.Remove(4);
        },
        "index < this->m_count");
    ExpectFatal(
        [] {
            TArray<u32> a;
            a.SetCount(2);
            a.Truncate(3);
        },
        "count <= this->m_count");
    ExpectFatal(
        [] {
            u8 block[8] = {};
            ArrayCopyNoOverlap(block + 2, block, 4);
        },
        "(dest + count <= source) || (source + count <= dest)");
}

TEST(BitArray, SetBitsCrossesWordsAndTrims) {
    CBitArray bits;
    bits.SetBits(30, 4, 0xF);
    ASSERT_EQ(bits.Count(), 2u);
    EXPECT_EQ(bits[0], 0xC0000000u);
    EXPECT_EQ(bits[1], 0x3u);
    EXPECT_EQ(bits.Bytes(), 8u);
    bits.SetBits(32, 2, 0);  // clears the top word: trimmed
    EXPECT_EQ(bits.Count(), 1u);
    bits.SetBits(0, 32, 0xFFFFFFFF);
    EXPECT_EQ(bits[0], 0xFFFFFFFFu);
    bits.SetBits(4, 8, 0x5A);
    EXPECT_EQ(bits[0], 0xFFFFF5AFu);
    bits.SetBits(100, 1, 0);  // grows to cover, all zero: trimmed back
    EXPECT_EQ(bits.Count(), 1u);
    ExpectFatal(
        [] {
            CBitArray b;
            b.SetBits(0, 3, 8);
        },
        "(count == 8 * sizeof(value)) || !(value >> count)");
}

// Setting a bit grows the set with zero words up to the bit's word and keeps the words it had;
// a bit of a word it has changes only that word.
TEST(BitArray, SetGrowsWithZeroWordsAndKeepsTheOthers) {
    const struct {
        std::vector<u32> bits;
        std::vector<u32> words;
    } rows[] = {
        {{0}, {1}},
        {{64}, {0, 0, 1}},
        {{64, 33}, {0, 2, 1}},
        {{5, 1}, {0x22}},
    };
    for (const auto& row : rows) {
        CBitArray set;
        for (u32 bit : row.bits)
            BitArraySet(&set, bit);
        EXPECT_EQ(std::vector<u32>(set.Ptr(), set.Ptr() + set.Count()), row.words);
    }
}

TEST(BitArray, FindSetAndFindClear) {
    CBitArray bits;
    EXPECT_EQ(bits.FindSet(0), -1);
    EXPECT_EQ(bits.FindClear(0), 0);
    BitArraySet(&bits, 3);
    BitArraySet(&bits, 40);
    BitArraySet(&bits, 95);
    EXPECT_EQ(bits.Count(), 3u);
    EXPECT_EQ(bits.FindSet(0), 3);
    EXPECT_EQ(bits.FindSet(0, ~0u << 4), 40);  // the mask applies to the first word only
    EXPECT_EQ(bits.FindSet(1, ~0u << 9), 95);
    EXPECT_EQ(bits.FindSet(3), -1);
    EXPECT_TRUE(bits.Test(40));
    EXPECT_FALSE(bits.Test(41));
    EXPECT_FALSE(bits.Test(5000));
    BitArrayClear(&bits, 95);
    EXPECT_EQ(bits.Count(), 2u);
    BitArrayClear(&bits, 5000);
    // Clear bits, including beyond the stored words.
    CBitArray full;
    full.SetBits(0, 32, 0xFFFFFFFF);
    full.SetBits(32, 3, 7);
    EXPECT_EQ(full.FindClear(0), 35);
    EXPECT_EQ(full.FindClear(0, 0), 35);
    EXPECT_EQ(full.FindClear(2), 64);
    full.SetBits(5, 1, 0);
    EXPECT_EQ(full.FindClear(0), 5);
    EXPECT_EQ(full.FindClear(0, ~0u << 6), 35);
}

TEST(BitArray, SetBytesReplacesAndOrMerges) {
    CBitArray bits;
    const u8 five[] = {1, 0, 0, 0, 0x80};
    bits.SetBytes(five, 5);
    EXPECT_EQ(bits.Count(), 2u);
    EXPECT_EQ(bits[0], 1u);
    EXPECT_EQ(bits[1], 0x80u);
    // A shorter block replaces the whole set.
    const u8 one[] = {0x10};
    bits.SetBytes(one, 1);
    EXPECT_EQ(bits.Count(), 1u);
    EXPECT_EQ(bits[0], 0x10u);
    const u8 zeros[] = {0, 0, 0, 0, 0, 0};
    bits.SetBytes(zeros, 6);
    EXPECT_EQ(bits.Count(), 0u);

    CBitArray a, b;
    a.SetBits(2, 1, 1);
    b.SetBits(70, 1, 1);
    b.SetBits(0, 1, 1);
    a.Or(b);
    EXPECT_EQ(a.Count(), 3u);
    EXPECT_EQ(a[0], 5u);
    EXPECT_EQ(a[2], 0x40u);
    a.SetAlloc(1, 1);
    EXPECT_EQ(a.m_alloc, 1u);
    EXPECT_EQ(a[0], 5u);
    a.Trim(1);
    EXPECT_EQ(a.Count(), 1u);
}
