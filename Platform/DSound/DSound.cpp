// DirectSound on the audio output: the device, primary and secondary buffers, the 3-D listener
// and buffers with deferred settings, the EAX property sets, the library table, the enumeration,
// and the test mode's script, faults and record.
#include "Platform/DSound/DSound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Base/Services/Deploy.h"
#include "Platform/Audio/Audio.h"
#include "Platform/DSound/DSoundTest.h"

// Implements the DirectSound interfaces on top of the Audio calls: a caller loads the library,
// looks up an entry point, creates the device and asks it for buffers. The 3-D buffer, listener
// and property set objects come out of DsBuffer::QueryInterface, and each holds a reference on the
// buffer it serves. One shared Layer keeps the live buffers, the hardware counts, the listener's
// rolloff and the test script. Many calls go through Enter, where a script can record them or
// answer with a fault. Deferred 3-D values wait in their buffer until the listener commits or an
// immediate setting flushes them.
bool operator==(const GUID& a, const GUID& b) {
    // A GUID is 4 + 2 + 2 + 8 = 16 bytes with no padding, so comparing the raw bytes compares
    // exactly the fields.
    return memcmp(&a, &b, sizeof(GUID)) == 0;
}

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSoundBuffer8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
const GUID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IKsPropertySet = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
const GUID DSDEVID_DefaultPlayback = {0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};
// Has the same value as GUID_NULL, so the two cannot be told apart by comparison.
const GUID DS3DALG_DEFAULT = GUID_NULL;
const GUID DS3DALG_NO_VIRTUALIZATION = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DS3DALG_HRTF_FULL = {0xC2413340, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DS3DALG_HRTF_LIGHT = {0xC2413342, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

const GUID DSPROPSETID_EAX20_ListenerProperties = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const GUID DSPROPSETID_EAX20_BufferProperties = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const GUID DSPROPSETID_EAX30_ListenerProperties = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const GUID DSPROPSETID_EAX30_BufferProperties = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
// From version 4 on, the sets are split by context, effect slot and source instead of listener and
// buffer.
const GUID EAXPROPERTYID_EAX40_Context = {0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}};
const GUID EAXPROPERTYID_EAX40_FXSlot0 = {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}};
const GUID EAXPROPERTYID_EAX40_FXSlot1 = {0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}};
const GUID EAXPROPERTYID_EAX40_FXSlot2 = {0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}};
const GUID EAXPROPERTYID_EAX40_FXSlot3 = {0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}};
const GUID EAXPROPERTYID_EAX40_Source = {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
const GUID EAXPROPERTYID_EAX50_Context = {0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}};
const GUID EAXPROPERTYID_EAX50_FXSlot0 = {0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}};
const GUID EAXPROPERTYID_EAX50_FXSlot1 = {0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}};
const GUID EAXPROPERTYID_EAX50_FXSlot2 = {0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}};
const GUID EAXPROPERTYID_EAX50_FXSlot3 = {0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}};
const GUID EAXPROPERTYID_EAX50_Source = {0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}};

