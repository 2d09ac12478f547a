// The game view on the real frame system for its tests: local preferences reset, every HUD
// element and dialog window of the other families standing in as recording frames
// (GmRecordingFrame), the world a GmFakeWorld with the player's character as agent 1 (controlled
// and followed) on map 646 (which shows no arrival label), and helpers that drive the view as the frame system does: key actions, mouse
// buttons and UI messages. Tests change `procs` and call InstallProcs() before Open().
#pragma once

#include <initializer_list>
#include <vector>

#include "Kx/Ui/Game/GmUiProcs.h"
#include "Tests/Support/GmFakeWorld.h"
#include "Tests/Support/UiWindowFixture.h"

namespace TestSupport {

class GmViewFixture : public UiWindowFixture {
protected:
    static constexpr u32 PLAYER_AGENT = 1;
    // The world's map unless a test sets another: the one map without an arrival label.
    static constexpr u32 NO_LABEL_MAP = 646;

    void SetUp() override;
    void TearDown() override;
    // The view as UiGame creates it, with its create flags.
    FrameId Open(u32 flags = 0);
    void InstallProcs();
    // The view's children among the fixed control codes.
    std::vector<u32> Codes() const;
    // A key action pressed and released (the record's modifiers).
    void Press(u32 code, u32 modifiers = 0);
    void KeyDown(u32 code, u32 modifiers = 0);
    void KeyUp(u32 code, u32 modifiers = 0);
    // A mouse button pressed at a point of the view (button 0 left, 1 middle, 2 right; the
    // buttons held as bits) and released.
    void MouseDown(u32 button, f32 x, f32 y, u32 buttonBits, bool doubleClick = false, u32 modifiers = 0);
    void MouseUp(u32 button, u32 buttonBits);
    // A UI message with its words, as the client modules broadcast it.
    void Broadcast(u32 msg, std::initializer_list<uintptr_t> words);
    // The messages the recording frames got: {child id, message} of those at or after `from`.
    std::vector<std::pair<u32, u32>> Recorded(size_t from = 0) const;
    // The first map whose constant record's word `word` is `value`.
    static u32 MapWithConstWord(u32 word, u32 value);

    GmUiProcs procs{};
    GmFakeWorld world;
    FrameId view = 0;
};

}  // namespace TestSupport
