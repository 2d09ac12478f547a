/*
 * Checks both directions of a record protocol: the bytes the client writes, and the way a received
 * stream is cut back into records. Record builds input, FeedSplit passes it to the parser in
 * pieces, and Sink logs the callbacks into a Seen, so that differently split streams can be
 * compared as lists of strings. Other tests call the parser directly to look at buffer use and
 * failure, or hand single records to the reader functions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Net/FileCli/FcProto.h"

namespace {

std::vector<u8> Bytes(const TArray<u8>& a) {
    return std::vector<u8>(a.begin(), a.end());
}

// The header is the sequence byte, the type byte and a little-endian 16-bit length that counts the
// header itself. The length must therefore be at least 4, or the header writes run past the
// vector.
std::vector<u8> Record(u8 seq, u8 type, u32 length, u8 fill = 0xAB) {
    std::vector<u8> r(length, fill);
    r[0] = seq;
    r[1] = type;
    StoreLe16(&r[2], (u16)length);
    return r;
}

// The pointers are kept to compare addresses, not to be read later. The default refuseType of 0xFF
// matches no record type used in these tests, so nothing is refused unless a test sets it.
struct Seen {
    std::vector<std::string> events;
    std::vector<const u8*> where;
    u8 refuseType = 0xFF;
};

class Sink : public IFcRecordSink {
public:
    Seen* seen;
    explicit Sink(Seen* s) : seen(s) {}
    void OnRound(u8 seq) override { seen->events.push_back("round " + std::to_string(seq)); }
    // The last byte stands in for the content. A 4-byte record has no body, so its last byte is
    // the high byte of the length: type 9 with length 4 logs "rec 9 4 0" whatever the fill. The
    // event is logged before a refusal is returned, so a refused record still counts.
    bool OnRecord(u8 type, const u8* rec, u32 length) override {
        seen->events.push_back("rec " + std::to_string(type) + " " + std::to_string(length) + " " +
                               std::to_string(rec[length - 1]));
        seen->where.push_back(rec);
        return type != seen->refuseType;
    }
};

// Feeds the stream as a socket would: the pieces arrive one after the other and what the
// parser leaves is offered again in front of the next piece.
Seen FeedSplit(const std::vector<u8>& stream, std::vector<size_t> cuts, bool* failed, u32 typeLimit = 16) {
    Seen seen;
    Sink sink(&seen);
    CFcRecvParser parser(typeLimit);
    std::vector<u8> held;
    // The stream's end serves as the final cut, so the remainder is always offered unless the
    // parser fails first. Cuts must be ascending and within the stream, as each piece runs from
    // the previous cut.
    cuts.push_back(stream.size());
    size_t from = 0;
    for (size_t cut : cuts) {
        held.insert(held.end(), stream.begin() + from, stream.begin() + cut);
        from = cut;
        u32 used = parser.Feed(held.data(), (u32)held.size(), &sink);
        // Only the consumed bytes go; an incomplete rest stays in front of the next piece.
        held.erase(held.begin(), held.begin() + used);
        if (parser.Failed())
            break;
    }
    *failed = parser.Failed();
    return seen;
}

TEST(FcProto, OpeningBlockIsByteExact) {
    u8 block[FC_OPEN_BLOCK_BYTES];
    FcProtoOpenBlock(block);
    // From byte 5 the block has the shape of a record: sequence 0xF1, type 0 and length 0x0010,
    // and 5 + 16 gives the 21 bytes.
    const u8 expect[21] = {1, 0, 0, 0, 0, 0xF1, 0, 0x10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(block, expect, 21));
}

TEST(FcProto, TwentyFilesGoOutAs132And36BytesWithAckInFront) {
    FcRequestEntry entries[20];
    for (u32 i = 0; i < 20; ++i)
        entries[i] = {0x100 + i, i % 3 ? 0 : 0x80 + i};
    TArray<u8> out;
    // An entry takes 8 bytes after the 4-byte header, so 16 entries make 4 + 128 = 132 and 4
    // entries make 36. With an ack value of 0 no ack record is written; the 0x1234 below adds 8
    // bytes ahead of the second request.
    FcProtoPutRequest(&out, 0xF2, 0, entries, 16);
    ASSERT_EQ(132u, out.Count());
    FcProtoPutRequest(&out, 0xF2, 0x1234, entries + 16, 4);
    ASSERT_EQ(132u + 8 + 36, out.Count());
    const u8* p = out.Ptr();
    EXPECT_EQ(0xF2, p[0]);
    EXPECT_EQ(3, p[1]);
    EXPECT_EQ(132, LoadLe16(p + 2));
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(entries[i].fileId, LoadLe32(p + 4 + 8 * i));
        EXPECT_EQ(entries[i].deltaBaseFileId, LoadLe32(p + 8 + 8 * i));
    }
    const u8 ack[8] = {0xF2, 7, 8, 0, 0x34, 0x12, 0, 0};
    EXPECT_EQ(0, memcmp(p + 132, ack, 8));
    p += 140;
    EXPECT_EQ(3, p[1]);
    EXPECT_EQ(36, LoadLe16(p + 2));
    // The fourth entry of the second request is entry 19, and 0x100 + 19 is 0x113.
    EXPECT_EQ(0x113u, LoadLe32(p + 4 + 24));
}

TEST(FcProto, SmallClientRecordsAreByteExact) {
    TArray<u8> out;
    FcProtoPutCancel(&out, 0xF1);
    FcProtoPutKeepAlive(&out, 0xF3);
    FcProtoPutWindow(&out, 0x00, 32768);
    FcProtoPutAck(&out, 0xFF, 1460);
    // The lengths 4, 4, 12 and 8 add up to 28 bytes. In little-endian order 32768 appears as 0,
    // 0x80, 0, 0 and 1460 as 0xB4, 5, 0, 0.
    const std::vector<u8> expect = {0xF1, 15, 4, 0, 0xF3, 8, 4, 0, 0x00, 16, 12, 0, 4, 0, 0, 0,
                                    0,    0x80, 0, 0, 0xFF, 7, 8, 0, 0xB4, 5,  0, 0};
    EXPECT_EQ(expect, Bytes(out));
}

TEST(FcProto, EveryStreamParsesAlikeWhenSplitAtAnyByte) {
    std::vector<u8> stream;
    for (auto r : {Record(0xF1, 2, 32, 1), Record(0xF1, 9, 4, 9), Record(0xF2, 5, 20, 2), Record(0xF2, 6, 1460, 3),
                   Record(0xF2, 6, 1461, 4), Record(0xF3, 6, 2100, 5), Record(0xF3, 15, 8, 6)})
        stream.insert(stream.end(), r.begin(), r.end());
    bool failed;
    Seen whole = FeedSplit(stream, {}, &failed);
    ASSERT_FALSE(failed);
    // A round is reported when the sequence number changes, ahead of the first record that carries
    // it. The stream starts at 0xF1 without such an event; 242 and 243 are 0xF2 and 0xF3.
    const std::vector<std::string> expect = {"rec 2 32 1",   "rec 9 4 0",    "round 242",    "rec 5 20 2",
                                             "rec 6 1460 3", "rec 6 1461 4", "round 243",    "rec 6 2100 5",
                                             "rec 15 8 6"};
    EXPECT_EQ(expect, whole.events);
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        Seen split = FeedSplit(stream, {cut}, &failed);
        ASSERT_FALSE(failed) << cut;
        ASSERT_EQ(expect, split.events) << cut;
    }
    // Byte by byte, too.
    std::vector<size_t> cuts;
    for (size_t cut = 1; cut < stream.size(); ++cut)
        cuts.push_back(cut);
    EXPECT_EQ(expect, FeedSplit(stream, cuts, &failed).events);
}

TEST(FcProto, TheLongestRecordReassemblesFromAnyPieces) {
    std::vector<u8> stream = Record(0xF1, 6, FC_RECORD_MAX, 7);
    // The short record behind the long one shows that reassembly stops at exactly the right byte;
    // one byte too many or too few would spoil this header.
    std::vector<u8> tail = Record(0xF1, 9, 4);
    stream.insert(stream.end(), tail.begin(), tail.end());
    const std::vector<std::string> expect = {"rec 6 32772 7", "rec 9 4 0"};
    bool failed;
    // The cuts fall inside and just after the header, around 1460, and around the record's end at
    // 32772. The cut at 32775 leaves one byte of the tail for the second piece.
    for (std::vector<size_t> cuts : std::vector<std::vector<size_t>>{
             {1}, {3}, {4}, {5}, {1460}, {1461}, {32771}, {32772}, {32773}, {32775}, {2, 3, 4, 100, 32000, 32774}}) {
        EXPECT_EQ(expect, FeedSplit(stream, cuts, &failed).events) << cuts[0];
        EXPECT_FALSE(failed);
    }
}

TEST(FcProto, RecordsUpTo1460BytesAreParsedInPlace) {
    for (u32 length : {1460u, 1461u}) {
        std::vector<u8> stream = Record(0xF1, 6, length);
        Seen seen;
        Sink sink(&seen);
        CFcRecvParser parser(16);
        // Both lengths are consumed in full, but the 1461-byte record reaches the sink at an
        // address other than the input's, so a sink can't rely on pointers into the fed buffer.
        EXPECT_EQ(length, parser.Feed(stream.data(), length, &sink));
        ASSERT_EQ(1u, seen.where.size());
        EXPECT_EQ(length == 1460, seen.where[0] == stream.data()) << length;
    }
}

TEST(FcProto, BadFramingFailsTheStream) {
    struct Case {
        const char* name;
        std::vector<u8> stream;
        bool fails;
        u32 events;
    };
    auto cat = [](std::vector<u8> a, const std::vector<u8>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<u8> len3 = Record(0xF1, 6, 8);
    StoreLe16(&len3[2], 3);
    // Only 8 bytes are present although the header claims 32773, so the failure must come from the
    // header alone, without waiting for a body.
    std::vector<u8> len32773 = Record(0xF1, 6, 8);
    StoreLe16(&len32773[2], 32773);
    // A sequence number may repeat or rise by one. Starting with 0xF2 is such a step, so "sequence
    // goes back" logs a round and a record before it fails, and "sequence wraps" logs three of
    // each. The type limit of 16 is exclusive, and a record at the limit never reaches the sink.
    const Case cases[] = {
        {"length 3", len3, true, 0},
        {"length 32773", len32773, true, 0},
        {"sequence skips one", cat(Record(0xF1, 9, 4), Record(0xF3, 9, 4)), true, 1},
        {"sequence goes back", cat(Record(0xF2, 9, 4), Record(0xF1, 9, 4)), true, 2},
        {"sequence repeats", cat(Record(0xF1, 9, 4), Record(0xF1, 9, 4)), false, 2},
        {"sequence wraps", cat(Record(0xF2, 9, 4), cat(Record(0xF3, 9, 4), Record(0xF4, 9, 4))), false, 6},
        {"type 16", Record(0xF1, 16, 12), true, 0},
        {"long type 16", Record(0xF1, 16, 2000), true, 0},
        {"refused", cat(Record(0xF1, 3, 8), Record(0xF1, 9, 4)), true, 1},
    };
    for (const Case& c : cases) {
        Seen seen;
        seen.refuseType = 3;
        Sink sink(&seen);
        CFcRecvParser parser(16);
        parser.Feed(c.stream.data(), (u32)c.stream.size(), &sink);
        EXPECT_EQ(c.fails, parser.Failed()) << c.name;
        EXPECT_EQ(c.events, seen.events.size()) << c.name;
        if (c.fails) {  // nothing more is read
            EXPECT_EQ(0u, parser.Feed(c.stream.data(), (u32)c.stream.size(), &sink)) << c.name;
        }
    }
}

TEST(FcProto, ServerRecordReadersRefuseWhatTheClientMustNotTake) {
    auto rec = [](u8 type, std::vector<u32> words) {
        std::vector<u8> r(4 + 4 * words.size());
        r[1] = type;
        StoreLe16(&r[2], (u16)r.size());
        for (size_t i = 0; i < words.size(); ++i)
            StoreLe32(&r[4 + 4 * i], words[i]);
        return r;
    };
    struct StartCase {
        std::vector<u32> words;  // fileId, outputBytes, compressedBytes, crc
        bool ok;
    };
    // Both sizes must lie between 1 and FC_FILE_SIZE_MAX, the maximum included. A full record is 4
    // + 4 * 4 = 20 bytes.
    const StartCase starts[] = {
        {{7, 100, 60, 1}, true},
        {{7, 100, 0, 1}, false},
        {{7, 0, 60, 1}, false},
        {{7, FC_FILE_SIZE_MAX, FC_FILE_SIZE_MAX, 1}, true},
        {{7, FC_FILE_SIZE_MAX + 1, 60, 1}, false},
        {{7, 100, FC_FILE_SIZE_MAX + 1, 1}, false},
        {{7, 100, 60}, false},  // 16 bytes: too short
    };
    for (const StartCase& c : starts) {
        std::vector<u8> r = rec(FC_REC_FILE_START, c.words);
        FcFileStart start;
        EXPECT_EQ(c.ok, FcProtoReadFileStart(r.data(), (u32)r.size(), &start)) << c.words[1] << " " << c.words[2];
    }
    // The hello's program number is the alternative at 28 when it is not 0.
    FcHello hello;
    std::vector<u8> h = rec(FC_REC_HELLO, {9, 0x1001, 0x2001, 0, 0, 0, 0});
    ASSERT_TRUE(FcProtoReadHello(h.data(), (u32)h.size(), &hello));
    EXPECT_EQ(0x2001u, hello.programFileId);
    EXPECT_EQ(0x1001u, hello.dependencyTableFileId);
    EXPECT_EQ(9u, hello.word);
    h = rec(FC_REC_HELLO, {9, 0x1001, 0x2001, 0, 0, 0, 0x2002});
    ASSERT_TRUE(FcProtoReadHello(h.data(), (u32)h.size(), &hello));
    EXPECT_EQ(0x2002u, hello.programFileId);
    // Seven words make 32 bytes, so this cuts into the word at 28. The header still says 32; the
    // refusal has to come from the size passed in.
    h.resize(31);
    EXPECT_FALSE(FcProtoReadHello(h.data(), (u32)h.size(), &hello));
    u32 last;
    // A bare 4-byte header has no word to return, so the reader must refuse it.
    std::vector<u8> c = rec(FC_REC_CANCEL, {});
    EXPECT_FALSE(FcProtoReadCancelAnswer(c.data(), (u32)c.size(), &last));
}

TEST(FcProto, ServerSideAcceptsWindowRecords) {
    // The same record fails under the limit of 16 used above; a limit of 17 lets type 16 through.
    // The cut at 5 splits it one byte into its body.
    std::vector<u8> stream = Record(0xF1, 16, 12);
    bool failed;
    Seen seen = FeedSplit(stream, {5}, &failed, 17);
    EXPECT_FALSE(failed);
    EXPECT_EQ(1u, seen.events.size());
}

}  // namespace
