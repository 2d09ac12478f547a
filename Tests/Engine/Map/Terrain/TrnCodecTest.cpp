// The stored terrain's codecs against records written bit by bit from the format, and against
// the content builder's encoders.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Engine/Map/Terrain/TrnBitStore.h"
#include "Engine/Map/Terrain/TrnCodec.h"
#include "Tools/ContentBuilder/CbTerrain.h"

namespace TrnCodecTests {

namespace {

// Bits most significant first, written by hand in the tests.
struct Bits {
    // `bytes` holds `used` / 8 bytes, rounded up, and bits not yet written are 0, so padding needs
    // no writing of its own.
    std::vector<u8> bytes;
    u32 used = 0;
    // Takes the low n bits of v from the top one down and opens a new byte when `used` stands on a
    // byte boundary. Put(3, 5) on an empty object leaves the one byte 0xA0 and `used` at 3.
    Bits& Put(u32 n, u32 v) {
        for (u32 i = n; i-- > 0;) {
            if (used % 8 == 0)
                bytes.push_back(0);
            if ((v >> i) & 1)
                bytes.back() |= (u8)(0x80 >> (used % 8));
            ++used;
        }
        return *this;
    }
    // Moves the count alone: the last byte is already there with its low bits 0, so the next Put
    // opens a new one. On a boundary nothing changes.
    Bits& Align() {
        used = (used + 7) & ~7u;
        return *this;
    }
};

// The inverse transform written out from the format: columns, then rows.
void Inverse(const i32 c[16], i32 o[16]) {
    // Whole-number sums without scaling or rounding, so the tests can compare heights for
    // equality. With c[0] = 1000 and the rest 0, the first pass gives t[j][0] = 1000 in each row
    // and the second spreads it to all 16 places.
    i32 t[4][4];
    for (int k = 0; k < 4; ++k) {
        const i32 a = c[k], b = c[4 + k], e = c[8 + k], f = c[12 + k];
        t[0][k] = a - b - e;
        t[1][k] = a - b + e;
        t[2][k] = a + b - f;
        t[3][k] = a + b + f;
    }
    for (int j = 0; j < 4; ++j) {
        const i32 a = t[j][0], b = t[j][1], e = t[j][2], f = t[j][3];
        o[4 * j] = a - b - e;
        o[4 * j + 1] = a - b + e;
        o[4 * j + 2] = a + b - f;
        o[4 * j + 3] = a + b + f;
    }
}

// A chunk header and a code description: codes[len] lists the symbols of each length.
Bits ChunkHead(i32 dcBase, u32 dcWidth, i32 escBase, u32 escWidth, u32 k,
               const std::vector<std::vector<u32>>& byLength) {
    // Widths and k are stored less one, so that 1 to 16 fits four bits. k is the width of the code
    // counts and has to hold the longest list: two codes of one length need k = 2. A negative base
    // goes in as two's complement, -5 as 0xFFFB.
    Bits b;
    b.Put(16, (u16)dcBase).Put(4, dcWidth - 1).Put(16, (u16)escBase).Put(4, escWidth - 1).Align();
    b.Put(8, k - 1);
    // All 18 counts are written, 0 for lengths that byLength does not reach. The symbols follow by
    // rising length, the order in which canonical codes are given out.
    for (u32 len = 1; len <= 18; ++len)
        b.Put(k, len < byLength.size() ? (u32)byLength[len].size() : 0);
    for (u32 len = 1; len < byLength.size(); ++len)
        for (u32 s : byLength[len])
            b.Put(10, s);
    return b;
}

// The heights come out chunk after chunk, 1,024 each in rows of 32, not as rows of the whole map.
// *endAt is set after a refusal too, which lets the refusal test check that the cursor has not
// moved.
bool Decode(const std::vector<u8>& bytes, std::vector<float>* out, u32 chunksX = 1, u32 chunksY = 1,
            const u8** endAt = nullptr) {
    out->assign((size_t)chunksX * chunksY * 1024, -1.0f);
    const u8* cursor = bytes.data();
    const bool ok = TrnHeightDecode(32 * chunksX, 32 * chunksY, &cursor, bytes.data() + bytes.size(), out->data());
    if (endAt)
        *endAt = cursor;
    return ok;
}

// Header and code take 76 bits and the 64 blocks 23 bits each, 1,548 in all, which is four short
// of 194 bytes. The end check therefore also covers the cursor moving past the padding.
TEST(TrnHeightCodec, ZeroCoefficientsGiveTheDcValueEverywhere) {
    // One code: symbol 512 (value 0), one bit "0".
    Bits b = ChunkHead(1000, 8, 0, 1, 1, {{}, {512}});
    for (u32 block = 0; block < 64; ++block) {
        b.Put(8, block);  // DC = 1000 + block
        for (u32 i = 0; i < 15; ++i)
            b.Put(1, 0);
    }
    b.Align();
    std::vector<float> out;
    const u8* end;
    ASSERT_TRUE(Decode(b.bytes, &out, 1, 1, &end));
    EXPECT_EQ(end, b.bytes.data() + b.bytes.size());
    // Blocks run in rows of eight, each 4 x 4 vertices. Vertex (5, 9) lies in block 2 * 8 + 1 = 17
    // and has to read 1017.
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x)
            ASSERT_EQ(out[32 * y + x], 1000.0f + (y / 4) * 8 + x / 4) << x << "," << y;
}

TEST(TrnHeightCodec, EscapesAndLongCodes) {
    // Symbols: 512 (0) one bit, 1023 (escape) two bits, and 2^k - ... long codes of 9..18 bits:
    // a code 0, 10, 110, ..., so that every length from 9 to 18 holds one symbol.
    std::vector<std::vector<u32>> byLength(19);
    byLength[1] = {512};
    byLength[2] = {1023};
    for (u32 len = 3; len <= 18; ++len)
        byLength[len] = {len * 3};  // values 3 len - 512
    // The lengths now fill the code space exactly: 1/2 + 1/4 + ... + 1/2^17 + 2/2^18 = 1. One more
    // code of any length would over-subscribe it. The two codes of 18 bits are also why the counts
    // are two bits wide.
    byLength[18].push_back(600);   // the last free code of 18 bits
    const i32 escBase = -32768;
    Bits b = ChunkHead(-5, 4, escBase, 16, 2, byLength);
    // Canonical codes: length 1 "0", 2 "10", 3 "110", ..., 17 "1...10", 18 "1...10" and "1...11".
    auto codeOf = [](u32 len, u32 index) { return ((1u << len) - 2) + index; };
    std::vector<std::vector<i32>> expectCoef(64, std::vector<i32>(16, 0));
    std::mt19937 rng(7);
    for (u32 block = 0; block < 64; ++block) {
        b.Put(4, block % 16);
        expectCoef[block][0] = (i32)(block % 16) - 5;
        for (u32 i = 1; i < 16; ++i) {
            // Picks 0 to 2 write the zero symbol and 3 and 4 an escape. Picks 5 to 15 give code
            // lengths 8 to 18, and 16 to 19 wrap round to 3 to 6.
            const u32 pick = rng() % 20;
            if (pick < 3) {
                b.Put(1, 0);
            } else if (pick < 5) {
                // An escape's raw bits are added to escBase, without the 512 that is taken off a
                // direct symbol: 0xFFFF - 32768 = 32767, the top of the range.
                const u32 raw = pick == 3 ? 0xFFFF : rng() & 0xFFFF;  // a full 16-bit escape
                b.Put(2, 2).Put(16, raw);
                expectCoef[block][i] = (i32)raw + escBase;
            } else {
                const u32 len = 3 + pick % 16;
                const u32 index = (len == 18 && (rng() & 1)) ? 1 : 0;
                b.Put(len, codeOf(len, index));
                expectCoef[block][i] = (i32)byLength[len][index] - 512;
            }
        }
    }
    b.Align();
    std::vector<float> out;
    ASSERT_TRUE(Decode(b.bytes, &out));
    for (u32 block = 0; block < 64; ++block) {
        i32 o[16];
        Inverse(expectCoef[block].data(), o);
        for (u32 j = 0; j < 4; ++j)
            for (u32 i = 0; i < 4; ++i)
                ASSERT_EQ(out[(4 * (block / 8) + j) * 32 + 4 * (block % 8) + i], (float)o[4 * j + i]) << block;
    }
}

TEST(TrnHeightCodec, RandomCoefficientBlocksFromTheBuilderDecodeExactly) {
    std::mt19937 rng(12345);
    for (u32 round = 0; round < 30; ++round) {
        const u32 cx = 1 + round % 3, cy = 1 + round % 2;
        std::vector<u8> stream;
        std::vector<std::vector<i32>> blocks;
        for (u32 c = 0; c < cx * cy; ++c) {
            i32 coef[64][16];
            // From 1 to 2,048. Ten-bit symbols with 512 as zero and 1023 as the escape cover -512
            // to 510, so the wide spreads make the encoder write escapes as well.
            const i32 spread = 1 << (rng() % 12);
            for (auto& block : coef) {
                block[0] = (i32)(rng() % 60000) - 30000;
                for (u32 i = 1; i < 16; ++i)
                    block[i] = (i32)(rng() % (2 * spread + 1)) - spread;
                blocks.emplace_back(block, block + 16);
            }
            // Chunks are appended to one stream, so the decoder has to start each chunk where the
            // one before it ended.
            ASSERT_TRUE(CbTerrainEncodeChunk(coef, &stream));
        }
        std::vector<float> out;
        const u8* end;
        ASSERT_TRUE(Decode(stream, &out, cx, cy, &end));
        EXPECT_EQ(end, stream.data() + stream.size());
        for (u32 c = 0; c < cx * cy; ++c) {
            for (u32 block = 0; block < 64; ++block) {
                i32 o[16];
                Inverse(blocks[64 * c + block].data(), o);
                for (u32 j = 0; j < 4; ++j)
                    for (u32 i = 0; i < 4; ++i)
                        ASSERT_EQ(out[1024 * c + (4 * (block / 8) + j) * 32 + 4 * (block % 8) + i],
                                  (float)o[4 * j + i]);
            }
        }
    }
}

TEST(TrnHeightCodec, RefusesBadCodesAndShortData) {
    // The head comes by value, so each case extends its own copy. The four-bit DC has to match the
    // dcWidth of 4 in the heads passed in.
    auto blocksWithOneBitCodes = [](Bits b, u32 bit) {
        for (u32 block = 0; block < 64; ++block) {
            b.Put(4, 0);
            for (u32 i = 0; i < 15; ++i)
                b.Put(1, bit);
        }
        return b.Align().bytes;
    };
    std::vector<u8> good = blocksWithOneBitCodes(ChunkHead(0, 4, 0, 1, 1, {{}, {512}}), 0);
    // The good stream has 1,292 bits. Without its last byte 1,288 remain, so the last four codes
    // are missing.
    std::vector<u8> cut(good.begin(), good.end() - 1);
    // Over 1,024 codes: 11-bit counts of 1,025 codes of 18 bits.
    Bits many;
    // k is 11 here, as ten bits count to 1,023 at most. 1,025 codes are few among the 262,144
    // patterns of 18 bits, so this code is not over-subscribed; the list is just too long.
    many.Put(16, 0).Put(4, 3).Put(16, 0).Put(4, 0).Align().Put(8, 10);
    for (u32 len = 1; len <= 18; ++len)
        many.Put(11, len == 18 ? 1025 : 0);
    for (u32 i = 0; i < 1025; ++i)
        many.Put(10, i % 1024);
    // Counts 32 bits wide.
    Bits wide;
    wide.Put(16, 0).Put(4, 3).Put(16, 0).Put(4, 0).Align().Put(8, 31);
    for (u32 len = 1; len <= 18; ++len)
        wide.Put(31, 0).Put(1, 0);
    const struct {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"over-subscribed: three codes of one bit", blocksWithOneBitCodes(ChunkHead(0, 4, 0, 1, 2, {{}, {1, 2, 3}}), 0)},
        {"a bit pattern no code covers", blocksWithOneBitCodes(ChunkHead(0, 4, 0, 1, 1, {{}, {512}}), 1)},
        {"no code at all", blocksWithOneBitCodes(ChunkHead(0, 4, 0, 1, 1, {{}}), 0)},
        {"over 1,024 codes", many.Align().bytes},
        {"count width past 31 bits", wide.Align().bytes},
        {"the last value cut by the end", cut},
        {"the header alone", std::vector<u8>(good.begin(), good.begin() + 5)},
        {"nothing", {}},
    };
    std::vector<float> out;
    // The unchanged stream has to decode first, or the refusals below would say nothing about what
    // each case changed.
    ASSERT_TRUE(Decode(good, &out));
    for (const auto& c : cases) {
        const u8* end = nullptr;
        EXPECT_FALSE(Decode(c.bytes, &out, 1, 1, &end)) << c.what;
        EXPECT_EQ(end, c.bytes.data()) << c.what;
    }
}

