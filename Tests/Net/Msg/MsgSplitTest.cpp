#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "Tests/Net/Msg/MsgSplitSession.h"

using namespace MsgTest;

// Both incoming streams of a scripted session, handshake included, fed at every cut point
// and at random multi-cuts, give the same handler calls, buffers and results.
TEST(MsgSplit, EveryCutGivesTheSameCalls) {
    const Transcript& t = ScriptedTranscript();
    const Outcome clientRef = ReplayClient(t.toClient, {});
    const Outcome serverRef = ReplayServer(t.toServer, {});
    ASSERT_EQ(clientRef.calls.size(), 4u);
    ASSERT_EQ(serverRef.calls.size(), 3u);
    ASSERT_TRUE(clientRef.ok && serverRef.ok);
    for (size_t cut = 1; cut < t.toClient.size(); ++cut)
        ASSERT_EQ(ReplayClient(t.toClient, {cut}), clientRef) << "client cut " << cut;
    for (size_t cut = 1; cut < t.toServer.size(); ++cut)
        ASSERT_EQ(ReplayServer(t.toServer, {cut}), serverRef) << "server cut " << cut;
    std::mt19937 random(99);
    for (int round = 0; round < 100; ++round) {
        std::vector<size_t> cuts;
        for (int k = 0; k < 12; ++k) {
            cuts.push_back(1 + random() % (t.toClient.size() - 1));
        }
        std::sort(cuts.begin(), cuts.end());
        ASSERT_EQ(ReplayClient(t.toClient, cuts), clientRef) << "round " << round;
        for (size_t& c : cuts)
            c = 1 + random() % (t.toServer.size() - 1);
        std::sort(cuts.begin(), cuts.end());
        ASSERT_EQ(ReplayServer(t.toServer, cuts), serverRef) << "round " << round;
    }
}

// The scripted session is the same bytes on every run.
TEST(MsgSplit, TranscriptIsDeterministic) {
    Transcript a = MakeTranscript();
    Transcript b = MakeTranscript();
    EXPECT_EQ(a.toClient, b.toClient);
    EXPECT_EQ(a.toServer, b.toServer);
}

namespace {

// Compares bytes with a stored file under Tests/Net/Msg/Golden; THV_UPDATE_GOLDEN=1 rewrites
// the file instead (after a deliberate change of the wire).
void CheckGolden(const char* name, const std::string& bytes) {
    const char* source = getenv("THV_SOURCE_DIR");
    ASSERT_TRUE(source) << "THV_SOURCE_DIR is not set";
    const std::string path = std::string(source) + "/Tests/Net/Msg/Golden/" + name;
    if (getenv("THV_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored.size(), bytes.size()) << name;
    EXPECT_TRUE(stored == bytes) << name << " differs from the stored transcript";
}

}  // namespace

// The scripted session (handshake, every field type, both directions) is byte for byte the
// stored transcript: any change to the wire shows here.
TEST(MsgSplit, TranscriptMatchesTheStoredOne) {
    const Transcript& t = ScriptedTranscript();
    CheckGolden("SessionToClient.bin", t.toClient);
    CheckGolden("SessionToServer.bin", t.toServer);
}
