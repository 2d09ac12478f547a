#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Base/Compress/CmpApi.h"
#include "Base/Compress/CmpFormat.h"
#include "Base/Compress/CmpHuff.h"
#include "Base/Compress/CmpIo.h"
#include "Base/Rtl/Log.h"
#include "Tests/Support/TestSupport.h"

namespace {

using Bytes = std::vector<u8>;

Bytes Compress(const Bytes& src, const Bytes* old = nullptr) {
    Bytes out(src.size() + 1);  // never written beyond src.size(); +1 keeps data() non-null
    u32 outBytes = 0;
    CmpCompress(out.data(), &outBytes, src.data(), u32(src.size()), old ? old->data() : nullptr,
                old ? u32(old->size()) : 0, 0);
    EXPECT_LE(outBytes, src.size());
    out.resize(outBytes);
    return out;
}

bool Decompress(const Bytes& packed, u32 size, Bytes* out, const Bytes* old = nullptr) {
    out->assign(size, 0xCD);
    return CmpDecompress(out->data(), size, packed.data(), u32(packed.size()), old ? old->data() : nullptr,
                         old ? u32(old->size()) : 0);
}

Bytes Random(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (u8& x : b)
        x = u8(rng());
    return b;
}

// Words from a small vocabulary: compressible like text.
Bytes Text(std::mt19937& rng, size_t n) {
    static const char* words[] = {"the ",   "archive ", "file ", "stream ", "of ",    "and ",    "block ",
                                  "table ", "server ",  "\n",    "copy ",   "match ", "length ", "window "};
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % arrsize(words)];
        b.insert(b.end(), w, w + strlen(w));
    }
    b.resize(n);
    return b;
}

