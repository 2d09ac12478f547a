// Every server message of the character channel, written byte by byte from its field list and
// sent over loopback: its handler runs on the record the message's fields make when unpacked
// (a 32-bit slot per number, a text's full room, a list's count and room), with nothing dropped
// that the message's own values allow, and the connection stays up.
#include <map>

#include <gtest/gtest.h>

#include "Tests/Kx/Char/CharWire.h"

namespace CharRecvTests {

using namespace CharTest;

namespace {

// The record each handler was given, as far as its message fixes it.
std::map<u32, std::vector<u8>> s_seen;
std::map<u32, size_t> s_want;  // bytes to keep per id
MsgHandler s_next[256];

u32 Seen(const void* msg, void* arg) {
    u32 id;
    memcpy(&id, msg, 4);
    const u8* p = (const u8*)msg;
    s_seen[id].assign(p, p + s_want[id]);
    return s_next[id & 0xFF](msg, arg);
}

class RecvFixture : public WireFixture {
public:
    std::vector<ProtoHandler> m_seen;
    RecvFixture() {
        s_seen.clear();
        s_want.clear();
        // In front of the counting handlers the fixture installed.
        for (const ProtoHandler& h : m_wrapped) {
            s_next[h.id & 0xFF] = h.handler;
            m_seen.push_back({h.id, Seen});
        }
        GcRowsSetHandlers(GC_ROWS_CHAR, m_seen.data(), (u32)m_seen.size());
    }
};

}  // namespace

TEST_F(RecvFixture, EveryServerMessageDecodesAsWritten) {
    const std::vector<Family> families = Families();
    // Every id the character client takes: 0x30 to 0xfc but 0x4e, 0x54 and 0x7e.
    std::map<u32, u32> rows;
    for (const Family& f : families) {
        for (const Rec& r : f.rows)
            ++rows[r.id];
    }
    for (u32 id = 0x30; id <= 0xfc; ++id)
        EXPECT_EQ(rows.count(id), id == 0x4e || id == 0x54 || id == 0x7e ? 0u : 1u) << std::hex << id;
    EXPECT_EQ(rows.size(), 202u);

    Arrive();
    AddChar(AGENT_A, CHAR_CLASS_PLAYER_BASE + 2, 500, 500);
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        for (const Rec& r : f.rows) {
            SCOPED_TRACE(testing::Message() << std::hex << "message 0x" << r.id);
            s_want[r.id] = r.record.size();
            s_seen.erase(r.id);
            ASSERT_NO_FATAL_FAILURE(Deliver(r));
            ASSERT_EQ(s_seen[r.id].size(), r.record.size());
            for (size_t i = 0; i < r.record.size(); ++i) {
                if (r.fixed[i]) {
                    EXPECT_EQ(s_seen[r.id][i], r.record[i]) << "byte " << std::dec << i;
                }
            }
        }
    }
    EXPECT_EQ(GcCheckSession(), 0);
    EXPECT_EQ(s_drops, std::vector<std::string>{});
}

}  // namespace CharRecvTests
