// Reverb and occlusion records: ranges, defaults and reverb off; the environments file.
#include "Engine/Sound/SndReverb.h"

#include <cstring>
#include <vector>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Profile.h"
#include "Engine/Sound/SndMain.h"

// Keeps two pieces of state: the listener's current reverb record and the list of environment
// records read from profiles. SndReverbSetCurrent and SndReverbOff replace the first and pass it
// to the device. Both loaders feed LoadEnvironments, which appends one record per profile section,
// and a load that adds something also sets the reverb fader to full. The setters and loaders take
// values as given; clamping is a separate step that a caller runs on its own record. The constant
// tables are filled by position, so their values must follow the field order of the structs.
const SndReverbRecord SND_REVERB_MIN = {-10000, -10000, -10000, 0.0f, 0.1f, 0.1f, 0.1f, -10000, 0.0f,
                                        {-1.0f, -1.0f, -1.0f}, 0.075f, 0.0f, 0.04f, 0.0f, -10000, 0.0f,
                                        {-1.0f, -1.0f, -1.0f}, 0.0f, -100.0f};
const SndReverbRecord SND_REVERB_MAX = {0, 0, 0, 10.0f, 20.1f, 2.0f, 2.0f, 1000, 0.3f, {1.0f, 1.0f, 1.0f},
                                        0.25f, 1.0f, 4.0f, 1.0f, 2000, 1.0f, {1.0f, 1.0f, 1.0f}, 1.0f, 0.0f};
const SndReverbRecord SND_REVERB_DEFAULT = {-1000, -100, 0, 0.0f, 1.49f, 0.83f, 1.0f, -2602, 0.007f,
                                            {0.0f, 0.0f, 0.0f}, 0.25f, 0.0f, 0.25f, 0.0f, 200, 0.011f,
                                            {1.0f, 0.0f, 0.0f}, 0.0f, -5.0f};
const SndOcclusionRecord SND_OCCLUSION_MIN = {-10000, -10000, -10000, -10000, 0.0f, -10000,
                                              0.0f, -10000, 0.0f, -10000, 0.0f};
const SndOcclusionRecord SND_OCCLUSION_MAX = {1000, 0, 1000, 0, 10.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f};
const SndOcclusionRecord SND_OCCLUSION_DEFAULT = {0, 0, 0, 0, 0.0f, 0, 0.25f, 0, 0.25f, 0, 1.0f};

namespace {

// Both bounds are inclusive, and lo must not lie above hi.
void Clamp(i32* v, i32 lo, i32 hi) {
    *v = *v < lo ? lo : *v > hi ? hi : *v;
}
// The lower test is negated on purpose: every comparison with NaN is false, so !(NaN >= lo) is
// true and the result is lo. Written as *v < lo, a NaN would pass through unchanged.
void Clamp(f32* v, f32 lo, f32 hi) {
    *v = !(*v >= lo) ? lo : *v > hi ? hi : *v;
}

// Starts as the defaults without a device call, so setting a record equal to the defaults first
// does nothing.
SndReverbRecord s_current = SND_REVERB_DEFAULT;

}  // namespace

// Works in place, field by field: a decayTime of 25 becomes 20.1 and a reverb of 3000 becomes
// 2000. A field added to the record needs a line here and a value in each of the three reverb
// tables.
void SndReverbClamp(SndReverbRecord* r) {
    const SndReverbRecord& lo = SND_REVERB_MIN;
    const SndReverbRecord& hi = SND_REVERB_MAX;
    Clamp(&r->room, lo.room, hi.room);
    Clamp(&r->roomHF, lo.roomHF, hi.roomHF);
    Clamp(&r->roomLF, lo.roomLF, hi.roomLF);
    Clamp(&r->roomRolloffFactor, lo.roomRolloffFactor, hi.roomRolloffFactor);
    Clamp(&r->decayTime, lo.decayTime, hi.decayTime);
    Clamp(&r->decayHFRatio, lo.decayHFRatio, hi.decayHFRatio);
    Clamp(&r->decayLFRatio, lo.decayLFRatio, hi.decayLFRatio);
    Clamp(&r->reflections, lo.reflections, hi.reflections);
    Clamp(&r->reflectionsDelay, lo.reflectionsDelay, hi.reflectionsDelay);
    // The two pans are the only array fields; each component is held to -1..1 by itself, so the
    // vector's length is not normalized.
    for (int i = 0; i < 3; ++i) {
        Clamp(&r->reflectionsPan[i], lo.reflectionsPan[i], hi.reflectionsPan[i]);
        Clamp(&r->reverbPan[i], lo.reverbPan[i], hi.reverbPan[i]);
    }
    Clamp(&r->echoTime, lo.echoTime, hi.echoTime);
    Clamp(&r->echoDepth, lo.echoDepth, hi.echoDepth);
    Clamp(&r->modulationTime, lo.modulationTime, hi.modulationTime);
    Clamp(&r->modulationDepth, lo.modulationDepth, hi.modulationDepth);
    Clamp(&r->reverb, lo.reverb, hi.reverb);
    Clamp(&r->reverbDelay, lo.reverbDelay, hi.reverbDelay);
    Clamp(&r->environmentDiffusion, lo.environmentDiffusion, hi.environmentDiffusion);
    Clamp(&r->airAbsorptionHF, lo.airAbsorptionHF, hi.airAbsorptionHF);
}

