#include <gtest/gtest.h>

#include "Net/Msg/MsgChannel.h"
#include "Tests/Support/TestSupport.h"

namespace {

u32 Accept(const void*, void*) {
    return 1;
}

// Runs body in a child and expects it to end through the assertion handler with text.
void ExpectFatal(const std::function<void()>& body, const char* text) {
    auto child = TestSupport::RunChild(body);
    EXPECT_EQ(child.exitCode, 1) << text;
    EXPECT_NE(child.output.find(text), std::string::npos) << text << "\n" << child.output;
}

}  // namespace

TEST(MsgChannel, DescriptorSizes) {
    // The game channel's message 10: 16-byte block, three ints, 12-byte block, seven ints,
    // strings of 64 and 20 units.
    const u32 msg10[] = {10,    0x1005, 0x404, 0x404, 0x404, 0xC05, 0x404, 0x404, 0x404,
                         0x404, 0x404,  0x404, 0x404, 0x4017, 0x1417};
    EXPECT_EQ(MsgDescMaxBytes(msg10, std::size(msg10), 512), 240u);
    const u32 empty[] = {7};
    EXPECT_EQ(MsgDescMaxBytes(empty, 1, 512), 4u);
    // A struct array counts its item R + 1 times.
    const u32 structs[] = {1, MSG_FIELD(MSG_FIELD_DWORD, 0, 0), MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, 128),
                           MSG_FIELD(MSG_FIELD_DWORD, 0, 0), MSG_FIELD(MSG_FIELD_UINT, 0, 2)};
    EXPECT_EQ(MsgDescMaxBytes(structs, std::size(structs), 512), 4u + 4 + 4 + 129 * 8);
    const u32 var[] = {1, MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 2, 10), MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)};
    EXPECT_EQ(MsgDescMaxBytes(var, std::size(var), 512), 4u + 4 + 40);
}

TEST(MsgChannel, MalformedDescriptorsAreFatal) {
    struct Case {
        std::vector<u32> desc;
        const char* text;
    };
    const Case cases[] = {
        {{1, MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, 129), MSG_FIELD(MSG_FIELD_DWORD, 0, 0)},
         "structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT)"},
        {{1, MSG_FIELD(MSG_FIELD_WSTRING, 1, 7)}, "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))"},
        {{1, MSG_FIELD(MSG_FIELD_UINT, 0, 5)}, "cmdBytes <= sizeof(dword)"},
        {{1, MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 0, 4)}, "!lastFieldMaxVarBytes"},
        {{1, MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 0, 4), MSG_FIELD(MSG_FIELD_DWORD, 0, 0)}, "!lastFieldMaxVarBytes"},
        {{1, MSG_FIELD(MSG_FIELD_VARBLOCK, 0, 0)}, "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)"},
        {{1, MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, 2)}, "structItemBytes"},
        {{1, 13}, "No valid case for switch variable 'cmds[i]'"},
    };
    for (const Case& c : cases)
        ExpectFatal([&] { MsgDescMaxBytes(c.desc.data(), (u32)c.desc.size(), 512); }, c.text);
    const u32 ok128[] = {1, MSG_FIELD(MSG_FIELD_STRUCT_ARRAY, 0, 128), MSG_FIELD(MSG_FIELD_DWORD, 0, 0)};
    EXPECT_GT(MsgDescMaxBytes(ok128, 3, 512), 0u);
}

// Rows of two modules merge into one table; an id registered twice is fatal; a 513-byte
// field is too big to send on a null-owner channel but fine to receive.
TEST(MsgChannel, RegistrationRules) {
    static const u32 a[] = {3, MSG_FIELD(MSG_FIELD_DWORD, 0, 0)};
    static const u32 b[] = {9, MSG_FIELD(MSG_FIELD_BLOCK, 0, 513)};
    const MsgRecvRow recvA[] = {{a, 2, Accept}};
    const MsgRecvRow recvB[] = {{b, 2, Accept}};
    MsgChannelRegister(0x51, nullptr, nullptr, 0, recvA, 1);
    MsgChannelRegister(0x51, nullptr, nullptr, 0, recvB, 1);
    u32 maxBytes = 0;
    CMsgChannel* channel = MsgChannelAcquire(0x51, nullptr, &maxBytes);
    ASSERT_TRUE(channel);
    EXPECT_EQ(maxBytes, 4u + 513);
    EXPECT_EQ(channel->m_recvMsgs.Count(), 10u);
    EXPECT_TRUE(MsgChannelGetRecvRow(channel, 3));
    EXPECT_FALSE(MsgChannelGetRecvRow(channel, 4));
    EXPECT_FALSE(MsgChannelGetRecvRow(channel, 10));
    // Rows are registered before any connection holds the channel.
    ExpectFatal([&] { MsgChannelRegister(0x51, nullptr, nullptr, 0, recvA, 1); }, "channel->GetRefCount() == 1");
    MsgChannelRelease(channel);
    ExpectFatal([&] { MsgChannelRegister(0x51, nullptr, nullptr, 0, recvA, 1); }, "!dst->count");
    const MsgSendRow sendB[] = {{b, 2}};
    ExpectFatal([&] { MsgChannelRegister(0x52, nullptr, sendB, 1, nullptr, 0); },
                "cmdBytes && (cmdBytes <= maxFieldBytes)");
    ExpectFatal([&] { MsgChannelGetSendRow(channel, 3); }, "messageId < channel->m_sendMsgs.Count()");
    MsgChannelUnregister(0x51, nullptr);
    EXPECT_FALSE(MsgChannelAcquire(0x51, nullptr, &maxBytes));
    EXPECT_EQ(maxBytes, 0u);
}
