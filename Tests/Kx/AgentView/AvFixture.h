// The agent views' test fixture: the agent engine of Tests/Engine/Agent on the map fake, a
// current map (the default one, x and y from -3,072 to 3,072), a device on the recording back end, the views'
// table with the fake's map answers and every later stage recorded by name, a frame that
// records the views' UI messages, and the views started.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Map/Map.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvGhost.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvSelect.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Model/MdlApi.h"
#include "Tests/Engine/Agent/AgFixture.h"
#include "Tests/Engine/Model/MdlLoadFixtures.h"
#include "Tests/Support/AvTestView.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/MapFake.h"

namespace AvTest {

using TestSupport::AvTestView;

// One UI message the views broadcast: its id and words (a bare value as one word).
struct Heard {
    u32 msg;
    std::vector<uintptr_t> words;
};

inline std::vector<Heard>& HeardList() {
    static std::vector<Heard> s_heard;
    return s_heard;
}

inline bool IsAvMsg(u32 id) {
    switch (id) {
    case UI_MSG_CHAR_VIEW_CREATED:
    case UI_MSG_CHAR_VIEW_DESTROYED:
    case UI_MSG_AGENT_FLOAT_TEXT:
    case UI_MSG_AGENT_FLOAT_NUMBER:
    case UI_MSG_AGENT_FLOAT_EFFECT:
    case UI_MSG_AGENT_TEXT_SHOW:
    case UI_MSG_AGENT_TEXT_HIDE:
    case UI_MSG_AGENT_TEXT_UPDATE:
    case UI_MSG_TARGET_CHANGED:
    case UI_MSG_FOCUS_AGENT_CHANGED:
    case UI_MSG_AGENT_INIT_REPORTING:
    case UI_MSG_ITEM_PICKUP_DONE: return true;
    default: return false;
    }
}

inline i32 RecorderProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (!IsAvMsg(hdr.msgId))
        return FrameDefProc(hdr, wparam, lparam);
    Heard h{hdr.msgId, {}};
    if (lparam) {
        const uintptr_t* words = (const uintptr_t*)wparam;
        h.words.assign(words, words + lparam);
    } else {
        h.words = {wparam};
    }
    HeardList().push_back(h);
    return 0;
}

// The names of the later stages' steps, in the order they were called.
inline std::vector<std::string>& Steps() {
    static std::vector<std::string> s_steps;
    return s_steps;
}

inline void Step(const char* name) {
    Steps().push_back(name);
}

// The table with every later stage's step recorded by name, and the fake map's answers.
inline AvModuleProcs RecordingProcs() {
    AvModuleProcs p{};
    p.footprintInit = [] { Step("footprintInit"); };
    p.shadowInit = [] { Step("shadowInit"); };
    p.charInit = [] { Step("charInit"); };
    p.soundInit = [] { Step("soundInit"); };
    p.musicInit = [] { Step("musicInit"); };
    p.streakShutdown = [] { Step("streakShutdown"); };
    p.projShutdown = [] { Step("projShutdown"); };
    p.musicShutdown = [] { Step("musicShutdown"); };
    p.soundShutdown = [] { Step("soundShutdown"); };
    p.flagShutdown = [] { Step("flagShutdown"); };
    p.charShutdown = [] { Step("charShutdown"); };
    p.mannequinShutdown = [] { Step("mannequinShutdown"); };
    p.animSetShutdown = [] { Step("animSetShutdown"); };
    p.gadgetDropShutdown = [] { Step("gadgetDropShutdown"); };
    p.shadowShutdown = [] { Step("shadowShutdown"); };
    p.footprintShutdown = [] { Step("footprintShutdown"); };
    p.retryPendingEffects = [] { Step("retryPendingEffects"); };
    p.musicUpdate = [](f32) { Step("musicUpdate"); };
    p.shadowTransitionFinish = [] { Step("shadowTransitionFinish"); };
    p.charAdvanceStats = [](f32) { Step("charAdvanceStats"); };
    p.compositeRefreshPending = [] { Step("compositeRefreshPending"); };
    p.shadowUpdateNear = [] { Step("shadowUpdateNear"); };
    p.footprintGather = [](f32, TArray<HGrModel>*) { Step("footprintGather"); };
    p.projUpdateAll = [](f32, TArray<HGrModel>*) { Step("projUpdateAll"); };
    p.streakUpdateAll = [](f32, TArray<HGrModel>*) { Step("streakUpdateAll"); };
    p.advancePointerBob = [](f32) { Step("advancePointerBob"); };
    p.mannequinGather = [](TArray<HGrModel>*) { Step("mannequinGather"); };
    TestSupport::MapFakeFillAvProcs(&p);
    return p;
}

