// The files asked for on items' behalf: each file once per context, a composite's own file
// never, and, once notices are on, a notice for every waiting item when the download has
// nothing outstanding, for files already present and for a second wait too.
#include "Tests/Kx/Item/ItemTestEnv.h"

namespace ItemFileTests {

using namespace ItemTest;

namespace {

struct Download {
    std::vector<std::pair<std::vector<u32>, u32>> requests;  // ids, flags
    void (*pending)() = nullptr;
    u32 registrations = 0;
    bool outstanding = true;
};
Download s_dn;

u32 RequestFiles(u32 count, const u32* ids, u32 flags) {
    s_dn.requests.push_back({std::vector<u32>(ids, ids + count), flags});
    return 1;
}
void CallWhenDone(void (*proc)(), bool idle) {
    EXPECT_TRUE(idle);
    ++s_dn.registrations;
    if (s_dn.outstanding)
        s_dn.pending = proc;
    else
        proc();
}
void RemoveCallback(void (*proc)()) {
    if (s_dn.pending == proc)
        s_dn.pending = nullptr;
}

class ItemFiles : public Fixture {
public:
    ItemFiles() {
        s_dn = Download{};
        ItemCliProcs procs{};
        procs.requestFiles = RequestFiles;
        procs.callWhenDone = CallWhenDone;
        procs.removeCallback = RemoveCallback;
        ItemCliSetProcs(&procs);
    }
    std::vector<Heard> Ready() {
        std::vector<Heard> out;
        for (const Heard& h : s_heard) {
            if (h.msg == UI_MSG_ITEM_FILES_READY)
                out.push_back(h);
        }
        return out;
    }
};

}  // namespace

TEST_F(ItemFiles, EachFileOnceAndNoNoticeUntilAsked) {
    Play("0x15d 10 0x80000005 11 0 0 0 0 0 0\n"
         "0x15d 11 0x80000005 11 0 0 0 0 0 0\n"
         "0x15d 12 0x80000009 11 0 0 0 0 4 0\n"  // a composite's own file is not fetched
         "0x15d 13 0x0000000A 11 0 0 0 0 0 0\n"  // no top bit: nothing to fetch
         "0x13a 99 8\n");
    ASSERT_EQ(s_dn.requests.size(), 2u);
    EXPECT_EQ(s_dn.requests[0].first, std::vector<u32>{5});
    EXPECT_EQ(s_dn.requests[0].second, 0x14u);
    EXPECT_EQ(s_dn.requests[1].first, std::vector<u32>{8});
    EXPECT_EQ(ItemCliGetData(10)->fileId, 5u);
    EXPECT_EQ(s_dn.registrations, 0u);
    EXPECT_TRUE(Ready().empty());
}

TEST_F(ItemFiles, PresentFilesAndASecondWaitAreTold) {
    Play("0x143 1 0\n");
    ItemCliEnableFileNotify();
    More("0x15d 13 0x80000006 11 0 0 0 0 0 0\n"
         "0x15d 14 0x80000006 11 0 0 0 0 0 0\n");
    ASSERT_EQ(s_dn.requests.size(), 1u);
    EXPECT_EQ(s_dn.registrations, 1u);
    ASSERT_TRUE(s_dn.pending);
    EXPECT_TRUE(Ready().empty());
    s_dn.outstanding = false;
    auto done = s_dn.pending;
    s_dn.pending = nullptr;
    done();
    const std::vector<Heard> first = {{UI_MSG_ITEM_FILES_READY, {13}}, {UI_MSG_ITEM_FILES_READY, {14}}};
    EXPECT_EQ(Ready(), first);
    // Files present, nothing outstanding: the notice comes at once, and again for the next.
    More("0x15d 15 0x80000006 11 0 0 0 0 0 0\n");
    More("0x15d 16 0x80000007 11 0 0 0 0 0 0\n");
    const std::vector<Heard> all = {{UI_MSG_ITEM_FILES_READY, {13}},
                                    {UI_MSG_ITEM_FILES_READY, {14}},
                                    {UI_MSG_ITEM_FILES_READY, {15}},
                                    {UI_MSG_ITEM_FILES_READY, {16}}};
    EXPECT_EQ(Ready(), all);
    EXPECT_EQ(s_dn.requests.size(), 2u);
    // A reset takes back a registration still waiting.
    s_dn.outstanding = true;
    More("0x15d 17 0x80000008 11 0 0 0 0 0 0\n");
    ASSERT_TRUE(s_dn.pending);
    ItemCliReset();
    EXPECT_FALSE(s_dn.pending);
}

}  // namespace ItemFileTests