Bytes ReadOrEmpty(const std::string& path) {
    std::string s = TestSupport::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

void PutLe(Bytes* b, u64 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b->push_back(u8(v >> (8 * i)));
}

// Generated content shaped like a program file, the same in every build: a header, machine
// code from a few instruction forms with small immediates and near branches, tables of
// ascending addresses, a table of symbol names, and zero padding between the sections.
Bytes Binary(std::mt19937& rng, size_t n) {
    static const char* parts[] = {"Base", "Rtl", "Archive", "File", "Mgr", "Open", "Read", "Write", "Stream",
                                  "Block", "Pool", "Hash", "Table", "Lock", "Thread", "Timer", "Str", "Format"};
    Bytes b = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    b.resize(64, 0);
    u64 address = 0x401000;
    while (b.size() < n) {
        b.resize((b.size() + 4095) & ~size_t(4095), 0);
        switch (rng() % 3) {
            case 0:  // code
                for (int i = 0; i < 6000; ++i) {
                    switch (rng() % 6) {
                        case 0:  // mov reg, [rbp - disp8]
                            b.insert(b.end(), {0x48, 0x8B, u8(0x45 + 8 * (rng() % 8)), u8(-8 * int(1 + rng() % 8))});
                            break;
                        case 1:  // call rel32, near
                            b.push_back(0xE8);
                            PutLe(&b, u32(-int(rng() % 40000)), 4);
                            break;
                        case 2:  // push/pop pairs and ret
                            b.insert(b.end(), {0x55, 0x48, 0x89, 0xE5});
                            break;
                        case 3:  // cmp and a short branch
                            b.insert(b.end(), {0x83, 0xF8, u8(rng() % 16), 0x74, u8(rng() % 64)});
                            break;
                        case 4:  // lea rax, [rip + rel32]
                            b.insert(b.end(), {0x48, 0x8D, 0x05});
                            PutLe(&b, rng() % 0x100000, 4);
                            break;
                        default:
                            b.insert(b.end(), {0x5D, 0xC3, 0x0F, 0x1F, 0x44, 0x00, 0x00});
                    }
                }
                break;
            case 1:  // relocations: ascending addresses, a type, an addend
                for (int i = 0; i < 3000; ++i) {
                    address += 8 * (1 + rng() % 4);
                    PutLe(&b, address, 8);
                    PutLe(&b, 8 + (rng() % 3), 8);
                    PutLe(&b, rng() % 0x2000, 8);
                }
                break;
            default:  // symbol names
                for (int i = 0; i < 2500; ++i) {
                    std::string name = "_ZN";
                    for (int k = 0, parts3 = 2 + int(rng() % 3); k < parts3; ++k) {
                        const char* part = parts[rng() % arrsize(parts)];
                        name += std::to_string(strlen(part)) + part;
                    }
                    name += "Ev";
                    b.insert(b.end(), name.begin(), name.end());
                    b.push_back(0);
                }
        }
    }
    b.resize(n);
    return b;
}

// Generated content of several kinds, and a source file, stand for real content.
std::vector<std::pair<std::string, Bytes>> Corpus() {
    std::mt19937 rng(1);
    std::vector<std::pair<std::string, Bytes>> c;
    c.push_back({"empty", {}});
    c.push_back({"one byte", {0x42}});
    c.push_back({"three bytes", {1, 2, 3}});
    c.push_back({"four equal", {7, 7, 7, 7}});
    c.push_back({"run 300", Bytes(300, 'a')});
    c.push_back({"long run", Bytes(200000, 0)});
    c.push_back({"random", Random(rng, 100000)});
    c.push_back({"text", Text(rng, 300000)});
    // Random bytes give one literal per byte: exactly one full block, and one past it.
    c.push_back({"block limit", Random(rng, CMP_MAX_BLOCK_SYMBOLS)});
    c.push_back({"block limit + 1", Random(rng, CMP_MAX_BLOCK_SYMBOLS + 1)});
    // Few byte values: mostly literals, many blocks.
    Bytes skewed(300000);
    for (u8& x : skewed)
        x = u8(rng() % 16);
    c.push_back({"skewed", skewed});
    Bytes mixed = Text(rng, 5000);
    Bytes r = Random(rng, 3000);
    mixed.insert(mixed.end(), r.begin(), r.end());
    mixed.insert(mixed.end(), 40000, 'z');
    c.push_back({"mixed", mixed});
    const char* src = getenv("THV_SOURCE_DIR");
    c.push_back({"binary", Binary(rng, 1500000)});
    if (src)
        c.push_back({"source", ReadOrEmpty(std::string(src) + "/Base/Compress/CmpDict.cpp")});
    return c;
}

// Turns the processor-specific decoder builds back on when a test that compares both ends.
struct AllowBmi2Again {
    ~AllowBmi2Again() { CmpDecodeAllowBmi2(true); }
};

// Writes a stream from explicit operations, with tables from their frequencies: one block, or
// blocks of blockOps operations (a multiple of CMP_BLOCK_SYMBOL_STEP) each with its own tables.
struct Op {
    enum Kind { LIT, WINDOW, DELTA } kind;
    u32 value;  // literal byte or length
    i32 where;  // distance or offset
};

Bytes BuildStream(const std::vector<Op>& all, bool delta, u32 capacity = 1 << 16, u32 windowMin = 3,
                  u32 blockOps = 0) {
    Bytes out(capacity);
    CmpBitWriter w;
    w.Init(out.data(), capacity);
    w.Write(delta ? 1 : 0, 4);
    w.Write(windowMin - 1, 4);
    if (delta)
        w.Write(5, 4);
    auto lenCode = [](u32 v) {
        u32 k = 0;
        while (k + 1 < CMP_LENGTH_CODES && CMP_LEN_BASE[k + 1] <= v)
            ++k;
        return k;
    };
    auto distCode = [](u32 v) {
        u32 k = 0;
        while (CmpDistBase(k + 1) <= v && k < 61)
            ++k;
        return k;
    };
    for (size_t first = 0; first < all.size() || first == 0; first += blockOps ? blockOps : all.size() + 1) {
        const auto last = blockOps && first + blockOps < all.size() ? all.begin() + first + blockOps : all.end();
        const std::vector<Op> ops(all.begin() + first, last);
        u32 f1[CMP_LITLEN_SYMBOLS_DELTA] = {}, f2[CMP_DIST_SYMBOLS] = {}, f3[CMP_DELTA_SYMBOLS] = {};
        for (const Op& op : ops) {
            if (op.kind == Op::LIT)
                ++f1[op.value];
            else if (op.kind == Op::WINDOW) {
                ++f1[256 + lenCode(op.value - windowMin)];
                ++f2[distCode(op.where - 1)];
            } else {
                ++f1[285 + lenCode(op.value - 6)];
                u32 mag = u32(std::abs(op.where));
                ++f3[2 * distCode(mag) + (op.where <= 0)];
            }
        }
        u8 l1[CMP_LITLEN_SYMBOLS_DELTA], l2[CMP_DIST_SYMBOLS], l3[CMP_DELTA_SYMBOLS] = {};
        u32 c1[CMP_LITLEN_SYMBOLS_DELTA], c2[CMP_DIST_SYMBOLS], c3[CMP_DELTA_SYMBOLS] = {};
        auto table = [&w](const u32* f, u32 n, u8* l, u32* c) {
            while (n && !f[n - 1])
                --n;
            CmpHuffBuildLengths(f, n, l);
            CmpHuffWrite(&w, l, n);
            CmpHuffAssignCodes(l, n, c);
        };
        table(f1, delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_PLAIN, l1, c1);
        table(f2, CMP_DIST_SYMBOLS, l2, c2);
        if (delta)
            table(f3, CMP_DELTA_SYMBOLS, l3, c3);
        w.Write(u32((ops.size() + 4095) / 4096 - 1), 4);
        for (const Op& op : ops) {
            if (op.kind == Op::LIT) {
                w.Write(c1[op.value], l1[op.value]);
            } else if (op.kind == Op::WINDOW) {
                u32 k = lenCode(op.value - windowMin), j = distCode(op.where - 1);
                w.Write(c1[256 + k], l1[256 + k]);
                w.Write(op.value - windowMin - CMP_LEN_BASE[k], CMP_LEN_EXTRA[k]);
                w.Write(c2[j], l2[j]);
                w.Write(op.where - 1 - CmpDistBase(j), CmpDistExtra(j));
            } else {
                u32 k = lenCode(op.value - 6);
                u32 mag = u32(std::abs(op.where)), kk = distCode(mag), g = 2 * kk + (op.where <= 0);
                w.Write(c1[285 + k], l1[285 + k]);
                w.Write(op.value - 6 - CMP_LEN_BASE[k], CMP_LEN_EXTRA[k]);
                w.Write(c3[g], l3[g]);
                w.Write(mag - CmpDistBase(kk), CmpDistExtra(kk));
            }
        }
    }
    w.Flush();
    out.resize(size_t(w.m_words) * 4);
    return out;
}

}  // namespace

TEST(Cmp, PlainRoundTrips) {
    for (const auto& [name, data] : Corpus()) {
        Bytes packed = Compress(data);
        Bytes back;
        ASSERT_TRUE(Decompress(packed, u32(data.size()), &back)) << name;
        EXPECT_TRUE(back == data) << name;
        if (data.size() <= 3 || name == "random") {
            EXPECT_EQ(packed.size(), data.size()) << name << ": stored";
        }
        if (name == "long run" || name == "text") {
            EXPECT_LT(packed.size(), data.size() / 4) << name;
        }
        if (name == "binary") {  // compressible, though less than text
            EXPECT_LT(packed.size(), data.size() / 2) << name;
            EXPECT_GT(packed.size(), data.size() / 20) << name;
        }
        if (packed.size() < data.size()) {
            EXPECT_LE(packed.size() + 4, data.size()) << name << ": saves 4 bytes or is stored";
        }
    }
}