namespace {

// Handed to the enumeration callback as the module name of each device.
constexpr const char* MODULE_NAME = "libopenal.so.1";

// The property sets by EAX version and name.
struct PropertySet {
    // Points at the constants above; FindSet compares the GUIDs by value, so a caller's own copy
    // of the GUID matches too.
    const GUID* id;
    // The lowest EAX version that offers the set; SetSupported refuses it when EaxVersion() is
    // smaller.
    u32 version;
    // Appears in the recorded calls and is compared with the script's eaxRefused entries, so
    // changing the text changes what a test script must write.
    const char* name;
};
const PropertySet PROPERTY_SETS[] = {
    {&DSPROPSETID_EAX20_ListenerProperties, 2, "EAX20 Listener"},
    {&DSPROPSETID_EAX20_BufferProperties, 2, "EAX20 Buffer"},
    {&DSPROPSETID_EAX30_ListenerProperties, 3, "EAX30 Listener"},
    {&DSPROPSETID_EAX30_BufferProperties, 3, "EAX30 Buffer"},
    {&EAXPROPERTYID_EAX40_Context, 4, "EAX40 Context"},
    {&EAXPROPERTYID_EAX40_FXSlot0, 4, "EAX40 FXSlot0"},
    {&EAXPROPERTYID_EAX40_FXSlot1, 4, "EAX40 FXSlot1"},
    {&EAXPROPERTYID_EAX40_FXSlot2, 4, "EAX40 FXSlot2"},
    {&EAXPROPERTYID_EAX40_FXSlot3, 4, "EAX40 FXSlot3"},
    {&EAXPROPERTYID_EAX40_Source, 4, "EAX40 Source"},
    {&EAXPROPERTYID_EAX50_Context, 5, "EAX50 Context"},
    {&EAXPROPERTYID_EAX50_FXSlot0, 5, "EAX50 FXSlot0"},
    {&EAXPROPERTYID_EAX50_FXSlot1, 5, "EAX50 FXSlot1"},
    {&EAXPROPERTYID_EAX50_FXSlot2, 5, "EAX50 FXSlot2"},
    {&EAXPROPERTYID_EAX50_FXSlot3, 5, "EAX50 FXSlot3"},
    {&EAXPROPERTYID_EAX50_Source, 5, "EAX50 Source"},
};

// Returns null for an unknown GUID; callers record such a set as "?" and SetSupported treats null
// as unsupported.
const PropertySet* FindSet(const GUID& id) {
    for (const PropertySet& s : PROPERTY_SETS)
        if (*s.id == id)
            return &s;
    return nullptr;
}

class DsBuffer;

// State shared by every object here, reached through L().
struct Layer {
    // Held while the recorded calls, the fault counts and the buffer list change, and while the
    // list is walked to apply listener settings.
    std::recursive_mutex lock;
    bool testing = false;
    DsTestScript script;
    std::vector<std::string> calls;
    // Runs parallel to script.faults by index, so DsTestBegin must size it whenever it installs a
    // script.
    std::vector<u32> faultCounts;  // calls seen per fault
    // Plain pointers that own nothing: the DsBuffer constructor adds itself and the destructor
    // removes itself, so an entry never outlives its buffer.
    std::vector<DsBuffer*> buffers;
    // Atomic because CreateSoundBuffer, DuplicateSoundBuffer and DsTestHardwareBuffers read them
    // without taking the lock.
    std::atomic<u32> hardware2d{0}, hardware3d{0};
    // Allows one device at a time: set once AudioOpen succeeds, cleared by the DsDevice
    // destructor.
    bool deviceOpen = false;
    // Raw bytes of the last supported property set that was written, kept for DsTestLastProperty.
    std::vector<u8> lastProperty;
    std::string lastPropertySet;
    // Kept here as well as in the listener so that a buffer created after the listener was set
    // starts with the current value.
    f32 rolloff = 1.0f;  // the listener's, for every 3-D buffer
};

Layer& L() {
    // Allocated once and never freed, so buffers released during program exit still find the lock
    // and the list.
    static Layer* layer = new Layer;  // outlives every static user
    return *layer;
}

// Every call passes here: recorded in test mode, where a scripted fault answers instead.
HRESULT Enter(const char* name, const char* format = "", ...) {
    Layer& l = L();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    // Outside test mode nothing is formatted or stored, and the call goes on to its real work.
    if (!l.testing)
        return DS_OK;
    char args[256];
    va_list ap;
    va_start(ap, format);
    // Arguments longer than 255 characters are cut, since the last byte of the buffer holds the
    // terminator.
    vsnprintf(args, sizeof(args), format, ap);
    va_end(ap);
    // The call is recorded before the faults are checked, so a call that fails by script still
    // shows in the record.
    l.calls.push_back(*args ? std::string(name) + " " + args : std::string(name));
    for (size_t i = 0; i < l.script.faults.size(); ++i) {
        const DsTestFault& f = l.script.faults[i];
        if (f.call != name)
            continue;
        // Counts the calls that reached this fault, including those it lets pass. The loop returns
        // at the first fault that fires, so a later fault for the same call name does not count
        // that call.
        u32 seen = l.faultCounts[i]++;
        // With skip 2 and times 1, calls 0 and 1 pass, call 2 fails and call 3 passes again. With
        // times 0 every call from number 2 on fails.
        if (seen < f.skip || (f.times && seen >= f.skip + f.times))
            continue;
        // Throws instead of returning, carrying the result as the exception code; the lock is
        // released as the stack unwinds.
        if (f.raise)
            throw DsStructuredException{(u32)f.result};
        // Callers test the result for nonzero, so a scripted result of DS_OK lets the call carry
        // on as usual.
        return f.result;
    }
    return DS_OK;
}

// Gives the number of hardware buffers that may exist at once; 2-D and 3-D buffers have separate
// limits and separate counts.
u32 HardwareLimit(bool is3d) {
    Layer& l = L();
    if (l.testing)
        return is3d ? l.script.hardware3d : l.script.hardware2d;
    return DeployGetU32(is3d ? DEPLOY_SND_VOICES_3D : DEPLOY_SND_VOICES_2D);
}

u32 EaxVersion() {
    Layer& l = L();
    if (l.testing)
        return l.script.eax;
    // Without effects support in the audio output the version is 0, which makes every property set
    // unsupported and the property interface unavailable.
    return AudioHasEfx() ? DeployGetU32(DEPLOY_SND_EAX) : 0;
}

// A set is usable when it is known, its version is within the reported one, and no script refuses
// it by name. With version 3 reported, the EAX20 and EAX30 sets pass and the EAX40 sets do not.
bool SetSupported(const PropertySet* set) {
    Layer& l = L();
    if (!set || set->version > EaxVersion())
        return false;
    if (l.testing)
        for (const std::string& refused : l.script.eaxRefused)
            if (refused == set->name)
                return false;
    return true;
}

f32 MbGain(i32 mb) {
    // Turns hundredths of a decibel into a linear gain: 0 gives 1, -2000 gives 10^-1 = 0.1, and
    // -10000 gives 0.00001. Values above 0 are clamped, so a sum of levels can never amplify.
    return std::pow(10.0f, (f32)std::clamp(mb, -10000, 0) / 2000.0f);
}

// A counted object of the layer.
template <typename Base>
class Counted : public Base {
public:
    // Returns the new count, as COM callers expect.
    u32 AddRef() override { return ++m_refs; }
    u32 Release() override {
        // The result of the atomic decrement is kept in a local because the member must not be
        // read after the delete; only the thread that sees zero destroys the object.
        u32 left = --m_refs;
        if (!left)
            delete this;
        return left;
    }

protected:
    // Starts at 1, so whoever creates the object already owns a reference and must not add another
    // before handing it out.
    std::atomic<u32> m_refs{1};
};

// Pending 3-D values of a buffer, applied at the listener's commit.
struct Pending3d {
    // Marks which values changed since the last commit, so untouched settings are not sent again.
    bool position = false, minimum = false, maximum = false;
    f32 place[3] = {0, 0, 0};
    // The distances keep their last values after a commit because both are sent together: a
    // minimum of 5 set earlier goes out again beside a later maximum of 100.
    f32 minDistance = 1.0f;
    f32 maxDistance = 1e9f;
};

// Serves as both primary and secondary buffer. A primary has no voice and zero bytes, so methods
// that reach the audio output check m_voice first.
class DsBuffer : public Counted<IDirectSoundBuffer8> {
public:
    // Takes over the voice, which the destructor destroys. The buffer registers itself and raises
    // the hardware count here, so code that creates one checks the limit beforehand and does not
    // count itself.
    DsBuffer(u32 flags, AudioVoice* voice, const WAVEFORMATEX& format, u32 bytes)
        : m_flags(flags), m_voice(voice), m_format(format), m_bytes(bytes) {
        std::lock_guard<std::recursive_mutex> guard(L().lock);
        L().buffers.push_back(this);
        // The flags choose the counter, and the destructor makes the same choice, so the count
        // balances only while m_flags stays unchanged.
        if (IsHardware())
            (Is3d() ? L().hardware3d : L().hardware2d)++;
        // A new 3-D voice takes over the rolloff the listener has already applied to the others.
        if (m_voice && Is3d())
            AudioVoiceSetRolloff(m_voice, L().rolloff);
    }
    ~DsBuffer() override {
        {
            // The buffer leaves the list under the lock before its voice is destroyed; otherwise a
            // listener commit on another thread could reach a voice that is gone.
            std::lock_guard<std::recursive_mutex> guard(L().lock);
            auto& list = L().buffers;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
            if (IsHardware())
                (Is3d() ? L().hardware3d : L().hardware2d)--;
        }
        AudioVoiceDestroy(m_voice);
    }

