// Interface sounds on the sound system with a recording device over the mute device: a sound
// plays as the sound system plays the same kind of file given an important sound of type 2
// without a handle (0x2042, the peer), and one asked for once adds no second sound while a
// sound of its file plays (0x2062).
#include <gtest/gtest.h>

#include <string>

#include "Kx/Ui/Shell/Ui.h"
#include "Tests/Engine/Sound/SndScriptFixture.h"

namespace {

using UiSoundTest = TestSupport::SndScriptFixture;

TEST_F(UiSoundTest, ASoundPlaysAsAnImportantTypeTwoSoundAndOnceOnlyWhileNoneOfItsFilePlays) {
    // Three seconds each, so that each still plays when the next is asked for.
    const std::u16string peerFile = Tone("peer.pcm", 3 * 44100), file = Tone("click.pcm", 3 * 44100),
                         onceFile = Tone("once.pcm", 3 * 44100);
    EXPECT_EQ(SndPlay(peerFile.c_str(), 0x2042), nullptr);
    ASSERT_TRUE(Played(1));
    const std::string want = LastPlay();

    EXPECT_EQ(UiSoundPlay(file.c_str(), nullptr), nullptr);
    ASSERT_TRUE(Played(2));
    EXPECT_EQ(LastPlay(), want);
    // Without `once` the same file plays again beside itself.
    UiSoundPlay(file.c_str(), nullptr);
    ASSERT_TRUE(Played(3));

    const int once = 1;
    EXPECT_EQ(UiSoundPlay(onceFile.c_str(), &once), nullptr);
    ASSERT_TRUE(Played(4));
    UiSoundPlay(onceFile.c_str(), &once);
    Frames(50, 1);
    EXPECT_EQ(m_device.Count("PlaySound"), 4u);
}

}  // namespace