TEST(Cmp, DeltaRoundTrips) {
    std::mt19937 rng(2);
    for (const auto& [name, data] : Corpus()) {
        if (data.size() < 64)
            continue;
        // A new version: a few edits, an insertion, a deletion and a moved range.
        Bytes next = data;
        for (int i = 0; i < 20; ++i)
            next[rng() % next.size()] ^= u8(1 + rng() % 255);
        Bytes ins = Random(rng, 300);
        next.insert(next.begin() + next.size() / 3, ins.begin(), ins.end());
        next.erase(next.begin() + next.size() / 2, next.begin() + next.size() / 2 + next.size() / 10);
        std::rotate(next.begin() + next.size() / 5, next.begin() + next.size() / 4,
                    next.begin() + next.size() / 3);

        Bytes delta = Compress(next, &data);
        Bytes back;
        ASSERT_TRUE(Decompress(delta, u32(next.size()), &back, &data)) << name;
        EXPECT_TRUE(back == next) << name;
        if (name == "random" || name == "binary") {
            Bytes plain = Compress(next);
            EXPECT_LT(delta.size() * 4, plain.size()) << name << ": the old version pays";
        }
    }
    // New data twice the old size or more is coded plain even when old data is given, and
    // decodes without it.
    Bytes old = Text(rng, 1000), big = Text(rng, 2000);
    Bytes packed = Compress(big, &old), back;
    ASSERT_LT(packed.size(), big.size());
    EXPECT_EQ(packed[3] >> 4, CMP_METHOD_PLAIN);  // first 4 bits: the top of the first little-endian word
    EXPECT_TRUE(Decompress(packed, u32(big.size()), &back));
    EXPECT_TRUE(back == big);

    // New data of exactly half the old size still takes the old data: delta mode.
    packed = Compress(old, &big);
    EXPECT_EQ(packed[3] >> 4, CMP_METHOD_DELTA);
    ASSERT_TRUE(Decompress(packed, u32(old.size()), &back, &big));
    EXPECT_TRUE(back == old);
    // One byte less than half is coded plain.
    Bytes small(old.begin(), old.begin() + 999);
    packed = Compress(small, &big);
    EXPECT_EQ(packed[3] >> 4, CMP_METHOD_PLAIN);
}

// Streams of a few symbols carry tables longer than their output: a tail of cheap window
// matches keeps the output longer than the stream.
constexpr u32 TAIL_BYTES = 1 + 2 * 258;

std::vector<Op> WithTail(std::vector<Op> ops) {
    ops.push_back({Op::LIT, 0, 0});
    ops.push_back({Op::WINDOW, 258, 1});
    ops.push_back({Op::WINDOW, 258, 1});
    return ops;
}

TEST(Cmp, HandBuiltStreams) {
    Bytes out;
    // A window match of 258 with distance 1 repeats one byte.
    Bytes s = BuildStream(WithTail({{Op::LIT, 'x', 0}, {Op::WINDOW, 258, 1}, {Op::LIT, 'y', 0}}), false);
    ASSERT_TRUE(Decompress(s, 260 + TAIL_BYTES, &out));
    Bytes expect(259, 'x');
    expect.push_back('y');
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + 260) == expect);

    // Delta copies: two within d + 255 of each other move the cursor to the end of the second's
    // source; a far one leaves the cursor following the output.
    Bytes old(1000);
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = u8(i * 7 + i / 256);
    auto head = [&out](size_t n) { return Bytes(out.begin(), out.begin() + n); };
    s = BuildStream(WithTail({{Op::DELTA, 10, 100}, {Op::DELTA, 10, 0}}), true);
    ASSERT_TRUE(Decompress(s, 20 + TAIL_BYTES, &out, &old));
    EXPECT_TRUE(head(20) == Bytes(old.begin() + 100, old.begin() + 120));
    s = BuildStream(WithTail({{Op::DELTA, 10, 500}, {Op::DELTA, 10, 0}}), true);
    ASSERT_TRUE(Decompress(s, 20 + TAIL_BYTES, &out, &old));
    expect.assign(old.begin() + 500, old.begin() + 510);
    expect.insert(expect.end(), old.begin() + 10, old.begin() + 20);
    EXPECT_TRUE(head(20) == expect);
    // Negative offsets, and literals moving the cursor by one each.
    s = BuildStream(WithTail({{Op::LIT, 1, 0}, {Op::LIT, 2, 0}, {Op::DELTA, 6, -2}}), true);
    ASSERT_TRUE(Decompress(s, 8 + TAIL_BYTES, &out, &old));
    EXPECT_TRUE(head(8) == (Bytes{1, 2, old[0], old[1], old[2], old[3], old[4], old[5]}));

    // A block of exactly 65,536 symbols (count field 15), then one of 4,096 that runs out before
    // the output is full: the next block header reads zero bits past the end and is refused.
    std::vector<Op> many;
    std::mt19937 rng(9);
    for (u32 i = 0; i < CMP_MAX_BLOCK_SYMBOLS; ++i)
        many.push_back({Op::LIT, u32(rng() % 4), 0});
    s = BuildStream(many, false);
    ASSERT_TRUE(Decompress(s, CMP_MAX_BLOCK_SYMBOLS, &out));
    for (u32 i = 0; i < CMP_MAX_BLOCK_SYMBOLS; ++i)
        ASSERT_EQ(out[i], many[i].value);
    many.resize(CMP_BLOCK_SYMBOL_STEP);
    s = BuildStream(many, false);
    EXPECT_TRUE(Decompress(s, CMP_BLOCK_SYMBOL_STEP, &out));
    EXPECT_FALSE(Decompress(s, CMP_BLOCK_SYMBOL_STEP + 1, &out));

    // Refused: a copy before the old data's start or past its end, or without old data; a
    // window distance beyond the output; a copy past the output's end.
    EXPECT_FALSE(Decompress(BuildStream(WithTail({{Op::DELTA, 6, -1}}), true), 6 + TAIL_BYTES, &out, &old));
    EXPECT_FALSE(
        Decompress(BuildStream(WithTail({{Op::DELTA, 10, 995}}), true), 10 + TAIL_BYTES, &out, &old));
    EXPECT_FALSE(
        Decompress(BuildStream(WithTail({{Op::DELTA, 10, 0}}), true), 10 + TAIL_BYTES, &out, nullptr));
    EXPECT_FALSE(Decompress(BuildStream(WithTail({{Op::LIT, 1, 0}, {Op::WINDOW, 3, 2}}), false),
                            4 + TAIL_BYTES, &out));
    EXPECT_FALSE(
        Decompress(BuildStream(WithTail({{Op::LIT, 1, 0}, {Op::WINDOW, 258, 1}}), false), 100, &out));
}

