/*
 * Posts to a bare queue and reads it back through a cursor, checking order, sizes, block layout
 * and refusals. A read is a fixed sequence: begin, next until null, end; what is put back or left
 * unread at the end stays for the following read. The stream and size tests also need the fixture,
 * because a refusal shows in its captured log. The last test runs several posting threads against
 * one reading thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Event/EvtQueue.h"
#include "Tests/Engine/Event/EvtTestSupport.h"

namespace {

// Holds a copy of the payload, so it can be examined after the read has ended.
struct Read {
    u32 id;
    u32 bytes;
    bool source;
    std::string payload;
};

std::vector<Read> ReadAll(CEvtQueue* q) {
    std::vector<Read> out;
    EvtQueueCursor cursor;
    q->BeginRead(&cursor);
    u32 id, bytes;
    bool source;
    while (const void* p = q->Next(&cursor, &id, &bytes, &source))
        out.push_back({id, bytes, source, std::string((const char*)p, bytes)});
    q->EndRead(&cursor);
    return out;
}

}  // namespace

TEST(EvtQueue, PostsReadBackInOrderWithMarksAndSecondPayload) {
    CEvtQueue q;
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_TRUE(q.Post(EVENT_CHAR, 3, "abc", 2, "de", true));
    EXPECT_TRUE(q.Post(EVENT_FOCUS_LOST, 0, nullptr, 0, nullptr, false));
    // From here on a post without a source argument is marked as a source event.
    q.SetDefaultSource(true);
    EXPECT_TRUE(q.Post(EVENT_USER_0, 0, nullptr));
    EXPECT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.PendingBytes(), 12u + 4 + 4);  // 4 + 5 rounded to 12, then two bare headers
    std::vector<Read> r = ReadAll(&q);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].id, (u32)EVENT_CHAR);
    EXPECT_EQ(r[0].payload, "abcde");
    EXPECT_TRUE(r[0].source);
    EXPECT_EQ(r[1].id, (u32)EVENT_FOCUS_LOST);
    EXPECT_FALSE(r[1].source);
    EXPECT_TRUE(r[2].source);
    EXPECT_TRUE(q.IsEmpty());
}

// The limit applies to the whole event. The second post splits its payload into 60000 + 6000
// bytes, and the sum is what counts. For the message, the pieces plus the head come to exactly one
// byte over the limit.
TEST(EvtQueue, QuitClosesTheQueueAndOversizedPostsAreRefused) {
    EvtTest::Fixture fixture;
    CEvtQueue q;
    std::string big(EVT_MAX_PAYLOAD + 1, 'x');
    EXPECT_FALSE(q.Post(EVENT_CHAR, (u32)big.size(), big.data()));
    EXPECT_FALSE(q.Post(EVENT_CHAR, 60000, big.data(), 6000, big.data()));
    const u32 size = EVT_MAX_PAYLOAD - sizeof(EvtAppMessage) + 1;
    const void* piece = big.data();
    EXPECT_FALSE(q.PostMessage(7, 1, 1, &size, &piece));
    EXPECT_TRUE(EvtTest::Logged(u"too large"));
    EXPECT_TRUE(q.IsEmpty());

    // Once the quit is accepted, both ways of posting answer false, even for tiny events.
    EXPECT_TRUE(q.Post(EVENT_QUIT, 0, nullptr));
    EXPECT_FALSE(q.Post(EVENT_CHAR, 1, "a"));
    EXPECT_FALSE(q.PostMessage(7, 1, 0, nullptr, nullptr));
    std::vector<Read> r = ReadAll(&q);
    ASSERT_EQ(r.size(), 1u);  // the quit itself is delivered
    EXPECT_EQ(r[0].id, (u32)EVENT_QUIT);
}

// A large event gets a block of its size rounded up to 1 KB; an event that fills a standard
// block exactly fits it.
TEST(EvtQueue, BlockSizes) {
    // The 4-byte event header counts towards the block: 8188 + 4 = 8192 just fits a standard
    // block, while 8189 + 4 is over and goes up to 9 * 1024 = 9216. A 12-byte payload still gets
    // the full 8192.
    struct Case {
        u32 payload;
        u32 blockBytes;
    };
    for (const Case& c : {Case{9000, 9216}, Case{8188, 8192}, Case{8189, 9216}, Case{12, 8192}}) {
        CEvtQueue q;
        std::string data(c.payload, 'p');
        ASSERT_TRUE(q.Post(EVENT_CHAR, c.payload, data.data()));
        EvtQueueCursor cursor;
        q.BeginRead(&cursor);
        EvtQueueBlock* block = cursor.blocks.Head();
        ASSERT_TRUE(block);
        EXPECT_EQ(block->dataSize, c.blockBytes) << c.payload;
        // A large event sits in the first block, with no empty standard block before it and no
        // second one after it.
        EXPECT_EQ(cursor.blocks.Next(block), nullptr) << c.payload;
        q.EndRead(&cursor);
    }
}

// Of the events 0, 1 and 2, the read consumes 0, takes 1 and gives it back, and leaves 2
// untouched. Ending the read returns 1 and 2 to the front, ahead of the 99 that was posted in the
// meantime.
TEST(EvtQueue, PutBackEventsComeFirstBeforeEventsPostedDuringTheRead) {
    CEvtQueue q;
    for (u32 i = 0; i < 3; ++i)
        q.Post(EVENT_UPDATE, 4, &i);
    EvtQueueCursor cursor;
    q.BeginRead(&cursor);
    u32 id, bytes;
    bool source;
    const void* p = q.Next(&cursor, &id, &bytes, &source);
    ASSERT_TRUE(p);
    p = q.Next(&cursor, &id, &bytes, &source);
    ASSERT_TRUE(p);
    EXPECT_EQ(*(const u32*)p, 1u);
    // Takes the id, size and source mark just as the last Next gave them.
    q.PutBack(&cursor, id, bytes, source);
    const u32 late = 99;
    q.Post(EVENT_UPDATE, 4, &late);
    q.EndRead(&cursor);
    std::vector<u32> order;
    for (const Read& r : ReadAll(&q))
        order.push_back(*(const u32*)r.payload.data());
    EXPECT_EQ(order, (std::vector<u32>{1, 2, 99}));
}

// The filler takes 8000 + 4 bytes of an 8192-byte block, which leaves 188. The message needs 16 +
// 20300 and must not be split, since readers get one pointer to the head and both pieces in a row.
TEST(EvtQueue, MessagesLieWholeInOneBlock) {
    CEvtQueue q;
    std::string filler(8000, 'f');
    q.Post(EVENT_CHAR, (u32)filler.size(), filler.data());
    const std::string a(300, 'a'), b(20000, 'b');
    const u32 sizes[2] = {(u32)a.size(), (u32)b.size()};
    const void* pieces[2] = {a.data(), b.data()};
    ASSERT_TRUE(q.PostMessage(0x1122334455667788ull, 9, 2, sizes, pieces));
    std::vector<Read> r = ReadAll(&q);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].id, (u32)EVENT_APP_MESSAGE);
    ASSERT_EQ(r[1].bytes, 16u + 20300);
    EvtAppMessage head;
    std::memcpy(&head, r[1].payload.data(), sizeof(head));
    EXPECT_EQ(EvtJoin(head.tokenLo, head.tokenHi), 0x1122334455667788ull);
    EXPECT_EQ(head.kind, 9u);
    EXPECT_EQ(head.bytes, 20300u);
    EXPECT_EQ(r[1].payload.substr(16), a + b);
}

TEST(EvtQueue, PostStreamStopsAtTheFirstIncompleteOrInvalidEvent) {
    // Needed for the log check at the end.
    EvtTest::Fixture fixture;
    using EvtTest::Words;
    EvtTest::StreamBuilder s;
    s.Event(EVENT_UPDATE, Words({16}), false).Event(EVENT_KEY_DOWN, Words({65, 0, 0}));
    // The queue takes bare events, so the stream's header is cut off.
    const std::string body = s.bytes.substr(EVT_STREAM_HEADER_BYTES);
    struct Case {
        std::string tail;
        u32 expectEvents;
    };
    const Case cases[] = {
        {"", 2},
        {std::string("\x19\x01", 2), 2},         // a key-down cut short
        {std::string("\x2a", 1) + "xxxx", 2},    // id 42
        {std::string("\x19") + Words({117, 0, 0}), 2},  // key out of range
    };
    for (const Case& c : cases) {
        CEvtQueue q;
        std::string bytes = body + c.tail;
        // Goes in as the bytes offered and comes back as the bytes taken. It stops at the end of
        // the last good event, and the call still answers true.
        u32 count = (u32)bytes.size();
        EXPECT_TRUE(q.PostStream(bytes.data(), &count));
        EXPECT_EQ(count, body.size());
        std::vector<Read> r = ReadAll(&q);
        ASSERT_EQ(r.size(), c.expectEvents);
        EXPECT_FALSE(r[0].source);
        EXPECT_TRUE(r[1].source);
    }
    EXPECT_TRUE(EvtTest::Logged(u"Event log file invalid"));
}

// Four producers post while the reader drains: every event arrives once, in its producer's
// order, with its payload intact.
TEST(EvtQueue, ProducersAndReaderConcurrently) {
    // The tag holds the producer in its top 8 bits and the index in the lower 24, so the count per
    // producer has to stay below 16,777,216.
    constexpr u32 PRODUCERS = 4;
    constexpr u32 EACH = 250000;
    CEvtQueue q;
    std::atomic<u32> done{0};
    std::vector<std::thread> threads;
    for (u32 p = 0; p < PRODUCERS; ++p) {
        threads.emplace_back([&q, &done, p] {
            u8 data[1024];
            for (u32 i = 0; i < EACH; ++i) {
                const u32 tag = p << 24 | i;
                // Index 7 and every 4096th one after it go as a 1024-byte message, so both ways of
                // posting compete for the same blocks.
                if (i % 4096 == 7) {
                    std::memset(data, (int)(i & 0xFF), sizeof(data));
                    std::memcpy(data, &tag, 4);
                    const u32 size = sizeof(data);
                    const void* piece = data;
                    EXPECT_TRUE(q.PostMessage(tag, p, 1, &size, &piece));
                } else {
                    // Sizes run from 4 to 24 bytes. Four is the minimum, as the tag has to fit.
                    const u32 bytes = 4 + i % 21;
                    std::memcpy(data, &tag, 4);
                    std::memset(data + 4, (int)(i & 0xFF), bytes - 4);
                    EXPECT_TRUE(q.Post(EVENT_CHAR, bytes, data));
                }
            }
            // Counted after the thread's last post, so a reader that sees the full count knows
            // that nothing more will be posted.
            ++done;
        });
    }
    // The index expected next from each producer. A lost, repeated or reordered event makes it
    // differ.
    u32 next[PRODUCERS] = {};
    u32 received = 0;
    bool corrupt = false;
    auto drain = [&] {
        EvtQueueCursor cursor;
        q.BeginRead(&cursor);
        u32 id, bytes;
        bool source;
        while (const u8* p = (const u8*)q.Next(&cursor, &id, &bytes, &source)) {
            u32 tag;
            const u8* body = id == EVENT_APP_MESSAGE ? p + sizeof(EvtAppMessage) : p;
            std::memcpy(&tag, body, 4);
            const u32 producer = tag >> 24, index = tag & 0xFFFFFF;
            const u32 len = id == EVENT_APP_MESSAGE ? bytes - (u32)sizeof(EvtAppMessage) : bytes;
            // An event of exactly 4 bytes is all tag and has no fill byte to check.
            if (producer >= PRODUCERS || index != next[producer] || (len > 4 && body[len - 1] != (u8)(index & 0xFF)))
                corrupt = true;
            if (producer < PRODUCERS)
                next[producer] = index + 1;
            ++received;
        }
        q.EndRead(&cursor);
    };
    while (done.load() < PRODUCERS)
        drain();
    // Collects what came in between the loop's last drain and the last producer's count.
    drain();
    for (std::thread& t : threads)
        t.join();
    drain();
    EXPECT_FALSE(corrupt);
    EXPECT_EQ(received, PRODUCERS * EACH);
    for (u32 p = 0; p < PRODUCERS; ++p)
        EXPECT_EQ(next[p], EACH);

    // After a quit every post answers 0, from any thread.
    EXPECT_TRUE(q.Post(EVENT_QUIT, 0, nullptr));
    std::atomic<u32> accepted{0};
    std::thread late([&] { accepted += q.Post(EVENT_CHAR, 1, "x") ? 1 : 0; });
    late.join();
    EXPECT_EQ(accepted.load(), 0u);
}
