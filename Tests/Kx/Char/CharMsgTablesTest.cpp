// The character family on the game channel: its size, ids that no other family of the channel
// uses, and descriptors the transport takes.
#include <set>

#include <gtest/gtest.h>

#include "Engine/Agent/Agent.h"
#include "Kx/Char/CharMsgTables.h"
#include "Kx/Net/Cli/GcRows.h"

namespace CharMsgTablesTests {

namespace {

void Collect(const MsgSendRow* rows, u32 count, std::multiset<u32>* ids) {
    for (u32 i = 0; i < count; ++i)
        ids->insert(rows[i].desc[0]);
}

}  // namespace

TEST(CharMsgTables, FamilySizeAndDisjointIds) {
    const ProtoTable requests = CharMsgRequests();
    const ProtoTable replies = CharMsgReplies();
    EXPECT_EQ(requests.count, 86u);
    EXPECT_EQ(replies.count, 202u);
    std::multiset<u32> sent, taken;
    const ProtoTable game[2] = {ProtoGameRequests(), ProtoGameReplies()};
    Collect(game[0].rows, game[0].count, &sent);
    Collect(game[1].rows, game[1].count, &taken);
    const AgentMsgTables agents = AgentMsgGetTables();
    Collect(agents.sendRows, agents.sendCount, &sent);
    for (u32 i = 0; i < agents.recvCount; ++i)
        taken.insert(agents.recvRows[i].desc[0]);
    const GcRowFamilyTables* families = GcRowsList();
    for (u32 f = 0; f < GC_ROW_FAMILIES; ++f) {
        const ProtoTable r = families[f].requests();
        const ProtoTable s = families[f].replies();
        Collect(r.rows, r.count, &sent);
        Collect(s.rows, s.count, &taken);
    }
    for (u32 id : sent)
        EXPECT_EQ(sent.count(id), 1u) << "request " << id;
    for (u32 id : taken)
        EXPECT_EQ(taken.count(id), 1u) << "server message " << id;
    // Ids the family leaves out.
    for (u32 id : {0x2cu, 0x62u, 0xbeu})
        EXPECT_EQ(ProtoFind(requests, id), nullptr) << id;
    for (u32 id : {0x4eu, 0x54u, 0x7eu})
        EXPECT_EQ(ProtoFind(replies, id), nullptr) << id;
}

// Field words written from the message layouts: u32 = kind 4 width 4, u16 = kind 4 width 2, an
// agent the plain dword (0), a vector of two words kind 2, a text kind 7 with its units, a list
// a count (kind 11) and its block (kind 6).
TEST(CharMsgTables, DescriptorsByHand) {
    struct Row {
        bool request;
        std::vector<u32> desc;
    };
    const Row rows[] = {
        {true, {0x0f, 0, 0x100b | 0x20, 6, 0x100b | 0x20, 6}},
        {true, {0x2a, 0x404, 0x100b | 0x20, 6}},
        {true, {0x44, 0x1000b, 6}},
        {true, {0x4c, 0x104, 0x404, 0x100b | 0x20, 6, 0x100b, 6, 0x404, 0x100b | 0x20, 6, 0x100b, 6}},
        {true, {0x3f, 0x404, 0x404}},
        {false, {0x48, 0x404, 2, 0x204, 0x204, 0x404, 0x817, 0x817, 0x817, 0x204}},
        {false, {0x77, 0x104, 0x200c, 0x204, 0x104, 0x404, 0x404, 0x104}},
        {false, {0x88, 0x104, 3, 2}},
        {false, {0x89, 0x400b | 0x20, 6}},
        {false, {0xb4, 0x1000b, 6}},
    };
    for (const Row& r : rows) {
        const ProtoTable t = r.request ? CharMsgRequests() : CharMsgReplies();
        const MsgSendRow* row = ProtoFind(t, r.desc[0]);
        ASSERT_NE(row, nullptr) << r.desc[0];
        EXPECT_EQ(std::vector<u32>(row->desc, row->desc + row->count), r.desc) << std::hex << r.desc[0];
        EXPECT_GT(MsgDescMaxBytes(row->desc, row->count, MSG_MAX_BUFFER_SIZE), 0u);
    }
}

}  // namespace CharMsgTablesTests