namespace {

// Appends a literal or a window match to the operations and its bytes to the byte-by-byte model.
void PushLiteral(std::vector<Op>* ops, Bytes* model, u32 value) {
    ops->push_back({Op::LIT, value, 0});
    model->push_back(u8(value));
}

void PushWindow(std::vector<Op>* ops, Bytes* model, u32 len, u32 dist) {
    ops->push_back({Op::WINDOW, len, i32(dist)});
    for (u32 k = 0; k < len; ++k)
        model->push_back((*model)[model->size() - dist]);
}

}  // namespace

// Window matches of every short distance and of lengths up to the longest, against a plain
// byte-by-byte model, with output sizes on both sides of where the decoder changes its
// checks near the end; then the longest distance the output allows, and one more.
TEST(Cmp, WindowMatchesAgainstModel) {
    std::mt19937 rng(11);
    std::vector<Op> ops;
    Bytes model;
    std::vector<std::pair<size_t, u32>> boundaries;  // (operations, output size) up to 700 bytes
    for (u32 i = 0; i < 16; ++i)
        PushLiteral(&ops, &model, u32(rng() % 256));
    for (u32 i = 0; i < 3000; ++i) {
        if (model.size() >= 200 && model.size() < 700)
            boundaries.push_back({ops.size(), u32(model.size())});
        if (rng() % 3 == 0) {
            PushLiteral(&ops, &model, u32(rng() % 256));
            continue;
        }
        u32 dist = i % 4 ? 1 + rng() % 16 : 1 + rng() % u32(model.size());
        u32 len = i % 8 ? 3 + rng() % 20 : 3 + rng() % 256;
        PushWindow(&ops, &model, len, dist);
    }
    Bytes s = BuildStream(ops, false, 1 << 20);
    Bytes out;
    ASSERT_TRUE(Decompress(s, u32(model.size()), &out));
    EXPECT_TRUE(out == model);
    // The leading operations alone, for outputs around the size where the checks change.
    for (auto [count, size] : boundaries) {
        std::vector<Op> head(ops.begin(), ops.begin() + count);
        ASSERT_TRUE(Decompress(BuildStream(head, false), size, &out)) << size;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), model.begin())) << size;
    }

    std::vector<Op> far(600, {Op::LIT, 'a', 0});
    far.push_back({Op::WINDOW, 10, 600});
    EXPECT_TRUE(Decompress(BuildStream(WithTail(far), false), 610 + TAIL_BYTES, &out));
    far.back().where = 601;
    EXPECT_FALSE(Decompress(BuildStream(WithTail(far), false), 610 + TAIL_BYTES, &out));
}

// Streams with the shortest window match from 1 to 16 bytes: lengths from the shortest to
// the longest (255 more), literal runs between them and every kind of near distance, ending
// with a longest match right at the end of the output; against the byte-by-byte model.
TEST(Cmp, EveryWindowMinimumAgainstModel) {
    std::mt19937 rng(17);
    for (u32 windowMin : {1u, 2u, 3u, 8u, 16u}) {
        std::vector<Op> ops;
        Bytes model;
        for (u32 i = 0; i < 40; ++i)
            PushLiteral(&ops, &model, u32(rng() % 256));
        for (u32 i = 0; i < 6000; ++i) {
            for (u32 run = rng() % 4; run; --run)
                PushLiteral(&ops, &model, u32(rng() % 256));
            const u32 dist = i % 3 ? 1 + rng() % 40 : 1 + rng() % u32(std::min<size_t>(model.size(), CMP_WINDOW_SIZE));
            PushWindow(&ops, &model, windowMin + (i % 5 ? rng() % 24 : rng() % 256), dist);
        }
        PushWindow(&ops, &model, windowMin + 255, 1 + rng() % 300);
        Bytes s = BuildStream(ops, false, 1 << 20, windowMin);
        Bytes out;
        ASSERT_TRUE(Decompress(s, u32(model.size()), &out)) << windowMin;
        EXPECT_TRUE(out == model) << windowMin;
    }
}

