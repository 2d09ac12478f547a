// Character creation's context on the game connection to the sandbox: the requests it sends as
// the server decodes them (id, then a 32-bit cell a field), and the local messages it
// broadcasts, in order, on the test clock.
#pragma once

#include <string>
#include <vector>

#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrameInt.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/CharCreate/CrContext.h"
#include "Tests/Kx/Item/ItemTestEnv.h"

namespace CrTest {

inline std::vector<std::pair<u32, uintptr_t>> s_local;

inline i32 LocalRecorder(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId >= CR_MSG_APPEARANCE && hdr.msgId <= CR_MSG_STATE) {
        s_local.push_back({hdr.msgId, wparam});
        return 0;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// A request as the sandbox decoded it: its id and its first cells.
using Sent = std::vector<u32>;

class Fixture : public ItemTest::Fixture {
public:
    FrameId m_listener = 0;
    size_t m_seen = 0;  // requests already taken by Taken()
    bool m_prefs = false;

    void Connect() {
        PrefLoad();
        m_prefs = true;
        Play("");
        s_local.clear();
        m_listener = FrameCreate(0, 0, 0, LocalRecorder, 0, nullptr);
        for (u32 msg : {CR_MSG_APPEARANCE, CR_MSG_SEX, CR_MSG_CHAPTER, CR_MSG_READY, CR_MSG_EQUIPMENT, CR_MSG_FLAGS,
                        CR_MSG_PROFESSION, CR_MSG_STATE})
            FrameRegisterBroadcast(m_listener, msg);
    }
    ~Fixture() override {
        if (m_listener)
            FrameDestroy(m_listener);
        // The frames' art (the colour pickers' selection band) is kept until the cache is flushed.
        FrameFlushArtCache();
        if (m_prefs)
            PrefUnload();
    }

    // The creation requests (0x5f, 0x83, 0x8a) the server decoded since the last call, waiting
    // until at least `expect` came and then a little longer for any that should not.
    std::vector<Sent> Taken(size_t expect) {
        Flush();
        auto creation = [&] {
            std::vector<Sent> out;
            for (const SbGcRequest& r : m_sandbox.Requests()) {
                if (r.channel != 0 || (r.id != 0x5f && r.id != 0x83 && r.id != 0x8a))
                    continue;
                out.push_back(r.id == 0x8a ? Sent{r.id} : Sent{r.id, r.Word(4), r.Word(8)});
            }
            return out;
        };
        Pump([&] { return creation().size() >= m_seen + expect; }, 5000);
        Settle(30);
        std::vector<Sent> all = creation();
        std::vector<Sent> fresh(all.begin() + (long)std::min(m_seen, all.size()), all.end());
        m_seen = all.size();
        return fresh;
    }
    u32 Count(u32 msg) const {
        u32 n = 0;
        for (const auto& m : s_local)
            n += m.first == msg;
        return n;
    }
};

}  // namespace CrTest