// Packed models (and other files) in an archive of the test's own, built on the recording device.
class ModelFiles {
public:
    ModelFiles() {
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, GrGeosetCreate);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, GrModelCreateWith);
    }
    ~ModelFiles() {
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, nullptr);
        ModelFlushCache();
    }
    ModelFiles(const ModelFiles&) = delete;
    ModelFiles& operator=(const ModelFiles&) = delete;
    void Put(u32 fileId, const MpModel& model) { PutBytes(fileId, MdlLoadTest::Str(MpPackModel(model))); }
    void PutBytes(u32 fileId, const std::string& bytes) { m_archive.Put(fileId, bytes); }
    TestSupport::TestArchive& Archive() { return m_archive; }
    static std::u16string Path(u32 fileId) { return MdlLoadTest::ArchivePath(fileId); }
    // A new model of the file at the point.
    static HModel Make(u32 fileId, const f32 at[3] = nullptr) {
        const f32 origin[3] = {0, 0, 0};
        return ModelCreate(Path(fileId).c_str(), at ? at : origin, 2);
    }

private:
    TestSupport::TestArchive m_archive;
};

class AvFixture : public AgTest::AgentFixture {
protected:
    void SetUp() override {
        m_contextFlags = PROP_CONTEXT_INTERACTIVE;
        AgentFixture::SetUp();
        TimeSetReal(TimeSecondsToFile(600), 1000);
        MapLoad(u"no such map");
        f32 rect[4];
        MapGetRect(rect);
        m_mapRect = {rect[0], rect[1], rect[2], rect[3]};
        HeardList().clear();
        Steps().clear();
        m_procs = RecordingProcs();
        AvSetModuleProcs(&m_procs);
        m_root = FrameCreate(0, 0, 0, RecorderProc, 0, nullptr);
        for (u32 id = 0x10000007; id <= 0x100000F4; ++id)
            if (IsAvMsg(id))
                FrameRegisterBroadcast(m_root, id);
        AvInitialize();
        const f32 eye[3] = {3000, 2000, -600}, target[3] = {3000, 3000, 0};
        AvSetCamera(eye, target);
    }
    void TearDown() override {
        AvShutdown();
        AvSetModuleProcs(nullptr);
        FrameDestroy(m_root);
        FrameResetGlobals();
        MapDestroy();
        AgentFixture::TearDown();
    }

    // An agent of the engine standing at (x, y) facing (dirX, dirY).
    void Agent(u32 id, f32 x, f32 y, u32 plane = 0, f32 dirX = 1, f32 dirY = 0) {
        AgTest::Add a;
        a.id = id;
        a.x = x;
        a.y = y;
        a.plane = plane;
        a.dirX = dirX;
        a.dirY = dirY;
        AddAgent(a);
    }
    // A view over a new agent.
    AvTestView* View(u32 id, f32 x, f32 y, u32 type = AV_TYPE_GADGET, f32 radius = 30, f32 height = 80,
                     u32 penalty = 0) {
        Agent(id, x, y);
        return TestSupport::AvTestViewAdd(id, type, radius, height, penalty);
    }
    // One frame of the views and of both clocks.
    void Frame(f32 seconds = 0.016f) {
        AvFrameUpdate(seconds);
        TimeSync((u32)std::lround(seconds * 1000));
    }
    // The render gather with the camera where it is; the views' references closed again (the
    // other passes' items are the models' own).
    void Gather(f32 seconds = 0.016f) {
        TArray<HGrModel> items;
        u32 start = 0, count = 0;
        AvGatherRender(seconds, &items, &start, &count);
        for (u32 i = start; i < start + count; ++i)
            HandleClose(items[i]);
    }
    static std::vector<Heard> Take(u32 msg) {
        std::vector<Heard> out;
        for (const Heard& h : HeardList())
            if (h.msg == msg)
                out.push_back(h);
        return out;
    }

    GrFake::ScopedDevice m_device;
    AvModuleProcs m_procs{};
    FrameId m_root = 0;
    TestSupport::MapFakeRect m_mapRect{};
};

}  // namespace AvTest