// Symbols of very uneven frequencies, so that codes run from one bit to well past the decoder's
// one-lookup tables: literals alone, in pairs and in runs, between window matches whose
// distance codes are as uneven; against the byte-by-byte model.
TEST(Cmp, UnevenCodesAgainstModel) {
    std::mt19937 rng(13);
    // Geometric: value k with probability about 2^-(k+1).
    auto geometric = [&rng](u32 limit) {
        u32 k = 0;
        while (k + 1 < limit && (rng() & 1))
            ++k;
        return k;
    };
    std::vector<Op> ops;
    Bytes model;
    for (u32 i = 0; i < 20; ++i)
        PushLiteral(&ops, &model, u32(rng() % 256));
    for (u32 i = 0; i < 60000; ++i) {
        if (rng() % 4) {
            // Literal codes from 1 bit for byte 0 to about 20 bits, and now and then any byte.
            PushLiteral(&ops, &model, rng() % 64 ? geometric(256) : rng() % 256);
            continue;
        }
        // Distance codes of every length: code j by the geometric draw, then a distance in its range.
        u32 j = geometric(30);
        u32 lo = CmpDistBase(j) + 1, span = 1u << CmpDistExtra(j);
        u32 dist = lo + rng() % span;
        if (dist > model.size())
            dist = 1 + rng() % u32(model.size());
        PushWindow(&ops, &model, 3 + geometric(200) + (rng() % 8 ? 0 : rng() % 200), dist);
    }
    Bytes s = BuildStream(ops, false, 1 << 21);
    Bytes out;
    ASSERT_TRUE(Decompress(s, u32(model.size()), &out));
    EXPECT_TRUE(out == model);
}

TEST(Cmp, TablesAndFraming) {
    Bytes out;
    // Field: {value, bits}; bits 0 writes the length run value.
    auto stream = [](std::initializer_list<std::pair<u32, u32>> fields) {
        Bytes b(64);
        CmpBitWriter w;
        w.Init(b.data(), 64);
        for (auto [v, n] : fields) {
            if (n)
                w.Write(v, n);
            else
                CmpHuffWriteRun(&w, v);
        }
        w.Flush();
        b.resize(size_t(w.m_words) * 4);
        return b;
    };
    // Table 1 of count 1 whose only run gives length 0: symbol 0 with zero bits everywhere.
    Bytes s = stream({{0, 4}, {2, 4}, {1, 16}, {0, 0}, {0, 16}, {0, 4}});
    ASSERT_LT(s.size(), 100u);
    ASSERT_TRUE(Decompress(s, 100, &out));
    EXPECT_EQ(out, Bytes(100, 0));
    // All lengths 0 with count 3: the last symbol (2) only.
    s = stream({{0, 4}, {2, 4}, {3, 16}, {32, 0}, {0, 0}, {0, 16}, {0, 4}});
    ASSERT_TRUE(Decompress(s, 50, &out));
    EXPECT_EQ(out, Bytes(50, 2));
    // A literal table with codes for 'a' and 'b' (length 1 each): codes 1 ('a') and 0 ('b').
    s = stream({{0, 4},    {2, 4},    {99, 16},  {1, 0},    {1, 0},    {0xE0, 0}, {0xE0, 0},
                {0xE0, 0}, {0xE0, 0}, {0xE0, 0}, {0xE0, 0}, {0xE0, 0}, {0xE0, 0}, {0xE0, 0},
                {0xE0, 0}, {0xE0, 0}, {0xE0, 0}, {0, 0},    {0, 16},   {0, 4},    {0b1011, 4}});
    ASSERT_LT(s.size(), 60u);
    ASSERT_TRUE(Decompress(s, 60, &out));
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "abaa");

    // Corrupt data is logged.
    LogQueue* log = LogQueueOpen(0);
    EXPECT_FALSE(Decompress(stream({{2, 4}, {2, 4}, {0, 32}, {0, 32}}), 40, &out));
    u32 severity = 0;
    const char16_t* text = LogQueueRead(log, &severity);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"CmpDecompress(): corrupt data");
    EXPECT_EQ(severity, 2u);
    LogQueueClose(log);

    // Corrupt: method 2; a run passing below symbol 0 (count 1, a run of 2); three codes of
    // length 1; a symbol beyond the plain literal-length alphabet (count 286, one code: 285).
    EXPECT_FALSE(Decompress(stream({{2, 4}, {2, 4}, {0, 32}, {0, 32}}), 40, &out));
    EXPECT_FALSE(Decompress(stream({{0, 4}, {2, 4}, {1, 16}, {32, 0}, {0, 32}, {0, 32}}), 40, &out));
    EXPECT_FALSE(Decompress(stream({{0, 4}, {2, 4}, {3, 16}, {1 + 64, 0}, {0, 32}, {0, 32}}), 40, &out));
    EXPECT_FALSE(
        Decompress(stream({{0, 4}, {2, 4}, {286, 16}, {1, 0}, {0, 0}, {0, 32}, {0, 32}}), 200, &out));
    // Zero bits past the stream's end: empty tables, refused.
    EXPECT_FALSE(Decompress(Bytes(8, 0), 40, &out));

    // Framing: equal sizes are stored bytes; a stream longer than its output is refused.
    Bytes data = {9, 8, 7, 6, 5};
    ASSERT_TRUE(Decompress(data, 5, &out));
    EXPECT_EQ(out, data);
    EXPECT_FALSE(Decompress(data, 4, &out));
    EXPECT_TRUE(Decompress({}, 0, &out));
}

