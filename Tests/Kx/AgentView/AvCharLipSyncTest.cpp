// A character view's lip sync on the sound system (a recording device over the mute device):
// the view holds a handle of its own to the line it was given, lets it go when the line ends,
// stops a line it is told to stop at once, stops a running one for a new one, and stops what it
// holds when it goes. The null view stands for any character: lip sync is the view's own,
// whatever body it has (a view without a model moves no mouth).
#include "Base/Rtl/Handle.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/AgentView/AvChar.h"
#include "Tests/Engine/Sound/SndScriptFixture.h"

namespace {

using IAgentView::CCharView;

class AvCharLipSyncTest : public TestSupport::SndScriptFixture {
protected:
    // A line of the frames (44,100 a second), playing.
    HSound Line(const std::string& name, u32 frames) {
        const HSound h = SndPlay(Tone(name, frames).c_str(), 0);
        Settle();
        Frame(0);
        EXPECT_TRUE(SndIsPlaying(h)) << name;
        return h;
    }
};

TEST_F(AvCharLipSyncTest, TheViewHoldsTheLineUntilItEndsOrIsStopped) {
    u32 handlesBefore = 0, chunks = 0;
    HandleGetCounts(&handlesBefore, &chunks);
    HSound stopped = nullptr, replaced = nullptr, last = nullptr;
    {
        CCharView view(0, 0, 0, 0);
        // The caller lets its handle go; the view's own keeps the line.
        HSound line = Line("short.pcm", 4410);  // 0.1 s
        view.SetLipSyncSound(line);
        ASSERT_NE(view.m_lipSyncSound, nullptr);
        EXPECT_NE(view.m_lipSyncSound, line);
        HandleClose(line);
        view.UpdateLipSync();
        ASSERT_NE(view.m_lipSyncSound, nullptr);
        EXPECT_TRUE(SndIsPlaying(view.m_lipSyncSound));
        Frames(3, 100);
        view.UpdateLipSync();
        EXPECT_EQ(view.m_lipSyncSound, nullptr);

        // Stopped: at once, no fade.
        stopped = Line("stopped.pcm", 44100 * 3);
        view.SetLipSyncSound(stopped);
        view.StopLipSync();
        EXPECT_EQ(view.m_lipSyncSound, nullptr);
        Frame(0);
        EXPECT_FALSE(SndIsPlaying(stopped));

        // A new line stops the running one; the view's end stops the last.
        replaced = Line("replaced.pcm", 44100 * 3);
        last = Line("last.pcm", 44100 * 3);
        view.SetLipSyncSound(replaced);
        view.SetLipSyncSound(last);
        Frame(0);
        EXPECT_FALSE(SndIsPlaying(replaced));
        EXPECT_TRUE(SndIsPlaying(last));
    }
    Frame(0);
    EXPECT_FALSE(SndIsPlaying(last));
    for (HSound h : {stopped, replaced, last})
        HandleClose(h);
    u32 handlesAfter = 0;
    HandleGetCounts(&handlesAfter, &chunks);
    EXPECT_EQ(handlesAfter, handlesBefore);
}

}  // namespace
