/*
 * Checks the byte format of messages, the send buffer, and how bad input is handled on both the
 * sending and receiving side. Connections are keyed directly with a fixed key, so no handshake is
 * needed, and a sink collects their enciphered output in a string. Running the same cipher over
 * that string from its first byte gives the plain bytes to compare; in the other direction, plain
 * bytes are enciphered and then received. Register has to run before a connection on the test
 * channel is made.
 */
#include <gtest/gtest.h>

#include "Tests/Net/Msg/MsgTestProto.h"
#include "Tests/Support/TestSupport.h"

using namespace MsgTest;

namespace {

const u8 KEY[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// Takes integers so that zero bytes and values above 0x7F can be listed; a string literal would
// end at its first zero.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s += (char)b;
    return s;
}

}  // namespace

// The wire form of every field type, from the packed record and from the slots.
TEST(MsgWire, EveryFieldType) {
    Register();
    struct Field {
        const char* name;
        std::string wire;
    };
    // Listed in wire order, so joining the entries gives the whole message. The id is 0x8001 sent
    // low byte first, and item 0 ends in a zero length because its string is empty.
    const Field fields[] = {
        {"id | 0x8000", Bytes({0x01, 0x80})},
        {"dword", Bytes({0x44, 0x33, 0x22, 0x11})},
        {"float", Bytes({0x00, 0x00, 0x80, 0x3F})},
        {"dword2", Bytes({5, 0, 0, 0, 6, 0, 0, 0})},
        {"dword3", Bytes({7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0})},
        {"uint width 1", Bytes({0xAB})},
        {"uint width 3", Bytes({0xEE, 0xDD, 0xCC})},
        {"uint_alt width 2", Bytes({0x34, 0x12})},
        {"block 5", "ABCDE"},
        {"block_alt 3", "xyz"},
        {"array count", Bytes({3, 0})},
        {"varblock (3 x 2 bytes)", Bytes({1, 1, 2, 2, 3, 3})},
        {"wstring", Bytes({5, 0, 'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0})},
        {"array count", Bytes({2, 0})},
        {"varblock_alt", Bytes({0x7F, 0x80})},
        {"struct count", Bytes({2})},
        {"item 0", Bytes({100, 0, 0, 0, 0, 0})},
        {"item 1", Bytes({101, 0, 0, 0, 2, 0, 'a', 0, 'b', 0})},
    };
    std::string expected;
    for (const Field& f : fields)
        expected += f.wire;

    std::string out;
    CMsgConn* mc = Keyed(false, KEY, &out);
    std::string record = AllRecord(0, 2);
    MsgConnSend(mc, (u32)record.size(), record.data());
    MsgConnFlush(mc);
    // Cipher starts from a fresh state, so it must be given the output from the very first byte
    // sent.
    std::string plain = Cipher(KEY, out);
    // Comparing piece by piece names the first field that differs; a wrong width there also shifts
    // the fields after it.
    size_t at = 0;
    for (const Field& f : fields) {
        EXPECT_EQ(plain.substr(at, f.wire.size()), f.wire) << f.name;
        at += f.wire.size();
    }
    EXPECT_EQ(plain, expected);

    // The same message from slots (pointer-sized: blocks and strings by address).
    const u16 var[] = {0x101, 0x202, 0x303};
    // An array takes two slots, its count and then its address. The struct count of 2 is followed
    // by two slots for each of the two items, with nothing for the unused third one.
    const uintptr_t slots[] = {1, 0x11223344, 0x3F800000, 5, 6, 7, 8, 9, 0xAB, 0x00CCDDEE, 0x1234,
                               (uintptr_t) "ABCDE", (uintptr_t) "xyz", 3, (uintptr_t)var, (uintptr_t)u"hello", 2,
                               (uintptr_t) "\x7F\x80", 2, 100, (uintptr_t)u"", 101, (uintptr_t)u"ab"};
    std::string out2;
    CMsgConn* mc2 = Keyed(false, KEY, &out2);
    MsgConnSendFields(mc2, slots, std::size(slots));
    MsgConnFlush(mc2);
    EXPECT_EQ(Cipher(KEY, out2), expected);

    // The server side decodes it back to the record (unused items stay zero).
    Recorder rec;
    rec.bufferBytes = MaxBytes(ServerOwner());
    std::string back;
    CMsgConn* server = Keyed(true, KEY, &back);
    ASSERT_EQ(MsgConnReceive(server, out.data(), (u32)out.size(), &rec), 1u);
    ASSERT_EQ(rec.calls.size(), 1u);
    // The recorder copies the channel's largest message size, so just the leading part is this
    // record.
    EXPECT_EQ(rec.calls[0].substr(0, record.size()), record);
    MsgConnDestroy(server, 0, 0);
    MsgConnDestroy(mc, 0, 0);
    MsgConnDestroy(mc2, 0, 0);
}

// The send buffer: exactly 1,460 bytes go out in one flush, one more stays buffered; a
// connection still in its handshake sends nothing.
TEST(MsgWire, SendBufferAndQueue) {
    Register();
    static const u32 big[] = {5, MSG_FIELD(MSG_FIELD_BLOCK, 0, 486)};
    static const u32 big2[] = {6, MSG_FIELD(MSG_FIELD_BLOCK, 0, 487)};
    const MsgSendRow send[] = {{big, 2}, {big2, 2}};
    MsgChannelRegister(0x42, nullptr, send, 2, nullptr, 0);
    std::string out;
    CMsgConn* mc = MsgConnCreateRole(nullptr, 0x42, nullptr, false, nullptr);
    MsgConnSetSink(mc, Collect, &out);
    // The id takes 4 bytes in the record but 2 on the wire, so a 490-byte record is sent as 488
    // bytes and a 491-byte one as 489.
    std::string rec5(4 + 486, 'a'), rec6(4 + 487, 'b');
    rec5[0] = 5, rec5[1] = rec5[2] = rec5[3] = 0;
    rec6[0] = 6, rec6[1] = rec6[2] = rec6[3] = 0;
    MsgConnSend(mc, (u32)rec5.size(), rec5.data());
    EXPECT_EQ(MsgConnBufferedBytes(mc), 0u);  // dropped before the key exchange
    MsgConnKeyed(mc, KEY);
    CMsgQueue* queue = MsgQueueCreate(16);
    EXPECT_EQ(MsgQueueGetTimeout(queue), std::numeric_limits<float>::infinity());
    MsgQueueFlush(queue);
    MsgConnSetQueue(mc, queue);
    for (int k = 0; k < 3; ++k)
        MsgConnSend(mc, (u32)rec5.size(), rec5.data());  // 3 x 488 = 1,464
    EXPECT_EQ(out.size(), 1460u);
    EXPECT_EQ(MsgConnBufferedBytes(mc), 4u);
    // Four bytes are waiting, so the queue reports that a flush is already due; with nothing
    // buffered it reports infinity.
    EXPECT_LE(MsgQueueGetTimeout(queue), 0.0f);
    MsgQueueFlush(queue);
    EXPECT_EQ(out.size(), 1464u);
    EXPECT_EQ(MsgQueueGetTimeout(queue), std::numeric_limits<float>::infinity());
    out.clear();
    MsgConnSend(mc, (u32)rec5.size(), rec5.data());
    MsgConnSend(mc, (u32)rec5.size(), rec5.data());
    MsgConnSend(mc, (u32)rec6.size(), rec6.data());  // 488 + 488 + 489 = 1,465
    EXPECT_EQ(out.size(), 1460u);
    EXPECT_EQ(MsgConnBufferedBytes(mc), 5u);
    MsgQueueDestroy(queue);
    MsgConnDestroy(mc, 0, 0);
}

// Each record is sent in a child process, because the error ends the process with exit code 1 and
// its text can then be searched in the output.
TEST(MsgWire, MalformedOutgoingRecordsAreFatal) {
    Register();
    std::string record = AllRecord(0, 2);
    struct Case {
        std::string record;
        const char* text;
    };
    std::string longString = record;
    // The wstring field (8 units) filled without a terminator.
    size_t wideAt = 4 + 4 + 4 + 8 + 12 + 4 + 4 + 4 + 5 + 3 + 4 + 16;
    // The fields before the string add up to offset 72. Setting the low byte of all eight units
    // leaves no zero unit to end the string.
    for (size_t k = 0; k < 16; k += 2)
        longString[wideAt + k] = 'z';
    std::string bigCount = record;
    // Offset 52 is the low byte of the first array count, raised from 3 to 9 where the field holds
    // at most 8.
    bigCount[4 + 4 + 4 + 8 + 12 + 4 + 4 + 4 + 5 + 3] = 9;
    const Case cases[] = {
        {record.substr(0, record.size() - 1), "MsgDefErr: 1"},
        {record + "x", "MsgDefErr: 1"},
        {longString, "strLen < MSG_FIELD_COUNT_GET(*cmd)"},
        {bigCount, "varBytes <= maxVarBytes"},
    };
    for (const Case& c : cases) {
        auto child = TestSupport::RunChild([&] {
            std::string out;
            CMsgConn* mc = Keyed(false, KEY, &out);
            MsgConnSend(mc, (u32)c.record.size(), c.record.data());
        });
        EXPECT_EQ(child.exitCode, 1) << c.text;
        EXPECT_NE(child.output.find(c.text), std::string::npos) << c.text;
    }
}

// Receive errors, each stopping the connection for good.
TEST(MsgWire, ReceiveErrors) {
    Register();
    struct Case {
        const char* name;
        std::string plain;
        u32 error;
    };
    // The first 44 bytes of message 1, ending just before its first array count, so that a case
    // can append the count it wants to test.
    std::string all = Bytes({1, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0x80, 0x3F, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0,
                             0, 0, 9, 0, 0, 0, 0xAB, 0xEE, 0xDD, 0xCC, 0x34, 0x12}) +
                      "ABCDExyz";
    // A string field of four units must keep one for the terminator, so length 4 is refused. In
    // the struct case the six zero bytes are an empty array, an empty string and another empty
    // array, and 4 then exceeds the three items allowed.
    const Case cases[] = {
        {"handler refuses", Bytes({4, 0, 1, 2, 3, 4}), MSG_RECV_ERROR_REFUSED},
        {"array count above its maximum", all + Bytes({9, 0}), MSG_RECV_ERROR_COUNT},
        {"string length at its maximum", Bytes({3, 0, 4, 0}), MSG_RECV_ERROR_COUNT},
        {"struct count above its maximum",
         all + Bytes({0, 0, 0, 0, 0, 0, 4}), MSG_RECV_ERROR_COUNT},
        {"unknown id", Bytes({99, 0}), MSG_RECV_ERROR_UNKNOWN_ID},
        {"id with the send bit", Bytes({1, 0x80}), MSG_RECV_ERROR_UNKNOWN_ID},
    };
    for (const Case& c : cases) {
        Recorder rec;
        rec.bufferBytes = MaxBytes(nullptr);
        std::string out;
        // Each case needs its own connection, since an error stops the one it happens on.
        CMsgConn* mc = Keyed(false, KEY, &out);
        std::string wire = Cipher(KEY, c.plain);
        EXPECT_EQ(MsgConnReceive(mc, wire.data(), (u32)wire.size(), &rec), 0u) << c.name;
        EXPECT_EQ(MsgConnGetLastError(mc), c.error) << c.name;
        // Checks that the connection stays stopped when more bytes arrive.
        EXPECT_EQ(MsgConnReceive(mc, "\0\0", 2, &rec), 0u) << c.name;
        MsgConnDestroy(mc, 0, 0);
    }
    // A count at its maximum and a string one unit short of it are accepted.
    Recorder rec;
    rec.bufferBytes = MaxBytes(nullptr);
    std::string out;
    CMsgConn* mc = Keyed(false, KEY, &out);
    std::string ok = Bytes({3, 0, 3, 0, 'a', 0, 'b', 0, 'c', 0});
    std::string wire = Cipher(KEY, ok);
    EXPECT_EQ(MsgConnReceive(mc, wire.data(), (u32)wire.size(), &rec), 1u);
    ASSERT_EQ(rec.calls.size(), 1u);
    // Four bytes of id, three units and the terminator make the 12 bytes compared.
    EXPECT_EQ(rec.calls[0].substr(0, 12), Bytes({3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0}));
    MsgConnDestroy(mc, 0, 0);
}

// A decoded string field holds nothing past its terminator: a short string after a longer one
// leaves none of the longer one's units in the record its handler reads (they were old bytes of
// earlier messages, which a handler copying the whole field would pass on).
TEST(MsgWire, AStringFieldHoldsNothingPastItsTerminator) {
    Register();
    std::string out;
    // The string message is in the server's send table and not in the client's, so the server end
    // sends it.
    CMsgConn* server = Keyed(true, KEY, &out);
    // The longer string goes first, so units left over from it would show in the second record.
    for (const char16_t* text : {u"abc", u"d"}) {
        const uintptr_t slots[] = {3, (uintptr_t)text};
        MsgConnSendFields(server, slots, std::size(slots));
    }
    MsgConnFlush(server);
    Recorder rec;
    rec.bufferBytes = MaxBytes(nullptr);
    std::string back;
    CMsgConn* client = Keyed(false, KEY, &back);
    // Both messages were flushed together, so one receive has to call the handler twice.
    ASSERT_EQ(MsgConnReceive(client, out.data(), (u32)out.size(), &rec), 1u);
    ASSERT_EQ(rec.calls.size(), 2u);
    // The message's id word, then the field of four units.
    EXPECT_EQ(rec.calls[0].substr(4, 8), std::string("a\0b\0c\0\0\0", 8));
    EXPECT_EQ(rec.calls[1].substr(4, 8), std::string("d\0\0\0\0\0\0\0", 8));
    MsgConnDestroy(client, 0, 0);
    MsgConnDestroy(server, 0, 0);
}