    bool IsHardware() const { return (m_flags & DSBCAPS_LOCHARDWARE) != 0; }
    bool Is3d() const { return (m_flags & DSBCAPS_CTRL3D) != 0; }
    bool IsPrimary() const { return (m_flags & DSBCAPS_PRIMARYBUFFER) != 0; }
    AudioVoice* Voice() const { return m_voice; }
    u32 Flags() const { return m_flags; }
    const WAVEFORMATEX& Format() const { return m_format; }

    // Defined further down because it creates the 3-D, listener and property set classes, which
    // need DsBuffer complete first.
    HRESULT QueryInterface(const GUID& iid, void** object) override;

    // Does not go through Enter, so the use DuplicateSoundBuffer makes of it leaves no trace in a
    // test's record.
    HRESULT GetCaps(DSBCAPS* caps) override {
        if (!caps)
            return DSERR_INVALIDPARAM;
        caps->dwFlags = m_flags;
        caps->dwBufferBytes = m_bytes;
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }

    HRESULT GetCurrentPosition(u32* playCursor, u32* writeCursor) override {
        if (HRESULT hr = Enter("GetCurrentPosition"))
            return hr;
        u32 play = m_voice ? AudioVoiceGetPosition(m_voice) : 0;
        if (playCursor)
            *playCursor = play;
        // The write cursor is one sample frame ahead of the play cursor, wrapped at the end: with
        // 8820 bytes and 4-byte frames, play 8816 gives write 0. The check on m_bytes avoids a
        // division by zero on the primary buffer.
        if (writeCursor)
            *writeCursor = m_bytes ? (play + m_format.nBlockAlign) % m_bytes : 0;
        return DS_OK;
    }

    HRESULT GetFormat(WAVEFORMATEX* format, u32 sizeAllocated, u32* sizeWritten) override {
        // Copies no more than the caller has room for, so a smaller structure receives only the
        // leading fields.
        u32 n = std::min<u32>(sizeAllocated, sizeof(WAVEFORMATEX));
        if (format)
            memcpy(format, &m_format, n);
        // A null format asks for the size needed; otherwise the number of bytes copied is
        // reported.
        if (sizeWritten)
            *sizeWritten = format ? n : (u32)sizeof(WAVEFORMATEX);
        return DS_OK;
    }

    HRESULT GetStatus(u32* status) override {
        if (HRESULT hr = Enter("GetStatus"))
            return hr;
        if (!status)
            return DSERR_INVALIDPARAM;
        u32 s = IsHardware() ? DSBSTATUS_LOCHARDWARE : DSBSTATUS_LOCSOFTWARE;
        if (m_voice && AudioVoiceIsPlaying(m_voice)) {
            // Looping is reported only together with playing; a stopped buffer shows just its
            // location bit.
            s |= DSBSTATUS_PLAYING;
            if (AudioVoiceIsLooping(m_voice))
                s |= DSBSTATUS_LOOPING;
        }
        *status = s;
        return DS_OK;
    }

    // Gives direct access to the buffer's memory in up to two pieces, because a range may run past
    // the end and continue at the start. A successful lock must be followed by Unlock, which ends
    // the write.
    HRESULT Lock(u32 offset, u32 bytes, void** ptr1, u32* bytes1, void** ptr2, u32* bytes2, u32) override {
        if (HRESULT hr = Enter("Lock", "%u %u", offset, bytes))
            return hr;
        // Checked before the write begins, so a refused call leaves no write open. This also turns
        // away the primary buffer, which has no voice.
        if (!m_voice || !ptr1 || !bytes1 || offset >= m_bytes || bytes > m_bytes)
            return DSERR_INVALIDPARAM;
        u8* base = AudioVoiceBeginWrite(m_voice);
        // With 1000 bytes in the buffer, offset 900 and 300 requested, the first piece is 100
        // bytes at 900 and the second is 200 bytes at the start.
        u32 first = std::min(bytes, m_bytes - offset);
        *ptr1 = base + offset;
        *bytes1 = first;
        // Null tells the caller that the range did not wrap and there is no second piece to fill.
        if (ptr2)
            *ptr2 = bytes > first ? base : nullptr;
        if (bytes2)
            *bytes2 = bytes - first;
        return DS_OK;
    }

    HRESULT Play(u32, u32, u32 flags) override {
        if (HRESULT hr = Enter("Play", "%#x", flags))
            return hr;
        if (!m_voice)
            return DS_OK;  // the primary buffer mixes whenever the device runs
        bool looping = (flags & DSBPLAY_LOOPING) != 0;
        // A buffer that is already playing is not restarted; only its looping changes and the
        // position runs on.
        if (AudioVoiceIsPlaying(m_voice)) {
            AudioVoiceSetLooping(m_voice, looping);
            return DS_OK;
        }
        // A voice that cannot start is reported as DSERR_ALLOCATED, the code DirectSound uses when
        // resources are taken.
        return AudioVoicePlay(m_voice, looping) ? DS_OK : DSERR_ALLOCATED;
    }

    HRESULT SetFormat(const WAVEFORMATEX* format) override {
        if (HRESULT hr = Enter("SetFormat"))
            return hr;
        // Only the primary buffer may change format; a secondary keeps the one its voice was
        // created with.
        if (!format || !IsPrimary())
            return DSERR_INVALIDCALL;
        m_format = *format;
        return DS_OK;
    }