TEST(Cmp, DamagedStreamsNeverCrash) {
    std::mt19937 rng(5);
    std::vector<std::pair<Bytes, Bytes>> samples;  // (data, old)
    Bytes text = Text(rng, 20000);
    samples.push_back({text, {}});
    Bytes edited = text;
    edited[100] ^= 0x55;
    edited.insert(edited.begin() + 5000, 50, 'q');
    samples.push_back({edited, text});
    Bytes runs = Text(rng, 3000);
    runs.insert(runs.end(), 5000, 1);
    samples.push_back({runs, {}});

    int refused = 0, total = 0;
    for (const auto& [data, old] : samples) {
        const Bytes* oldPtr = old.empty() ? nullptr : &old;
        Bytes packed = Compress(data, oldPtr);
        ASSERT_LT(packed.size(), data.size());
        for (int iter = 0; iter < 400; ++iter) {
            Bytes bad = packed;
            int kind = iter % 4;
            if (kind == 0) {
                bad[rng() % bad.size()] ^= u8(1 << (rng() % 8));
            } else if (kind == 1) {
                for (int k = 0; k < 8; ++k)
                    bad[rng() % bad.size()] = u8(rng());
            } else if (kind == 2) {
                bad.resize(rng() % bad.size());
            } else {
                size_t at = rng() % bad.size();
                bad.erase(bad.begin() + at, bad.begin() + std::min(bad.size(), at + 1 + rng() % 16));
            }
            Bytes out;
            ++total;
            if (!Decompress(bad, u32(data.size()), &out, oldPtr))
                ++refused;
        }
    }
    // Most damage is caught by the stream's own checks (the rest needs the caller's checksums).
    EXPECT_GT(refused, total / 2);
}

// The fast path's two builds, with BMI2 shifts and without, decode alike: the same result and
// output for round trips of content spanning many of the decoder's stream windows, and for
// damaged streams of it, cut at every kind of place.
TEST(Cmp, FastPathBuildsAgree) {
    AllowBmi2Again restore;
    std::mt19937 rng(21);
    Bytes mixed = Text(rng, 30000);
    Bytes noise = Random(rng, 5000);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    Bytes binary = Binary(rng, 120000);
    mixed.insert(mixed.end(), binary.begin(), binary.end());
    for (const Bytes& data : {Binary(rng, 200000), Text(rng, 150000), mixed}) {
        const Bytes packed = Compress(data);
        ASSERT_LT(packed.size(), data.size());
        for (int iter = 0; iter < 120; ++iter) {
            Bytes s = packed;
            if (iter % 3 == 1) {
                for (int k = 0; k < 4; ++k)
                    s[rng() % s.size()] ^= u8(1 << (rng() % 8));
            } else if (iter % 3 == 2) {
                s.resize(rng() % s.size());
            }
            Bytes withBmi2, plain;
            CmpDecodeAllowBmi2(true);
            const bool ok = Decompress(s, u32(data.size()), &withBmi2);
            CmpDecodeAllowBmi2(false);
            EXPECT_EQ(Decompress(s, u32(data.size()), &plain), ok);
            EXPECT_TRUE(plain == withBmi2);
            if (iter % 3 == 0) {
                EXPECT_TRUE(ok);
                EXPECT_TRUE(plain == data);
            }
        }
    }
}

// Blocks whose literals spread evenly over the bytes, so that nearly all take 8-bit codes,
// with window matches among them from every third symbol to every 250th, up to the block's and
// the output's end; against the byte-by-byte model, with both fast-path builds.
TEST(Cmp, EvenLiteralBlocksAgainstModel) {
    AllowBmi2Again restore;
    std::mt19937 rng(23);
    for (u32 every : {3u, 17u, 60u, 250u}) {
        std::vector<Op> ops;
        Bytes model;
        for (u32 i = 0; i < 40000 + every % 7; ++i) {
            if (model.size() > 64 && i % every == every - 1)
                PushWindow(&ops, &model, 3 + rng() % 40,
                           1 + rng() % u32(std::min<size_t>(model.size(), CMP_WINDOW_SIZE)));
            else
                PushLiteral(&ops, &model, u32(rng() % 256));
        }
        const Bytes s = BuildStream(ops, false, 1 << 20);
        ASSERT_LT(s.size(), model.size()) << every;  // else the stream would be stored as it is
        for (bool bmi2 : {true, false}) {
            CmpDecodeAllowBmi2(bmi2);
            Bytes out;
            ASSERT_TRUE(Decompress(s, u32(model.size()), &out)) << every;
            EXPECT_TRUE(out == model) << every;
        }
    }
}

// Decodes the stream of `ops` (in blocks of blockOps) with both fast-path builds against the
// model, whole and cut at every endStep-th of `ends` (operations, output size); then damaged
// copies give the same result and output in both builds.
void ExpectRunsAgainstModel(const std::vector<Op>& ops, const Bytes& model,
                            const std::vector<std::pair<size_t, u32>>& ends, size_t endStep, u32 blockOps,
                            int damaged, std::mt19937* rng, const std::string& label) {
    AllowBmi2Again restore;
    const Bytes s = BuildStream(ops, false, 1 << 20, 3, blockOps);
    for (bool bmi2 : {true, false}) {
        CmpDecodeAllowBmi2(bmi2);
        Bytes out;
        ASSERT_TRUE(Decompress(s, u32(model.size()), &out)) << label << " " << bmi2;
        EXPECT_TRUE(out == model) << label << " " << bmi2;
        for (size_t k = 0; k < ends.size(); k += endStep) {
            const std::vector<Op> head(ops.begin(), ops.begin() + ends[k].first);
            const u32 size = ends[k].second;
            const Bytes cut = BuildStream(WithTail(head), false, 1 << 20, 3, blockOps);
            ASSERT_TRUE(Decompress(cut, size + TAIL_BYTES, &out)) << label << " " << size;
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + size, model.begin())) << label << " " << size;
        }
    }
    for (int iter = 0; iter < damaged; ++iter) {
        Bytes bad = s;
        if (iter % 2)
            bad.resize((*rng)() % bad.size());
        for (int k = 0; k < 1 + iter % 3; ++k)
            bad[(*rng)() % bad.size()] ^= u8(1 << ((*rng)() % 8));
        Bytes withBmi2, plain;
        CmpDecodeAllowBmi2(true);
        const bool ok = Decompress(bad, u32(model.size()), &withBmi2);
        CmpDecodeAllowBmi2(false);
        EXPECT_EQ(Decompress(bad, u32(model.size()), &plain), ok) << label << " " << iter;
        EXPECT_TRUE(plain == withBmi2) << label << " " << iter;
    }
}

