// What the environment's tests share: a property context with a clock, a device on the recording
// back end, the haze records the device queued, and environments built in memory (the default
// global and circles added to it).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Tests/Support/GrFake.h"

namespace EnvTest {

// A haze (type DDI_CMD_HAZE: colour, near, far) or haze range (DDI_CMD_HAZE_RANGE: a, b) the
// device queued.
struct HazeRecord {
    u32 type;
    u32 color;
    f32 a, b;
};

// The haze records of queue 2, which is emptied.
inline std::vector<HazeRecord> TakeHaze(HGrDevice device) {
    const std::vector<u32> w = GrFake::DeviceQueueWords(device, 2);
    std::vector<HazeRecord> out;
    for (size_t i = 0; i + 1 < w.size() && w[i] >= 8; i += w[i] / 4) {
        f32 f[3];
        if (w[i + 1] == DDI_CMD_HAZE) {
            std::memcpy(f, &w[i + 3], 8);
            out.push_back({DDI_CMD_HAZE, w[i + 2], f[0], f[1]});
        } else if (w[i + 1] == DDI_CMD_HAZE_RANGE) {
            std::memcpy(f, &w[i + 2], 8);
            out.push_back({DDI_CMD_HAZE_RANGE, 0, f[0], f[1]});
        }
    }
    GrFake::DeviceClearQueues(device);
    return out;
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContext();
        TimeSetReal(TimeSecondsToFile(600), 100000);
        m_device = std::make_unique<GrFake::ScopedDevice>();
    }
    void TearDown() override {
        m_device.reset();
        GrSetModuleProcs(nullptr);
        TimeUseSystem();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        EXPECT_EQ(0u, EnvNameCount());
    }
    HGrDevice Device() const { return m_device->Get(); }

    PropContext* m_context = nullptr;
    std::unique_ptr<GrFake::ScopedDevice> m_device;
};

// An environment built in memory over the rect: the default global and circles added to it.
struct Built {
    CEnvironment* env = new CEnvironment;
    Built() { EnvSetDefaultValues(&env->global.values); }
    ~Built() {
        if (env)
            EnvDestroy(env);
    }
    EnvValues& Global() { return env->global.values; }
    EnvEntry* Circle(f32 x, f32 y, f32 inner, f32 outer, u32 flags) {
        auto entry = std::make_unique<EnvEntry>();
        entry->values = env->global.values;
        EnvEntryAddNameRefs(entry.get());
        entry->values.x = x, entry->values.y = y;
        entry->values.innerRadiusSq = inner * inner, entry->values.outerRadiusSq = outer * outer;
        entry->values.flags = flags;
        entry->index = (i32)env->regional.size();
        env->regional.push_back(std::move(entry));
        return env->regional.back().get();
    }
    void Tag(u32 id, i32 index, u32 flags) {
        env->tags.push_back(std::make_unique<EnvTag>(EnvTag{id, index, flags}));
        (index < 0 ? env->global : *env->regional[(u32)index]).tag = env->tags.back().get();
    }
    bool Place(const MapRect& rect = {-8192, -8192, 8192, 8192}) { return EnvSetup(env, rect, nullptr, nullptr); }
    const EnvValues& Update(f32 x, f32 y, f32 elapsed = 0.02f) {
        const f32 target[3] = {x, y, 0}, down[3] = {0, 0.6f, 0.8f};
        EnvUpdate(env, nullptr, elapsed, target, down);
        return env->lastValues;
    }
};

}  // namespace EnvTest