// The limits differ between neighbouring fields: a direct of 1500 is cut to 1000, while a directHF
// of 1500 is cut to 0.
void SndOcclusionClamp(SndOcclusionRecord* r) {
    const SndOcclusionRecord& lo = SND_OCCLUSION_MIN;
    const SndOcclusionRecord& hi = SND_OCCLUSION_MAX;
    Clamp(&r->direct, lo.direct, hi.direct);
    Clamp(&r->directHF, lo.directHF, hi.directHF);
    Clamp(&r->room, lo.room, hi.room);
    Clamp(&r->roomHF, lo.roomHF, hi.roomHF);
    Clamp(&r->roomRolloffFactor, lo.roomRolloffFactor, hi.roomRolloffFactor);
    Clamp(&r->obstruction, lo.obstruction, hi.obstruction);
    Clamp(&r->obstructionLFRatio, lo.obstructionLFRatio, hi.obstructionLFRatio);
    Clamp(&r->occlusion, lo.occlusion, hi.occlusion);
    Clamp(&r->occlusionLFRatio, lo.occlusionLFRatio, hi.occlusionLFRatio);
    Clamp(&r->exclusion, lo.exclusion, hi.exclusion);
    Clamp(&r->exclusionLFRatio, lo.exclusionLFRatio, hi.exclusionLFRatio);
}

// Only room goes to the bottom of its range. roomHF and roomLF go to 0, the top of theirs, and the
// rest keeps the defaults, such as a decayTime of 1.49.
SndReverbRecord SndReverbOffRecord() {
    SndReverbRecord r = SND_REVERB_DEFAULT;
    r.room = -10000;
    r.roomHF = 0;
    r.roomLF = 0;
    return r;
}

// Unlike SndReverbSetCurrent this compares nothing and does not ask for EAX: the device gets the
// record on each call, so a device must exist.
void SndReverbOff() {
    s_current = SndReverbOffRecord();
    SndGetDevice()->SetReverb(&s_current);
}

// The reference is to the live record, which the next change overwrites; copy it to keep an older
// state.
const SndReverbRecord& SndReverbCurrent() {
    return s_current;
}

// The comparison is bytewise, which works because the record holds only 32-bit fields and so has
// no padding. It is stricter than comparing numbers: 0.0f and -0.0f count as different.
void SndReverbSetCurrent(const SndReverbRecord& record) {
    if (!memcmp(&record, &s_current, sizeof(record)))
        return;
    s_current = record;
    // The record was stored before this test, so SndReverbCurrent reports it even while EAX is
    // off.
    if (SndGetEax())
        SndGetDevice()->SetReverb(&s_current);
}

