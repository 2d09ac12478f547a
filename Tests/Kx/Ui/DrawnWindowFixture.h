// The fixture of the windows' reference-picture tests: the shell's art, the interface's form file
// and the window's own files in a test archive, a real device on Mesa of the picture's size, the
// frame layer on it with the mouse as its input, the forms loaded and the preferences read.
// Afterwards the frames go first, then the modules the test started (StopModules), then the
// preferences, the frame layer, its art cache and the device; no device context is left behind.
//
//   class FooShot : public DrawnWindowFixture {
//   protected:
//       FooShot() : DrawnWindowFixture(1024, 768) {}
//       void PutFiles(TestSupport::TestArchive& archive) override { ... }  // the window's art
//       void SetUp() override {
//           ASSERT_NO_FATAL_FAILURE(DrawnWindowFixture::SetUp());
//           CacheTexts(TEXT_RANGES);
//       }
//       void StopModules() override { FooCliReset(); }
//   };
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "Engine/Frame/FrPass.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrTrans.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlArt.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"
#include "Tests/Kx/Pref/PrefTestEnv.h"
#include "Tests/Support/GlDevice.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbStartFiles.h"
#include "Tools/ContentBuilder/CbStringFile.h"

class DrawnWindowFixture : public FrameInputTest::InputFixture {
protected:
    // The interface's form file in the content archive.
    static constexpr u32 UI_FORM_FILE = 96337;

    DrawnWindowFixture(u32 width, u32 height) : m_width(width), m_height(height) {}

    // The window's own files, put beside the shell's art before the device starts.
    virtual void PutFiles(TestSupport::TestArchive& archive) { (void)archive; }
    // The modules the test started, stopped once the frames have gone.
    virtual void StopModules() {}

    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        for (const UiCtlArtFile& f : UI_CTL_ART_FILES)
            m_archive.Put(f.fileId, CbShellArt(f.fileId));
        m_archive.Put(UI_FORM_FILE, CbUiFormFile());
        PutFiles(m_archive);
        m_archive.WaitIdle();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        m_device = m_gl.Start(m_width, m_height);
        ASSERT_NE(m_device, nullptr);
        FramePassSetDevice(m_device);
        InputFixture::SetUp();
        FrameSetInputMode(FRAME_INPUT_MOUSE);
        FrameLoadFormFile(TestSupport::TestArchive::Path(UI_FORM_FILE).c_str());
        PrefTest::Reload();
    }
    void TearDown() override {
        InputFixture::TearDown();
        StopModules();
        PrefUnload();
        FrameShutdown();
        FrameFlushArtCache();
        m_gl.Stop();
        m_device = nullptr;
        EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    }

    // The content's English texts of the ids, cached for the frames' coded texts.
    template <size_t N>
    static void CacheTexts(const u32 (&ranges)[N][2]) {
        for (const auto& range : ranges)
            for (u32 id = range[0]; id <= range[1]; ++id)
                CacheText(id);
    }
    static void CacheText(u32 id) {
        if (const char16_t* text = CbStringFileText(nullptr, 0, id))
            CtlTest::CachedText(text, id);
    }

    TestSupport::TestArchive m_archive;
    TestSupport::GlDevice m_gl;
    HGrDevice m_device = nullptr;

private:
    const u32 m_width, m_height;
};
