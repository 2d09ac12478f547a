// The light fixture of the game windows' tests: a property context on the test's thread, the
// context's clock, the interface shell's module procedures and a root frame to create the window
// under; afterwards the root goes with everything under it, the frame layer's record (ids, input
// state, forms) goes back to the program's start, and the game text's buffers, the procedures and
// the context are given back, so that the next test starts as the first did. No device, no
// window system: windows that draw take Tests/Support/GlDevice.h or GrFake beside it.
//
//   class FooTest : public UiWindowFixture {
//   protected:
//       void SetUp() override {
//           Procs().installTerritory = [] { return 2; };  // before the fixture's SetUp
//           UiWindowFixture::SetUp();
//           m_window = FrameCreate(Root(), 0, 1, FooProc, 0, nullptr);
//       }
//   };
#pragma once

#include <gtest/gtest.h>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Shell/UiModules.h"

class UiWindowFixture : public ::testing::Test {
protected:
    // The real time the context's clock starts at unless the test sets another (a file time),
    // and its millisecond clock.
    static constexpr u64 REAL_TIME = 133000000000000000ull;
    static constexpr u32 CLOCK_MS = 1000;

    void SetUp() override {
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetReal(m_realTime, CLOCK_MS);
        UiSetModuleProcs(&m_procs);
        if (m_uiWidth)
            FrameSetUiSize(m_uiWidth, m_uiHeight);
        m_root = FrameCreate(0, 0, 0, m_rootProc, 0, nullptr);
        ASSERT_TRUE(m_root);
    }
    void TearDown() override {
        DestroyRoot();
        FrameResetGlobals();
        TextBufferRecycle();
        UiSetModuleProcs(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
        m_prop = nullptr;
    }

    // The shell's module procedures the fixture installs: empty unless the test fills them
    // before SetUp (or installs them again with UiSetModuleProcs after changing them).
    UiModuleProcs& Procs() { return m_procs; }
    // The root frame's procedure, for a test that answers its window's notifications; set
    // before SetUp.
    void SetRootProc(FrameProc proc) { m_rootProc = proc; }
    // The real time the clock starts at (a file time), for a test that counts from a particular
    // one; set before SetUp.
    void SetRealTime(u64 realTime) { m_realTime = realTime; }
    // The interface's size in screen pixels, set in the frame layer before the root is made, for
    // a test whose windows lay out against it; set before SetUp.
    void SetUiSize(u32 width, u32 height) {
        m_uiWidth = width;
        m_uiHeight = height;
    }
    FrameId Root() const { return m_root; }
    // The test's property context, for a test that leaves it a while (to make something outside
    // it) and comes back.
    PropContext* Prop() const { return m_prop; }
    // The root goes with every window under it (the tear-down does it when the test has not):
    // for a test that takes its own modules down after its windows and before the fixture's.
    void DestroyRoot() {
        if (m_root && FrameIsValid(m_root))
            FrameDestroy(m_root);
        m_root = 0;
    }

private:
    PropContext* m_prop = nullptr;
    UiModuleProcs m_procs{};
    FrameProc m_rootProc = FrameDefProc;
    u64 m_realTime = REAL_TIME;
    u32 m_uiWidth = 0, m_uiHeight = 0;
    FrameId m_root = 0;
};