// Blocks whose literals nearly all take 8-bit codes, in runs of every length from none to 40
// between window matches, in blocks of one table each that end inside runs, and outputs ending
// inside runs; against the byte-by-byte model, with both fast-path builds. Damaged copies give
// the same result and output in both builds.
TEST(Cmp, FlatLiteralRunsAgainstModel) {
    std::mt19937 rng(37);
    // Literals of a narrower spread in alternate blocks give those blocks tables of their own.
    for (u32 blockOps : {CMP_BLOCK_SYMBOL_STEP, 3 * CMP_BLOCK_SYMBOL_STEP}) {
        std::vector<Op> ops;
        Bytes model;
        std::vector<std::pair<size_t, u32>> ends;  // (operations, output size) inside runs
        for (u32 i = 0; i < 20; ++i)
            PushLiteral(&ops, &model, u32(rng() % 256));
        for (u32 i = 0; ops.size() < 60000; ++i) {
            for (u32 run = i % 41, k = 0; k < run; ++k) {
                if (i % 53 == 0 && k == run / 2)
                    ends.push_back({ops.size(), u32(model.size())});
                const bool narrow = ops.size() / blockOps % 2;
                PushLiteral(&ops, &model, u32(rng() % (narrow ? 240 : 256)));
            }
            const u32 dist = 1 + rng() % u32(std::min<size_t>(model.size(), CMP_WINDOW_SIZE));
            PushWindow(&ops, &model, 3 + rng() % 30, dist);
        }
        ASSERT_LT(BuildStream(ops, false, 1 << 20, 3, blockOps).size(), model.size()) << blockOps;
        ExpectRunsAgainstModel(ops, model, ends, 3, blockOps, 40, &rng, std::to_string(blockOps));
    }
}

// Flat blocks whose output ends with the longest match, then literals and a match that ends
// at the output's end, in streams with more bytes after that, so that the output's room
// stops the fast path before the stream's end does: what the block decodes after the long
// match must stay within the output; against the byte-by-byte model, with both fast-path
// builds.
TEST(Cmp, FlatBlocksEndWithALongMatchAgainstModel) {
    AllowBmi2Again restore;
    std::mt19937 rng(43);
    for (u32 after = 0; after < 80; after += 7) {
        for (u32 last : {3u, 20u, 60u}) {
            std::vector<Op> ops;
            Bytes model;
            for (u32 i = 0; i < 3000; ++i) {
                PushLiteral(&ops, &model, u32(rng() % 256));
                if (i % 300 == 299)  // an output longer than the stream
                    PushWindow(&ops, &model, 258, 1 + rng() % u32(model.size()));
            }
            PushWindow(&ops, &model, 258, 1 + rng() % 2000);
            for (u32 i = 0; i < after; ++i)
                PushLiteral(&ops, &model, u32(rng() % 256));
            PushWindow(&ops, &model, last, 1 + rng() % 2000);
            Bytes s = BuildStream(ops, false);
            s.resize(s.size() + 256, 0);
            ASSERT_LT(s.size(), model.size());
            for (bool bmi2 : {true, false}) {
                CmpDecodeAllowBmi2(bmi2);
                Bytes out;
                ASSERT_TRUE(Decompress(s, u32(model.size()), &out)) << after << " " << last;
                EXPECT_TRUE(out == model) << after << " " << last;
            }
        }
    }
}

// Blocks where literals are the likelier symbol, so that the decoder takes them in runs: runs
// of every length from none to nine between window matches, literal codes from 1 or 2 bits to
// past the one-lookup tables, and outputs ending inside a run; against the byte-by-byte model,
// with both fast-path builds. Damaged copies give the same result and output in both builds.
TEST(Cmp, LiteralRunsAgainstModel) {
    std::mt19937 rng(29);
    // Byte k with probability about (1 - 1/steep)^k: steep 2 gives codes from 1 bit to past
    // 20 bits, steep 40 spreads most codes over 5 to 9 bits.
    for (u32 steep : {2u, 6u, 40u}) {
        auto literal = [&rng, steep] {
            u32 k = 0;
            while (k < 255 && rng() % steep)
                ++k;
            return k;
        };
        std::vector<Op> ops;
        Bytes model;
        for (u32 i = 0; i < 20; ++i)
            PushLiteral(&ops, &model, literal());
        std::vector<std::pair<size_t, u32>> ends;  // (operations, output size) inside runs
        for (u32 i = 0; ops.size() < 50000; ++i) {
            for (u32 run = i % 10; run; --run) {
                if (i % 97 == 0 && run == 2)
                    ends.push_back({ops.size(), u32(model.size())});
                PushLiteral(&ops, &model, literal());
            }
            // Runs of 7 to 9 are frequent enough to keep literals the likelier symbol.
            const u32 dist = i % 4 ? 1 + rng() % 20 : 1 + rng() % u32(std::min<size_t>(model.size(), CMP_WINDOW_SIZE));
            PushWindow(&ops, &model, 3 + (i % 6 ? rng() % 12 : rng() % 256), dist);
        }
        ExpectRunsAgainstModel(ops, model, ends, 8, 0, 60, &rng, std::to_string(steep));
    }
}

