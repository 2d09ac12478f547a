// Test mode of the DirectSound layer: what the "card" offers (hardware buffers, EAX property
// sets, speaker configuration), faults injected by call name, every call recorded as one line,
// and the output on a loopback so that a test renders what was played (AudioRender).
#pragma once

#include <string>
#include <vector>

#include "Platform/DSound/DSound.h"

// A call that answers `result` instead of running (or raises a structured exception), after
// letting `skip` calls of that name through, `times` times (0: every time from then on).
struct DsTestFault {
    std::string call;  // "DirectSoundCreate8", "CreateSoundBuffer", "Lock", "CommitDeferredSettings", ...
    HRESULT result = DSERR_GENERIC;
    u32 skip = 0;
    u32 times = 0;
    bool raise = false;
};

struct DsTestScript {
    u32 hardware2d = 64;  // hardware-located 2-D and 3-D buffers the card accepts
    u32 hardware3d = 64;
    u32 eax = 3;          // the highest EAX version whose property sets are supported (0, 2..5)
    // Property sets refused although the version would have them ("EAX40 Source", "EAX50 FXSlot2",
    // "EAX30 Listener", ...).
    std::vector<std::string> eaxRefused;
    u32 speakerConfig = 4;  // DSSPEAKER_STEREO
    bool refuseDescriptionSize36 = false;  // buffer descriptions must be 20 bytes
    bool refusePriority = false;           // DSSCL_PRIORITY is refused
    bool refusePrimary3d = false;          // the primary buffer has no 3-D control
    std::vector<std::string> missingEntries;  // entry points the library lacks
    bool missingLibrary = false;
    std::vector<DsTestFault> faults;
    // The output devices enumerated (OpenAL's when empty), the default first, and the version
    // information of their driver (OpenAL's when infoBytes is 0).
    std::vector<std::string> devices;
    DsDriverVersion version{};
    bool loopback = true;  // render on request rather than on the system's output device
};

void DsTestBegin(const DsTestScript& script);
void DsTestEnd();
std::vector<std::string> DsTestCalls();
// Hardware buffers alive now.
u32 DsTestHardwareBuffers();
// The last property block set through a property set, as raw bytes, and its set's name.
std::vector<u8> DsTestLastProperty(std::string* setName);