std::vector<u8> Row(u32 bits, const std::vector<std::pair<u32, u32>>& ones) {  // [from, to) set
    std::vector<u8> row((bits + 7) / 8, 0);
    for (auto [from, to] : ones)
        for (u32 x = from; x < to; ++x)
            row[x / 8] |= (u8)(0x80 >> (x % 8));
    return row;
}

TEST(TrnShadowCodec, RunsAsTheFormatWritesThem) {
    // Runs alternate, zeros first, so a row that starts with a 1 opens with a run of 0. A byte
    // below 255 is that many bits and then a change of value; 255 is 254 bits with the value kept.
    // 255 zeros are thus 255, 1 (254 + 1), and the 17 ones follow.
    const struct {
        const char* what;
        u32 bits;
        std::vector<std::pair<u32, u32>> ones;
        std::vector<u8> runs;
    } cases[] = {
        {"254 zeros", 272, {{254, 272}}, {254, 18}},
        {"255 zeros", 272, {{255, 272}}, {255, 1, 17}},
        {"508 zeros", 600, {{508, 600}}, {255, 254, 92}},
        {"a row of zeros", 272, {}, {255, 18}},
        {"a row of ones", 272, {{0, 272}}, {0, 255, 18}},
        {"a leading 1 bit", 272, {{0, 10}}, {0, 10, 255, 8}},
        {"alternating bits", 4, {{1, 2}, {3, 4}}, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        const std::vector<u8> row = Row(c.bits, c.ones);
        u8 out[16];
        const u32 n = TrnShadowEncode(row.data(), c.bits, (u32)row.size(), 1, out, out + sizeof(out));
        EXPECT_EQ(std::vector<u8>(out, out + n), c.runs) << c.what;
        EXPECT_EQ(CbTerrainShadowRuns(row.data(), c.bits, (u32)row.size(), 1), c.runs) << c.what;
        // The 0xAA fill exposes bits the decoder leaves alone: it has to clear the zeros and, in
        // the row of four bits, the unused half of the byte too.
        std::vector<u8> back(row.size(), 0xAA);
        ASSERT_TRUE(TrnShadowDecode(c.runs.data(), c.runs.data() + c.runs.size(), back.data(), c.bits,
                                    (u32)back.size(), 1))
            << c.what;
        EXPECT_EQ(back, row) << c.what;
    }
}

TEST(TrnShadowCodec, RefusesRunsThatDoNotFillTheRow) {
    // The row is 272 bits. {255, 19} makes 254 + 19 = 273, one too many; {200, 50, 255} stands at
    // 250 when the last run adds 254; {255} stops at 254.
    const struct {
        const char* what;
        std::vector<u8> runs;
    } cases[] = {
        {"overshoot", {255, 19}},
        {"overshoot by a kept run", {200, 50, 255}},
        {"ends early", {255}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        u8 row[34];
        EXPECT_FALSE(TrnShadowDecode(c.runs.data(), c.runs.data() + c.runs.size(), row, 272, 34, 1)) << c.what;
    }
    // The encoder refuses a buffer too small.
    const std::vector<u8> row = Row(272, {{0, 10}});
    // This row takes four bytes, 0, 10, 255, 8, as in the table of the test above. With room for
    // three the encoder returns 0, not the length of a partial result.
    u8 out[3];
    EXPECT_EQ(TrnShadowEncode(row.data(), 272, 34, 1, out, out + sizeof(out)), 0u);
}

TEST(TrnShadowCodec, RandomRowsRoundTrip) {
    std::mt19937 rng(99);
    constexpr u32 rows = 10000, stride = 34;
    std::vector<u8> bits((size_t)rows * stride, 0);
    for (u32 y = 0; y < rows; ++y) {
        u32 x = 0, value = rng() & 1;
        while (x < 272) {
            // About a quarter of the runs may reach 600 bits, enough to need the 255 byte and to
            // pass the row's end, where the inner loop clips them.
            const u32 len = 1 + (rng() % 4 == 0 ? rng() % 600 : rng() % 12);
            for (u32 i = x; i < x + len && i < 272; ++i)
                if (value)
                    bits[(size_t)y * stride + i / 8] |= (u8)(0x80 >> (i % 8));
            x += len;
            value ^= 1;
        }
    }
    // The longest row alternates from a leading 1: a run of 0 and then 272 runs of one bit, 273
    // bytes, so 300 a row is enough.
    std::vector<u8> runs((size_t)rows * 300);
    const u32 n = TrnShadowEncode(bits.data(), 272, stride, rows, runs.data(), runs.data() + runs.size());
    ASSERT_GT(n, 0u);
    runs.resize(n);
    EXPECT_EQ(runs, CbTerrainShadowRuns(bits.data(), 272, stride, rows));
    std::vector<u8> back(bits.size(), 0x55);
    ASSERT_TRUE(TrnShadowDecode(runs.data(), runs.data() + n, back.data(), 272, stride, rows));
    EXPECT_EQ(back, bits);
}

TEST(TrnPackedList, ReadsCountWidthAndEntries) {
    // After the count byte come three bits of width and then the entries. A count of 0 ends the
    // list at once, so the 0xEE stays unread. The short case needs 3 + 3 * 2 = 9 bits and has
    // eight.
    const struct {
        const char* what;
        std::vector<u8> bytes;
        bool ok;
        std::vector<u8> values;
        u32 size;
    } cases[] = {
        {"empty", {0x00, 0xEE}, true, {}, 1},
        // n = 3, then w = 2 and the entries 3, 1, 2: 010 11 01 10, then padding
        {"three of two bits", {0x03, 0x5B, 0x00}, true, {3, 1, 2}, 3},
        {"one of seven bits", {0x01, 0xFF, 0xC0}, true, {127}, 3},
        {"width 0", {0x02, 0x00, 0x00}, false, {}, 0},
        {"short", {0x03, 0x5B}, false, {}, 0},
        {"nothing", {}, false, {}, 0},
    };
    for (const auto& c : cases) {
        const u8* cursor = c.bytes.data();
        u8 values[256];
        // Not 0, so that a reader which leaves the count unset for an empty list fails.
        u32 count = 99;
        EXPECT_EQ(TrnPackedListRead(&cursor, c.bytes.data() + c.bytes.size(), values, &count), c.ok) << c.what;
        if (!c.ok)
            continue;
        EXPECT_EQ(std::vector<u8>(values, values + count), c.values) << c.what;
        EXPECT_EQ(cursor - c.bytes.data(), (ptrdiff_t)c.size) << c.what;
        EXPECT_EQ(CbTerrainPackList(c.values).size(), c.size) << c.what;
    }
}

TEST(TrnBitStore, ReadsMostSignificantBitFirstAndStopsAtTheEnd) {
    const u8 bytes[] = {0xA5, 0x3C, 0xFF};
    TrnBitReader r;
    TrnBitReaderInit(&r, bytes, bytes + 3);
    u32 v;
    ASSERT_TRUE(TrnBitReaderRead(&r, 3, &v));
    EXPECT_EQ(v, 5u);  // 101
    ASSERT_TRUE(TrnBitReaderRead(&r, 9, &v));
    EXPECT_EQ(v, 0x53u);  // 0 0101 0011
    EXPECT_FALSE(TrnBitReaderRead(&r, 13, &v));  // 12 bits remain
    // Also shows that the refused read consumed nothing: from bit 12 the next boundary is byte 2,
    // while a read that had run to the end would leave byte 3.
    TrnBitReaderAlign(&r);
    EXPECT_EQ(TrnBitReaderPosition(&r), bytes + 2);
    ASSERT_TRUE(TrnBitReaderRead(&r, 8, &v));
    EXPECT_EQ(v, 0xFFu);
    EXPECT_FALSE(TrnBitReaderRead(&r, 1, &v));

    u8 out[3] = {};
    TrnBitWriter w;
    // The writer gets two of the three bytes; the third shows a write past its end.
    TrnBitWriterInit(&w, out, out + 2);
    TrnBitWriterWrite(&w, 3, 5);
    TrnBitWriterWrite(&w, 9, 0x53);
    // Four of these 12 bits still fit, 1100, the low half of 0x3C. The other eight are lost and
    // set `dropped`.
    TrnBitWriterWrite(&w, 12, 0xCFF);
    EXPECT_EQ(TrnBitWriterBytes(&w), 2u);
    EXPECT_TRUE(w.dropped);
    EXPECT_EQ(out[0], 0xA5);
    EXPECT_EQ(out[1], 0x3C);
    EXPECT_EQ(out[2], 0);
}

}  // namespace

}  // namespace TrnCodecTests