// Literals whose codes are longer than the one-lookup tables, about one symbol in twenty,
// among short literal codes and window matches, in blocks of one table each, with outputs
// ending right after such a literal; against the byte-by-byte model, with both fast-path
// builds. Damaged copies give the same result and output in both builds.
TEST(Cmp, LongLiteralCodesAgainstModel) {
    std::mt19937 rng(41);
    std::vector<Op> ops;
    Bytes model;
    std::vector<std::pair<size_t, u32>> ends;  // (operations, output size) after a long code
    for (u32 i = 0; i < 20; ++i)
        PushLiteral(&ops, &model, u32(rng() % 256));
    while (ops.size() < 5 * CMP_BLOCK_SYMBOL_STEP + 1000) {
        const u32 r = rng() % 20;
        if (r == 0) {
            // Each of 255 bytes about once a block: codes of 12 bits and more.
            PushLiteral(&ops, &model, 1 + rng() % 255);
            if (rng() % 64 == 0)
                ends.push_back({ops.size(), u32(model.size())});
        } else if (r < 12) {
            PushLiteral(&ops, &model, 0);
        } else {
            PushWindow(&ops, &model, 3 + rng() % 20, 1 + rng() % u32(std::min<size_t>(model.size(), 4096)));
        }
    }
    ExpectRunsAgainstModel(ops, model, ends, 1, CMP_BLOCK_SYMBOL_STEP, 40, &rng, "long codes");
}

// Tables read back against the code assignment the coder uses: every symbol's code decodes
// to the symbol below the table's limit and to CMP_BAD_SYMBOL at or above it, through the
// lookup and through the code-length search, for code lengths from skewed and even counts,
// runs of equal lengths up to the longest, and limits that cut a run anywhere.
TEST(Cmp, TablesDecodeTheirCodes) {
    std::mt19937 rng(31);
    struct Case {
        u32 count, limit;
        int shape;  // 0: skewed counts, 1: even counts in groups, 2: few symbols with codes
    };
    const Case cases[] = {{2, 2, 0},     {30, 32, 2},    {32, 32, 0},    {40, 32, 1},   {33, 32, 0},
                          {285, 285, 0}, {290, 285, 1},  {293, 285, 0},  {314, 285, 1}, {314, 314, 0},
                          {300, 124, 1}, {124, 124, 2},  {200, 7, 0},    {9, 1, 1}};
    for (const Case& c : cases) {
        for (int iter = 0; iter < 6; ++iter) {
            u32 freq[CMP_MAX_TABLE_SYMBOLS + 8] = {};
            for (u32 s = 0; s < c.count; ++s) {
                if (c.shape == 0)
                    freq[s] = 1 + rng() % (1u << (rng() % 16));
                else if (c.shape == 1)
                    freq[s] = 1 + (s / (1 + iter)) % 4;  // runs of equal counts
                else
                    freq[s] = rng() % 4 == 0 ? 1 + rng() % 100 : 0;
            }
            freq[c.count - 1] += 1;  // the top symbol is written
            u8 lengths[CMP_MAX_TABLE_SYMBOLS + 8];
            u32 codes[CMP_MAX_TABLE_SYMBOLS + 8];
            const u32 n = std::min<u32>(c.count, CMP_MAX_TABLE_SYMBOLS);
            CmpHuffBuildLengths(freq, n, lengths);
            CmpHuffAssignCodes(lengths, n, codes);
            Bytes b(4096);
            CmpBitWriter w;
            w.Init(b.data(), u32(b.size()));
            CmpHuffWrite(&w, lengths, n);
            w.Write(0, 32);
            w.Write(0, 32);
            w.Flush();
            for (bool lookup : {true, false}) {
                CmpBitReader in;
                in.Init(b.data(), u32(b.size()));
                CmpHuffDecoder table;
                ASSERT_TRUE(CmpHuffRead(&in, &table, c.limit, lookup)) << c.count << " " << c.limit;
                for (u32 s = 0; s < n; ++s) {
                    if (!lengths[s])
                        continue;
                    // The code, most significant bit first, then ones and zeros after it.
                    const u32 peek = (codes[s] << (32 - lengths[s])) | ((rng() & 0x7FFFFFFFu) >> lengths[s]);
                    const u32 e = CmpHuffLookup(&table, peek);
                    EXPECT_EQ(e & 0xFFFF, s < c.limit ? s : CMP_BAD_SYMBOL)
                        << c.count << " " << c.limit << " symbol " << s << " lookup " << lookup;
                    if (s < c.limit) {
                        EXPECT_EQ((e >> 16) & 0xFF, lengths[s]) << c.count << " symbol " << s;
                    }
                }
            }
        }
    }
}

// Every one of the 256 run values, short codes and long, read back as a table of its own:
// `repeat` symbols of one length, the reader left just past the run's code.
TEST(Cmp, EveryRunValueReadsBack) {
    for (u32 v = 0; v < 256; ++v) {
        const u32 len = v & 31, repeat = (v >> 5) + 1;
        Bytes b(64);
        CmpBitWriter w;
        w.Init(b.data(), u32(b.size()));
        w.Write(repeat, 16);
        CmpHuffWriteRun(&w, v);
        w.Write(0xBEEF, 16);
        w.Flush();
        CmpBitReader in;
        in.Init(b.data(), u32(b.size()));
        CmpHuffDecoder table;
        const bool fits = !len || repeat <= (1u << len);  // else more codes than the length allows
        ASSERT_EQ(CmpHuffRead(&in, &table, repeat, false), fits) << v;
        if (!fits)
            continue;
        EXPECT_EQ(in.ReadRefill(16), 0xBEEFu) << v;
        EXPECT_EQ(table.m_codes, len ? repeat : 0u) << v;
        if (len) {
            EXPECT_EQ(table.m_valid[len], repeat) << v;
        }
    }
}
