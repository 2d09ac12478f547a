// A device on the recording back end with the graphics core's own textures, materials, geosets
// and models, for post-processing's tests: each frame's stream summed up as one line per
// operation, with targets and pass materials named.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrId.h"
#include "Engine/Services/PostProc/PostProc.h"

namespace PostProcTest {

class Fixture : public testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Metrics of a device that qualifies: caps, video memory, shader level, 1,024 x 768.
    void Qualify();
    void SetMetric(u32 metric, u32 value);
    // The next frames find the device lost (its last answer DDI_DEVICE_LOST).
    bool m_lost = false;

    // A scene model (a quad of one solid colour) and an after-effect model (sort order 16).
    HGrModel SceneModel();
    HGrModel AfterModel();

    // One frame: update, render, end of frame; the frame's operations.
    std::vector<std::string> Frame(const PostProcModelArray* scene, const PostProcModelArray* after, u32 clearAll = 0,
                                   float dt = 1.0f / 60);
    // The operations recorded since the last call, one per record that matters:
    //   "flush" at the end of each run that held any of the others;
    //   "clear <flags>", "target <index or back> depth <0|1>", "copy <index>", "reset", "present";
    //   "draw <material>" per pass draw, followed by the constants its material reads, as
    //   "  Name = x y z w"; "draw model <colour>" for the first draw of any other material.
    std::vector<std::string> Take();
    // The render flags `model` was queued with, once per queueing, up to the last Take().
    std::vector<u32> QueuedModes(HGrModel model) const;

    HGrDevice m_device = nullptr;
    std::vector<const void*> m_handles;
    std::vector<std::pair<const CIGrIdObject*, u32>> m_queued;
    // The recorder's dump (GrRecorder::Dump) of the records up to the last Take().
    std::string m_dump;
};

// The operations without the flushes and constants: the shape of a frame.
std::vector<std::string> Ops(const std::vector<std::string>& lines);

}  // namespace PostProcTest