    HRESULT SetVolume(i32 volume) override {
        if (HRESULT hr = Enter("SetVolume", "%d", volume))
            return hr;
        // The control must have been requested at creation, so this check comes before the range
        // check: a bad value on a buffer without volume control still gives DSERR_CONTROLUNAVAIL.
        if (!(m_flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        if (m_voice)
            AudioVoiceSetGain(m_voice, MbGain(volume));
        return DS_OK;
    }

    HRESULT SetPan(i32 pan) override {
        if (HRESULT hr = Enter("SetPan", "%d", pan))
            return hr;
        if (!(m_flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        if (m_voice)
            AudioVoiceSetPan(m_voice, pan);
        return DS_OK;
    }

    HRESULT SetFrequency(u32 frequency) override {
        if (HRESULT hr = Enter("SetFrequency", "%u", frequency))
            return hr;
        if (!(m_flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        // Zero skips the range check because it means the buffer's original rate.
        if (frequency && (frequency < 100 || frequency > 200000))
            return DSERR_INVALIDPARAM;
        // The pitch is relative to the buffer's own rate: 44100 on a 22050 Hz buffer gives 2.0,
        // and frequency 0 gives 1.0.
        if (m_voice)
            AudioVoiceSetPitch(m_voice, frequency ? (f32)frequency / (f32)m_format.nSamplesPerSec : 1.0f);
        return DS_OK;
    }

    HRESULT Stop() override {
        if (HRESULT hr = Enter("Stop"))
            return hr;
        if (m_voice)
            AudioVoiceStop(m_voice);
        return DS_OK;
    }

    HRESULT Unlock(void*, u32, void*, u32) override {
        // The write ends before Enter is asked, so a scripted Unlock fault reports failure without
        // leaving the write open.
        if (m_voice)
            AudioVoiceEndWrite(m_voice);
        return Enter("Unlock");
    }

    HRESULT Restore() override { return Enter("Restore"); }

    // 3-D settings, applied now or kept for the commit.
    void Set3d(int what, const f32* values, u32 apply) {
        std::lock_guard<std::recursive_mutex> guard(L().lock);
        if (what == 0) {
            memcpy(m_pending.place, values, sizeof(m_pending.place));
            m_pending.position = true;
        } else if (what == 1) {
            m_pending.minDistance = values[0];
            m_pending.minimum = true;
        } else {
            m_pending.maxDistance = values[0];
            m_pending.maximum = true;
        }
        // An immediate setting commits everything pending, so values deferred earlier on the same
        // buffer take effect with it.
        if (apply == DS3D_IMMEDIATE)
            Commit3d();
    }

    // Sends the changed values to the voice and clears the marks. Called from Set3d and from the
    // listener's commit, both of which hold the lock.
    void Commit3d() {
        if (!m_voice)
            return;
        if (m_pending.position)
            AudioVoiceSetPlace(m_voice, m_pending.place);
        // Both distances go out when either has changed, together with whether the buffer falls
        // silent beyond the maximum.
        if (m_pending.minimum || m_pending.maximum)
            AudioVoiceSetDistances(m_voice, m_pending.minDistance, m_pending.maxDistance,
                                   (m_flags & DSBCAPS_MUTE3DATMAXDISTANCE) != 0);
        m_pending.position = m_pending.minimum = m_pending.maximum = false;
    }

private:
    u32 m_flags;
    AudioVoice* m_voice;
    WAVEFORMATEX m_format;
    u32 m_bytes;
    Pending3d m_pending;
};

// A thin front with its own reference count. The values live in the DsBuffer, so several of these
// on one buffer share the same pending settings.
class Ds3dBuffer : public Counted<IDirectSound3DBuffer> {
public:
    // The reference keeps the buffer alive even if the caller releases its own buffer pointer
    // first.
    explicit Ds3dBuffer(DsBuffer* buffer) : m_buffer(buffer) { m_buffer->AddRef(); }
    ~Ds3dBuffer() override { m_buffer->Release(); }
    HRESULT QueryInterface(const GUID& iid, void** object) override { return m_buffer->QueryInterface(iid, object); }
    HRESULT SetPosition(f32 x, f32 y, f32 z, u32 apply) override {
        if (HRESULT hr = Enter("SetPosition3d", "%g %g %g %u", x, y, z, apply))
            return hr;
        f32 p[3] = {x, y, z};
        m_buffer->Set3d(0, p, apply);
        return DS_OK;
    }
    HRESULT SetMinDistance(f32 distance, u32 apply) override {
        if (HRESULT hr = Enter("SetMinDistance", "%g %u", distance, apply))
            return hr;
        m_buffer->Set3d(1, &distance, apply);
        return DS_OK;
    }
    HRESULT SetMaxDistance(f32 distance, u32 apply) override {
        if (HRESULT hr = Enter("SetMaxDistance", "%g %u", distance, apply))
            return hr;
        m_buffer->Set3d(2, &distance, apply);
        return DS_OK;
    }

private:
    DsBuffer* m_buffer;
};

class DsListener : public Counted<IDirectSound3DListener> {
public:
    // Holds the primary buffer for as long as the listener exists; the reference is returned in
    // the destructor.
    explicit DsListener(DsBuffer* primary) : m_primary(primary) { m_primary->AddRef(); }
    ~DsListener() override { m_primary->Release(); }
    HRESULT QueryInterface(const GUID& iid, void** object) override { return m_primary->QueryInterface(iid, object); }
    HRESULT SetPosition(f32 x, f32 y, f32 z, u32 apply) override {
        if (HRESULT hr = Enter("SetListenerPosition", "%g %g %g %u", x, y, z, apply))
            return hr;
        // Stored even when deferred; the commit, or any later immediate setting on this listener,
        // sends it.
        m_position[0] = x;
        m_position[1] = y;
        m_position[2] = z;
        if (apply == DS3D_IMMEDIATE)
            Apply();
        return DS_OK;
    }
    HRESULT SetOrientation(f32 xf, f32 yf, f32 zf, f32 xt, f32 yt, f32 zt, u32 apply) override {
        if (HRESULT hr = Enter("SetOrientation", "%g %g %g %g %g %g %u", xf, yf, zf, xt, yt, zt, apply))
            return hr;
        m_front[0] = xf;
        m_front[1] = yf;
        m_front[2] = zf;
        m_top[0] = xt;
        m_top[1] = yt;
        m_top[2] = zt;
        if (apply == DS3D_IMMEDIATE)
            Apply();
        return DS_OK;
    }
    HRESULT SetDistanceFactor(f32 factor, u32 apply) override {
        return Enter("SetDistanceFactor", "%g %u", factor, apply);
    }
    HRESULT SetRolloffFactor(f32 factor, u32 apply) override {
        if (HRESULT hr = Enter("SetRolloffFactor", "%g %u", factor, apply))
            return hr;
        // Reaches the voices only through Apply, which also shares it with buffers created later.
        m_rolloff = factor;
        if (apply == DS3D_IMMEDIATE)
            Apply();
        return DS_OK;
    }
    HRESULT CommitDeferredSettings() override {
        if (HRESULT hr = Enter("CommitDeferredSettings"))
            return hr;
        // The listener and all buffers change between this and AudioEndUpdate, so the whole commit
        // is one bracketed update.
        AudioBeginUpdate();
        Apply();
        {
            std::lock_guard<std::recursive_mutex> guard(L().lock);
            // Visits every live buffer, though those without a voice return at once and those with
            // nothing pending send nothing.
            for (DsBuffer* b : L().buffers)
                b->Commit3d();
        }
        AudioEndUpdate();
        return DS_OK;
    }

private:
    // Sends position, orientation and rolloff together, whichever of them changed, so one
    // immediate call also applies the others stored earlier.
    void Apply() {
        AudioSetListener(m_position, m_front, m_top);
        std::lock_guard<std::recursive_mutex> guard(L().lock);
        // Stored under the same lock as the walk below, so a buffer being created either is in the
        // list already or reads the new value in its constructor.
        L().rolloff = m_rolloff;
        for (DsBuffer* b : L().buffers)
            if (b->Voice() && b->Is3d())
                AudioVoiceSetRolloff(b->Voice(), m_rolloff);
    }

    DsBuffer* m_primary;
    f32 m_position[3] = {0, 0, 0};
    // Facing along +z with +y up, the DirectSound default orientation.
    f32 m_front[3] = {0, 0, 1};
    f32 m_top[3] = {0, 1, 0};
    f32 m_rolloff = 1.0f;
};

f32 Clamp01(f32 v) {
    // NaN and the infinities become 1, full level; std::clamp alone would pass a NaN through.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}

class DsPropertySet : public Counted<IKsPropertySet> {
public:
    explicit DsPropertySet(DsBuffer* buffer) : m_buffer(buffer) { m_buffer->AddRef(); }
    ~DsPropertySet() override { m_buffer->Release(); }
    HRESULT QueryInterface(const GUID& iid, void** object) override { return m_buffer->QueryInterface(iid, object); }

    // Reading properties back is not offered; the returned size is zeroed so the caller does not
    // use a stale count.
    HRESULT Get(const GUID&, u32, void*, u32, void*, u32, u32* returned) override {
        if (returned)
            *returned = 0;
        return E_NOTIMPL;
    }

    // Accepts only whole parameter blocks of supported sets. The block is recorded first and then
    // translated for the audio output according to its GUID.
    HRESULT Set(const GUID& id, u32 property, void*, u32, void* data, u32 bytes) override {
        const PropertySet* set = FindSet(id);
        if (HRESULT hr = Enter("PropertySet", "%s %u %u", set ? set->name : "?", property, bytes))
            return hr;
        // SetSupported is asked first because it rejects a null set, whose name is read below.
        if (!SetSupported(set) || property != DSPROPERTY_EAX_ALLPARAMETERS || !data)
            return E_NOTIMPL;
        {
            std::lock_guard<std::recursive_mutex> guard(L().lock);
            L().lastProperty.assign(static_cast<u8*>(data), static_cast<u8*>(data) + bytes);
            L().lastPropertySet = set->name;
        }
        // The size check keeps the cast from reading past the caller's data; a longer block is
        // accepted and its tail ignored.
        if (id == DSPROPSETID_EAX20_ListenerProperties && bytes >= sizeof(EAXLISTENERPROPERTIES))
            return Listener2(*static_cast<const EAXLISTENERPROPERTIES*>(data));
        if (id == DSPROPSETID_EAX30_ListenerProperties && bytes >= sizeof(EAX30LISTENERPROPERTIES))
            return Listener3(*static_cast<const EAX30LISTENERPROPERTIES*>(data));
        if (id == DSPROPSETID_EAX20_BufferProperties && bytes >= sizeof(EAXBUFFERPROPERTIES)) {
            auto& b = *static_cast<const EAXBUFFERPROPERTIES*>(data);
            return Buffer(b.lDirect, b.lDirectHF, b.lRoom, b.lRoomHF, b.lObstruction, b.lOcclusion,
                          b.flOcclusionRoomRatio);
        }
        if (id == DSPROPSETID_EAX30_BufferProperties && bytes >= sizeof(EAX30BUFFERPROPERTIES)) {
            auto& b = *static_cast<const EAX30BUFFERPROPERTIES*>(data);
            // EAX 3 adds an exclusion level that dampens only the reverb send, so it is added to
            // the room level: -500 room with -1500 exclusion gives -2000, a gain of 0.1.
            return Buffer(b.lDirect, b.lDirectHF, b.lRoom + b.lExclusion, b.lRoomHF, b.lObstruction, b.lOcclusion,
                          b.flOcclusionRoomRatio);
        }
        return DS_OK;
    }

    // Answers for the set as a whole: the property number is recorded but does not affect the
    // result.
    HRESULT QuerySupport(const GUID& id, u32 property, u32* support) override {
        const PropertySet* set = FindSet(id);
        if (HRESULT hr = Enter("QuerySupport", "%s %u", set ? set->name : "?", property))
            return hr;
        if (!support)
            return DSERR_INVALIDPARAM;
        *support = SetSupported(set) ? KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET : 0;
        return *support ? DS_OK : E_NOTIMPL;
    }

private:
    HRESULT Listener2(const EAXLISTENERPROPERTIES& p) {
        AudioReverb r;
        // The lowest room level, -10000, switches the reverb off; -9999 leaves it on.
        r.on = p.lRoom > -10000;
        // The low-frequency, echo, modulation and reference fields are not filled here, so they
        // stay as AudioReverb constructs them.
        r.room = p.lRoom;
        r.roomHf = p.lRoomHF;
        r.roomRolloff = p.flRoomRolloffFactor;
        r.decayTime = p.flDecayTime;
        r.decayHfRatio = p.flDecayHFRatio;
        r.reflections = p.lReflections;
        r.reflectionsDelay = p.flReflectionsDelay;
        r.reverb = p.lReverb;
        r.reverbDelay = p.flReverbDelay;
        r.diffusion = p.flEnvironmentDiffusion;
        r.airAbsorptionHf = p.flAirAbsorptionHF;
        AudioSetReverb(r);
        return DS_OK;
    }
    HRESULT Listener3(const EAX30LISTENERPROPERTIES& p) {
        AudioReverb r;
        r.on = p.lRoom > -10000;
        r.room = p.lRoom;
        r.roomHf = p.lRoomHF;
        // This and the other low-frequency, echo, modulation and reference fields below are what
        // Listener3 passes on beyond Listener2.
        r.roomLf = p.lRoomLF;
        r.roomRolloff = p.flRoomRolloffFactor;
        r.decayTime = p.flDecayTime;
        r.decayHfRatio = p.flDecayHFRatio;
        r.decayLfRatio = p.flDecayLFRatio;
        r.reflections = p.lReflections;
        r.reflectionsDelay = p.flReflectionsDelay;
        r.reverb = p.lReverb;
        r.reverbDelay = p.flReverbDelay;
        r.diffusion = p.flEnvironmentDiffusion;
        r.echoTime = p.flEchoTime;
        r.echoDepth = p.flEchoDepth;
        r.modulationTime = p.flModulationTime;
        r.modulationDepth = p.flModulationDepth;
        r.airAbsorptionHf = p.flAirAbsorptionHF;
        r.hfReference = p.flHFReference;
        r.lfReference = p.flLFReference;
        AudioSetReverb(r);
        return DS_OK;
    }
    // The direct path takes the direct level, less obstruction and occlusion; the reverb send
    // the room level, less occlusion by its room ratio.
    HRESULT Buffer(i32 direct, i32 directHf, i32 room, i32 roomHf, i32 obstruction, i32 occlusion, f32 roomRatio) {
        // Without a voice there is nothing to filter.
        if (!m_buffer->Voice())
            return DSERR_INVALIDCALL;
        // A ratio that is not finite counts as 1, because converting NaN or infinity to an integer
        // below would be undefined.
        f32 ratio = std::isfinite(roomRatio) ? roomRatio : 1.0f;
        // Levels add in hundredths of a decibel before conversion, which equals multiplying the
        // gains: direct -500 with occlusion -1500 gives -2000, so 0.1.
        f32 dGain = MbGain(direct + occlusion);
        f32 dHf = MbGain(directHf + obstruction);
        // Room -1000 with occlusion -2000 and ratio 0.5 gives -1000 - 1000 = -2000, again 0.1; the
        // scaled part is cut toward zero.
        f32 rGain = MbGain(room + (i32)((f32)occlusion * ratio));
        f32 rHf = MbGain(roomHf);
        AudioVoiceSetFilters(m_buffer->Voice(), Clamp01(dGain), Clamp01(dHf), Clamp01(rGain), Clamp01(rHf));
        return DS_OK;
    }

    DsBuffer* m_buffer;
};

// The buffer interfaces return this object with one more reference. The others return a new object
// whose first reference belongs to the caller and which holds its own reference on this buffer.
HRESULT DsBuffer::QueryInterface(const GUID& iid, void** object) {
    if (!object)
        return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (iid == IID_IDirectSoundBuffer || iid == IID_IDirectSoundBuffer8) {
        AddRef();
        *object = static_cast<IDirectSoundBuffer8*>(this);
        return DS_OK;
    }
    // The listener belongs to a primary buffer created with 3-D control; secondary buffers give
    // the 3-D buffer interface instead.
    if (iid == IID_IDirectSound3DListener && IsPrimary() && Is3d()) {
        *object = static_cast<IDirectSound3DListener*>(new DsListener(this));
        return DS_OK;
    }
    if (iid == IID_IDirectSound3DBuffer && !IsPrimary() && Is3d()) {
        *object = static_cast<IDirectSound3DBuffer*>(new Ds3dBuffer(this));
        return DS_OK;
    }
    if (iid == IID_IKsPropertySet && !IsPrimary()) {
        if (HRESULT hr = Enter("QueryPropertySet"))
            return hr;
        // Effects need a buffer flagged as hardware and a nonzero EAX version, so a software
        // buffer is refused even when EAX is available.
        if (!IsHardware() || !EaxVersion())
            return E_NOINTERFACE;
        *object = static_cast<IKsPropertySet*>(new DsPropertySet(this));
        return DS_OK;
    }
    return E_NOINTERFACE;
}

class DsDevice : public Counted<IDirectSound8> {
public:
    ~DsDevice() override {
        // The lock covers the close as well, so DirectSoundCreate8 on another thread cannot open
        // the output until this one has shut.
        std::lock_guard<std::recursive_mutex> guard(L().lock);
        L().deviceOpen = false;
        // Reset so that 3-D buffers made on the next device do not start with this one's rolloff.
        L().rolloff = 1.0f;
        AudioClose();
    }

    HRESULT QueryInterface(const GUID&, void** object) override {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, IUnknown* outer) override {
        // Null descriptions are logged as zeros, because the call is recorded before its
        // parameters are checked.
        if (HRESULT hr = Enter("CreateSoundBuffer", "size %u flags %#x bytes %u", desc ? desc->dwSize : 0,
                               desc ? desc->dwFlags : 0, desc ? desc->dwBufferBytes : 0))
            return hr;
        Layer& l = L();
        if (!desc || !buffer || outer)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        // Two sizes of the description are accepted, the current one and the shorter, older one;
        // the fields read below are used for both.
        if (desc->dwSize != DSBUFFERDESC_SIZE && desc->dwSize != DSBUFFERDESC1_SIZE)
            return DSERR_INVALIDPARAM;
        // Lets a test play a system that knows only the older description, so the caller's
        // fallback can be exercised.
        if (desc->dwSize == DSBUFFERDESC_SIZE && l.testing && l.script.refuseDescriptionSize36)
            return DSERR_INVALIDPARAM;
        u32 flags = desc->dwFlags;
        if ((flags & DSBCAPS_LOCHARDWARE) && (flags & DSBCAPS_LOCSOFTWARE))
            return DSERR_INVALIDPARAM;
        if (flags & DSBCAPS_PRIMARYBUFFER) {
            if ((flags & DSBCAPS_CTRL3D) && l.testing && l.script.refusePrimary3d)
                return DSERR_CONTROLUNAVAIL;
            // The primary starts as 16-bit stereo at 22050 Hz: 4 bytes per frame, 22050 * 4 =
            // 88200 bytes per second. SetFormat can replace it.
            WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
            *buffer = new DsBuffer(flags, nullptr, format, 0);
            return DS_OK;
        }
        const WAVEFORMATEX* f = desc->lpwfxFormat;
        // Only 16-bit PCM in mono or stereo is taken, from 4 bytes, one stereo frame, up to
        // 0x0FFFFFFF.
        if (!f || f->wFormatTag != WAVE_FORMAT_PCM || f->wBitsPerSample != 16 || (f->nChannels != 1 && f->nChannels != 2) ||
            desc->dwBufferBytes < 4 || desc->dwBufferBytes > 0x0FFFFFFF)
            return DSERR_BADFORMAT;
        // A 3-D source is a single point in space, so it must be mono.
        if ((flags & DSBCAPS_CTRL3D) && f->nChannels != 1)
            return DSERR_INVALIDPARAM;
        if (flags & DSBCAPS_LOCHARDWARE) {
            bool is3d = (flags & DSBCAPS_CTRL3D) != 0;
            // With a limit of 32, the 32nd buffer is created and the 33rd refused. The count
            // itself rises in the DsBuffer constructor, so a failure further down leaves it
            // unchanged.
            if ((is3d ? l.hardware3d : l.hardware2d).load() >= HardwareLimit(is3d))
                return DSERR_ALLOCATED;
        }
        AudioVoice* voice = AudioVoiceCreate(f->nChannels, f->nSamplesPerSec, desc->dwBufferBytes,
                                             (flags & DSBCAPS_CTRL3D) != 0);
        if (!voice)
            return DSERR_OUTOFMEMORY;
        // A buffer not requested in hardware is marked as software, so GetCaps reports a definite
        // location.
        if (!(flags & DSBCAPS_LOCHARDWARE))
            flags |= DSBCAPS_LOCSOFTWARE;
        *buffer = new DsBuffer(flags, voice, *f, desc->dwBufferBytes);
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override {
        if (HRESULT hr = Enter("DuplicateSoundBuffer"))
            return hr;
        if (!original || !duplicate)
            return DSERR_INVALIDPARAM;
        // The cast relies on the original having come from this layer's CreateSoundBuffer or
        // DuplicateSoundBuffer.
        auto* from = static_cast<DsBuffer*>(original);
        if (from->IsPrimary() || !from->Voice())
            return DSERR_INVALIDCALL;
        // A duplicate inherits the hardware flag and takes a place of its own, so the same limit
        // applies as for a new buffer.
        if (from->IsHardware() && (from->Is3d() ? L().hardware3d : L().hardware2d).load() >= HardwareLimit(from->Is3d()))
            return DSERR_ALLOCATED;
        DSBCAPS caps{};
        from->GetCaps(&caps);
        *duplicate = new DsBuffer(from->Flags(), AudioVoiceDuplicate(from->Voice()), from->Format(), caps.dwBufferBytes);
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(void* window, u32 level) override {
        if (HRESULT hr = Enter("SetCooperativeLevel", "%u", level))
            return hr;
        if (!window)
            return DSERR_INVALIDPARAM;
        // Only the priority level can be refused by a script; otherwise the level is recorded and
        // has no further effect here.
        if (level == DSSCL_PRIORITY && L().testing && L().script.refusePriority)
            return DSERR_PRIOLEVELNEEDED;
        return DS_OK;
    }

    HRESULT GetSpeakerConfig(u32* config) override {
        if (HRESULT hr = Enter("GetSpeakerConfig"))
            return hr;
        if (!config)
            return DSERR_INVALIDPARAM;
        *config = L().testing ? L().script.speakerConfig : m_speakers;
        return DS_OK;
    }

    HRESULT SetSpeakerConfig(u32 config) override {
        if (HRESULT hr = Enter("SetSpeakerConfig", "%u", config))
            return hr;
        m_speakers = config;
        return DS_OK;
    }

private:
    u32 m_speakers = DSSPEAKER_STEREO;
};

std::vector<std::string> Devices() {
    Layer& l = L();
    // An empty device list in the script means the real devices are listed, even in test mode.
    if (l.testing && !l.script.devices.empty())
        return l.script.devices;
    return AudioListDevices();
}

// Builds the GUID from the list position, so the same index gives the same GUID in
// DirectSoundEnumerateA and GetDeviceID. Index 2 gives 0x5A0A0002 in the first field and 2 in the
// last byte.
GUID DeviceGuid(u32 index) {
    return {0x5A0A0000u + index, 0x7A1D, 0x4C0E, {0x9A, 0x3E, 0x0A, 0x10, 0x5D, 0x00, 0x00, (u8)index}};
}

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** ds, IUnknown* outer) {
    if (HRESULT hr = Enter("DirectSoundCreate8"))
        return hr;
    // Null, GUID_NULL and the default playback GUID all mean the default device; any other is
    // refused, as is aggregation.
    if (!ds || outer || (device && *device != DSDEVID_DefaultPlayback && *device != GUID_NULL))
        return DSERR_INVALIDPARAM;
    *ds = nullptr;
    Layer& l = L();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    if (l.deviceOpen)
        return DSERR_ALLOCATED;
    AudioOpenParams params;
    params.loopback = l.testing && l.script.loopback;
    // A failed open leaves deviceOpen false, so the caller may try again.
    if (!AudioOpen(params))
        return DSERR_NODRIVER;
    l.deviceOpen = true;
    *ds = new DsDevice;
    return DS_OK;
}

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
    if (HRESULT hr = Enter("DirectSoundEnumerateA"))
        return hr;
    if (!callback)
        return DSERR_INVALIDPARAM;
    std::vector<std::string> devices = Devices();
    for (u32 i = 0; i < devices.size(); ++i) {
        // Lives for one turn of the loop, so a callback that wants to keep the GUID must copy it;
        // the same goes for the name, which ends with the list.
        GUID g = DeviceGuid(i);
        // A false return from the callback stops the enumeration, which still counts as a success.
        if (!callback(&g, devices[i].c_str(), MODULE_NAME, context))
            break;
    }
    return DS_OK;
}

HRESULT GetDeviceID(const GUID* source, GUID* dest) {
    if (HRESULT hr = Enter("GetDeviceID"))
        return hr;
    if (!source || !dest)
        return DSERR_INVALIDPARAM;
    if (*source != DSDEVID_DefaultPlayback)
        return DSERR_INVALIDPARAM;
    // The default maps to the first device listed, so an empty list has nothing to return.
    if (Devices().empty())
        return DSERR_NODRIVER;
    *dest = DeviceGuid(0);
    return DS_OK;
}

struct LibraryEntry {
    const char* name;
    void* proc;
};
// The entry points by exported name. Their types are lost in void*, so a caller must cast each
// back to the exact signature.
const LibraryEntry DSOUND_ENTRIES[] = {
    {"DirectSoundCreate8", reinterpret_cast<void*>(&DirectSoundCreate8)},
    {"DirectSoundEnumerateA", reinterpret_cast<void*>(&DirectSoundEnumerateA)},
    {"GetDeviceID", reinterpret_cast<void*>(&GetDeviceID)},
};

}  // namespace

struct DsLibrary {
    u32 opens = 0;
};

DsLibrary* DsLoadLibrary(const char* name) {
    // Each successful load returns this same object; only its open count grows.
    static DsLibrary dsound;
    // A scripted fault with any nonzero result makes the load fail, whatever the name.
    if (Enter("LoadLibrary", "%s", name ? name : ""))
        return nullptr;
    // File names on Windows ignore case, so "DSOUND.DLL" is accepted too.
    if (!name || strcasecmp(name, "dsound.dll") != 0)
        return nullptr;
    Layer& l = L();
    if (l.testing && l.script.missingLibrary)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    dsound.opens++;
    return &dsound;
}

void* DsGetProcAddress(DsLibrary* library, const char* name) {
    if (!library || !name)
        return nullptr;
    Layer& l = L();
    // A script can hide single entries, so a test sees the library load but a lookup fail.
    if (l.testing)
        for (const std::string& missing : l.script.missingEntries)
            if (missing == name)
                return nullptr;
    for (const LibraryEntry& e : DSOUND_ENTRIES)
        if (!strcmp(e.name, name))
            return e.proc;
    return nullptr;
}

void DsFreeLibrary(DsLibrary* library) {
    // The result is ignored because freeing returns nothing; the call is still recorded.
    Enter("FreeLibrary");
    std::lock_guard<std::recursive_mutex> guard(L().lock);
    // The count stops at zero, so an extra free does not wrap the unsigned number.
    if (library && library->opens)
        library->opens--;
}

const char* DsSystemDirectory() {
    return "C:\\Windows\\System32";
}

bool DsGetDriverVersion(const char* path, DsDriverVersion* version) {
    if (Enter("GetFileVersionInfo", "%s", path ? path : ""))
        return false;
    if (!path || !version)
        return false;
    Layer& l = L();
    // A script supplies a version only when its infoBytes is nonzero; otherwise even test mode
    // reads the real one.
    if (l.testing && l.script.version.infoBytes) {
        *version = l.script.version;
        return true;
    }
    // OpenAL's version text ("1.1 ALSOFT 1.19.1") gives the driver's version numbers.
    memset(version, 0, sizeof(*version));
    const char* text = AudioGetVersion();
    const char* soft = strstr(text, "ALSOFT ");
    // These stay 0 where the text has no such part, so an unknown driver reports version 0.0.0.
    unsigned major = 0, minor = 0, patch = 0;
    // Skips the seven characters of "ALSOFT " to reach the numbers; a shorter version such as
    // "1.19" leaves patch at 0.
    if (soft)
        sscanf(soft + 7, "%u.%u.%u", &major, &minor, &patch);
    version->infoBytes = 1024;
    // Packed as in Windows version information, 16 bits per part: 1.19.1 gives 0x00010013 here and
    // 0x00010000 below.
    version->fileVersionMs = (major & 0xffff) << 16 | (minor & 0xffff);
    version->fileVersionLs = (patch & 0xffff) << 16;
    version->english = true;
    // Cuts a long vendor name to fit and keeps it terminated.
    snprintf(version->companyName, sizeof(version->companyName), "%s", AudioGetVendor());
    return true;
}

// Starts a clean record with the given script. Buffers, hardware counts and an open device carry
// over, so a test that needs them empty must release its objects first.
void DsTestBegin(const DsTestScript& script) {
    Layer& l = L();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.testing = true;
    l.script = script;
    l.calls.clear();
    // One zero per fault; Enter indexes this list by the fault's position.
    l.faultCounts.assign(script.faults.size(), 0);
    l.lastProperty.clear();
    l.lastPropertySet.clear();
}

void DsTestEnd() {
    Layer& l = L();
    std::lock_guard<std::recursive_mutex> guard(l.lock);
    l.testing = false;
    l.script = DsTestScript();
    // The record goes with the script, so DsTestCalls must be read before the test ends. The last
    // property set is kept until the next DsTestBegin.
    l.calls.clear();
    l.faultCounts.clear();
}

std::vector<std::string> DsTestCalls() {
    std::lock_guard<std::recursive_mutex> guard(L().lock);
    // Returns a copy made under the lock, so the caller can go through it while other calls are
    // still being recorded.
    return L().calls;
}

u32 DsTestHardwareBuffers() {
    // Counts live buffers with the hardware flag, 2-D and 3-D together, so it returns to its
    // earlier value once they are released.
    return L().hardware2d.load() + L().hardware3d.load();
}

// Gives the bytes, and on request the name, of the last set that passed the support check; both
// are empty if none was written since the test began.
std::vector<u8> DsTestLastProperty(std::string* setName) {
    std::lock_guard<std::recursive_mutex> guard(L().lock);
    if (setName)
        *setName = L().lastPropertySet;
    return L().lastProperty;
}
