// What the benchmarks that draw without a window share: a graphics device whose back end
// discards what it is sent, and the frame system on it. Each is brought up by its constructor
// and taken down by its destructor, back where the program started (no device, the interface's
// entry as it was, the graphics core's tables empty, no frame left, the frame layer's record and
// fonts forgotten), so that no benchmark leaves anything behind for the next.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrDevice.h"

// A device on a back end that discards what it is sent, the default device while it lives.
class BenchNullDevice {
public:
    enum : u32 {
        // The graphics core's tables filled as the program fills them (MainWireGraphicsCore).
        WIRE_CORE = 0x1,
        // An interactive property context of the device's own with its clock set (no event loop
        // ticks it here; the device's frame reads it), current while the device lives.
        OWN_CONTEXT = 0x2,
    };
    explicit BenchNullDevice(u32 flags);
    ~BenchNullDevice();
    BenchNullDevice(const BenchNullDevice&) = delete;
    BenchNullDevice& operator=(const BenchNullDevice&) = delete;

    HGrDevice Get() const { return m_device; }

private:
    u32 m_flags;
    PropContext* m_context = nullptr;
    GrDdiEntryProc m_entry = nullptr;
    HGrDevice m_device = nullptr;
};

// The frame system on a discarding device with the graphics core wired: the text style the
// frames draw with ("body", style 0) and a root frame over a 1024 x 768 interface. The root goes
// with everything under it and a whole pass after it.
class BenchFrames {
public:
    BenchFrames();
    ~BenchFrames();
    BenchFrames(const BenchFrames&) = delete;
    BenchFrames& operator=(const BenchFrames&) = delete;

    FrameId Root() const { return m_root; }
    HGrDevice Device() const { return m_device.Get(); }
    // One pass of a frame: layout, content, the render cache's draw and the device's frame end.
    void Pass(float seconds);

private:
    BenchNullDevice m_device{BenchNullDevice::WIRE_CORE};
    FrameId m_root = 0;
};
