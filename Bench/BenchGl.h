// What the pairs' own sides on the GL device share: the headless set-up, the heap kept from
// trimming, a scratch archive for their content, the device on Mesa with no wait for the
// display, and at will a property context of their own (its clock set, the preferences loaded)
// and the frame system over a root frame. Everything it brought up goes with it, in the order
// the program takes it down (the frames and a last pass, the frame layer's record and fonts,
// the preferences and the context, the art and model caches, the device), so that no benchmark
// leaves anything behind for the next.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "Base/Rtl/Prop.h"
#include "Bench/BenchArchive.h"
#include "Bench/BenchGlPeer.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"
#include "Tests/Support/GlDevice.h"

class BenchGl {
public:
    enum : u32 {
        // The device validated before the frames that draw on it.
        VALIDATE = 0x1,
        // An interactive property context of the benchmark's own, current while it lives, at a
        // fixed clock, with the preferences loaded (the windows read them).
        PREFS = 0x2,
        // The frame system on the device: a root frame over a width x height interface.
        FRAMES = 0x4,
    };

    // tag names the scratch archive's folder (see BenchArchive); null for none.
    explicit BenchGl(const char* tag);
    ~BenchGl();
    BenchGl(const BenchGl&) = delete;
    BenchGl& operator=(const BenchGl&) = delete;

    // The scratch archive, null when there is none or it could not be made.
    HArchive Archive() const { return m_archive ? m_archive->Get() : nullptr; }
    // Writes the files (by id) into the scratch archive and waits until it has taken them: the
    // content goes in before Start.
    void Put(const std::map<u32, std::string>& files) const {
        if (m_archive)
            m_archive->Put(files);
    }
    // The device of width x height pixels with what the flags ask for, or null when the archive
    // asked for could not be made, or there is no video or no device.
    HGrDevice Start(u32 width, u32 height, u32 flags);
    HGrDevice Device() const { return m_gl.Get(); }
    FrameId Root() const { return m_root; }
    // One pass of the frames: layout, content, the render cache's draw and the device's frame end.
    void Pass(float seconds) const;
    // Takes the frames down (the root with everything under it, then a whole pass, then the
    // frame layer's record and fonts) for a benchmark that has more to take down after them and
    // before the rest; the destructor does it otherwise.
    void EndFrames();

private:
    // Declared in the order they come up: they go down the other way.
    BenchKeepFreedMemory m_keep;
    std::optional<BenchArchive> m_archive;
    TestSupport::GlDevice m_gl;
    u32 m_flags = 0;
    PropContext* m_prop = nullptr;
    FrameId m_root = 0;
};