namespace {

// Grows by appending, which can move the records in memory.
std::vector<SndReverbRecord> s_environments;

// The index picks one value of a key that holds several; single-valued keys use 0.
i32 ReadInt(HProfile profile, const char16_t* section, const char16_t* key, i32 defaultValue, u32 index = 0) {
    return ProfileGetInt(profile, section, key, defaultValue, index);
}
f32 ReadFloat(HProfile profile, const char16_t* section, const char16_t* key, f32 defaultValue, u32 index = 0) {
    return ProfileGetFloat(profile, section, key, defaultValue, index);
}

// One section's record: every field read with its default, in the record's order. The values
// are kept as the file gives them; blends clamp what they make.
SndReverbRecord ReadEnvironment(HProfile profile, const char16_t* section) {
    const SndReverbRecord& d = SND_REVERB_DEFAULT;
    // Starts uninitialized, so each field must be assigned below; one left out would carry garbage
    // into the list.
    SndReverbRecord r;
    r.room = ReadInt(profile, section, u"RoomEffect", d.room);
    r.roomHF = ReadInt(profile, section, u"RoomEffectHF", d.roomHF);
    r.roomLF = ReadInt(profile, section, u"RoomEffectLF", d.roomLF);
    r.roomRolloffFactor = ReadFloat(profile, section, u"RoomRolloffFactor", d.roomRolloffFactor);
    r.decayTime = ReadFloat(profile, section, u"DecayTime", d.decayTime);
    r.decayHFRatio = ReadFloat(profile, section, u"DecayHFRatio", d.decayHFRatio);
    r.decayLFRatio = ReadFloat(profile, section, u"DecayLFRatio", d.decayLFRatio);
    r.reflections = ReadInt(profile, section, u"Reflections", d.reflections);
    r.reflectionsDelay = ReadFloat(profile, section, u"ReflectionsDelay", d.reflectionsDelay);
    // One key is read three times, at value index 0, 1 and 2, each with the default of its own
    // component.
    for (u32 i = 0; i < 3; ++i)
        r.reflectionsPan[i] = ReadFloat(profile, section, u"ReflectionsPan", d.reflectionsPan[i], i);
    r.echoTime = ReadFloat(profile, section, u"EchoTime", d.echoTime);
    r.echoDepth = ReadFloat(profile, section, u"EchoDepth", d.echoDepth);
    r.modulationTime = ReadFloat(profile, section, u"ModulationTime", d.modulationTime);
    r.modulationDepth = ReadFloat(profile, section, u"ModulationDepth", d.modulationDepth);
    r.reverb = ReadInt(profile, section, u"Reverb", d.reverb);
    r.reverbDelay = ReadFloat(profile, section, u"ReverbDelay", d.reverbDelay);
    // The components' defaults differ here: 1, 0 and 0.
    for (u32 i = 0; i < 3; ++i)
        r.reverbPan[i] = ReadFloat(profile, section, u"ReverbPan", d.reverbPan[i], i);
    r.environmentDiffusion = ReadFloat(profile, section, u"EnvironmentDiffusion", d.environmentDiffusion);
    r.airAbsorptionHF = ReadFloat(profile, section, u"AirAbsorptionHF", d.airAbsorptionHF);
    return r;
}

// Success means growth, not a filled list: with 5 records loaded, a profile of 3 sections gives 8
// and true, while one without sections gives false. Names are not compared, so loading the same
// profile twice adds its records twice.
bool LoadEnvironments(HProfile profile) {
    const size_t before = s_environments.size();
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections))
        s_environments.push_back(ReadEnvironment(profile, section));
    HandleClose(sections);
    return s_environments.size() > before;
}

}  // namespace

// False has three causes: no path, a file that could not be added, or a file without sections.
// Only the second is logged. The profile handle is closed on both branches.
bool SndLoadReverbProfile(const char16_t* path) {
    if (!path || !path[0])
        return false;
    HProfile profile = ProfileOpen();
    bool loaded = false;
    if (ProfileAddFile(profile, path)) {
        loaded = LoadEnvironments(profile);
        if (loaded)
            SndReverbFade(1.0f, 0);
    } else {
        const FilePrintName shown(path);
        LogMsgW(2, u"Sound: Failed to load eax init file %s", shown.Text());
    }
    HandleClose(profile);
    return loaded;
}

// The result of adding the data is not tested; LoadEnvironments alone decides, so data that yields
// no section returns false and leaves the fader as it was.
bool SndLoadReverbProfileData(const void* data, u32 bytes) {
    HProfile profile = ProfileOpen();
    ProfileAddMemory(profile, data, bytes);
    const bool loaded = LoadEnvironments(profile);
    HandleClose(profile);
    if (loaded)
        SndReverbFade(1.0f, 0);
    return loaded;
}

u32 SndReverbEnvironmentCount() {
    return (u32)s_environments.size();
}

// The pointer leads into the vector, so it holds only until the next load or
// SndReverbFreeEnvironments. A -1 passed as index becomes the largest u32 and gives null.
const SndReverbRecord* SndReverbEnvironment(u32 index) {
    return index < s_environments.size() ? &s_environments[index] : nullptr;
}

// Clearing alone would keep the vector's capacity; shrinking asks for that memory back too.
void SndReverbFreeEnvironments() {
    s_environments.clear();
    s_environments.shrink_to_fit();
}
