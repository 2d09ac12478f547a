/*
 * Runs the device layer against a recording back end and a clock that moves only when a test
 * advances it. Calls write commands into a device's queues, a flush hands them to the back end,
 * and GrRecorder keeps the bytes of each run. Tests decode those runs, or read a queue's words
 * before it is flushed. GrRecorder's script sets what the back end answers and what it does while
 * a record runs. Render lists are shared by the program, so a test that fills them truncates them
 * first, and the records they point to must outlive the render call.
 */
#include "Engine/Gr/GrDevice.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Base/Os/Linux/OsTls.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrLight.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Engine/Gr/GrRender.h"
#include "Tests/Engine/Gr/GrModelUtil.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"

namespace GrDeviceTests {

namespace {

// Pins the clock: an interactive context whose clock the test advances. Lights are the real
// light module's, wired as the program wires it.
class GrDeviceTest : public ::testing::Test {
protected:
    // The context has to exist and be current before the clock is switched over to it. The script
    // is reset so that answers left by another test cannot leak in.
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContext();
        TimeSetReal(TimeSecondsToFile(600), 100000);
        GrRecorder::Install();
        GrRecorder::GetScript() = {};
        GrRecorder::Clear();
        GrFake::SetModuleProc(&GrModuleProcs::lightSelect, GrLightSelect);
        GrFake::SetModuleProc(&GrModuleProcs::lightResetSlots, GrLightResetSlots);
        GrFake::SetModuleProc(&GrModuleProcs::lightEndFrame, GrLightEndFrame);
        GrLightResetSlots();
    }
    // Undoes SetUp, going back to the system clock before the context that holds the pinned one is
    // destroyed. modelQueueForRender is cleared as well, since a test may have replaced it.
    void TearDown() override {
        GrRecorder::GetScript() = {};
        GrFake::SetModuleProc(&GrModuleProcs::lightSelect, nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::lightResetSlots, nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::lightEndFrame, nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::modelQueueForRender, nullptr);
        TimeUseSystem();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

// Copies the word, so the offset needs no alignment. There is no range check: the caller keeps
// offset + 4 within the bytes.
u32 W(const std::vector<u8>& bytes, u32 offset) {
    u32 v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// The records of the recorded runs as (queue, type) pairs, batches counted once.
std::vector<std::pair<u32, u32>> Types() {
    std::vector<std::pair<u32, u32>> out;
    for (const GrRecorder::Run& run : GrRecorder::Runs())
        for (u32 o = 0; o + 8 <= run.bytes.size();) {
            // A record starts with its size in bytes, followed by its type at offset 4.
            const u32 type = W(run.bytes, o + 4);
            out.push_back({run.queue, type});
            // The word at offset 12 of a batch is its length with all inner records, so the step
            // lands behind the whole batch.
            o += type == DDI_CMD_DRAW_BATCH ? W(run.bytes, o + 12) : W(run.bytes, o);
        }
    return out;
}

u32 CountType(u32 type) {
    u32 n = 0;
    for (auto [q, t] : Types())
        n += t == type;
    return n;
}

// The model id and submodel are derived from the shader and collage, so a draw in the output can
// be traced back to its record: shader 1 gives model 101, or 0x65. A dynaset id of 0xFFFFFFFF
// means none, which makes the draw a geoset draw.
GrSubmodelRecord Record(u32 order, float depth, u32 shader, u32 collage, u32 view) {
    GrSubmodelRecord r{};
    r.modelId = 100 + shader;
    r.submodel = collage;
    r.dynasetId = 0xFFFFFFFF;
    r.geosetId = 7;
    r.sortOrder = order;
    r.depth = depth;
    r.shaderId = shader;
    r.collageId = collage;
    r.viewId = view;
    r.color = 0xFF808080;
    return r;
}

TEST_F(GrDeviceTest, GoldenStream) {
    // A first device's slow frame leaves the frame-time carry at 0.
    {
        GrFake::ScopedDevice warm;
        GrDeviceEndFrame(warm.Get());
    }
    GrRecorder::Clear();
    // A real model stands for the frame's models; the queue below gives its records.
    GrTest::GroupPerWorldModel model({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {GR_MATRIX_IDENTITY});
    // Static, because the replacement procedure below captures nothing and the sort lists keep
    // pointers to these records until they are rendered.
    static std::vector<GrSubmodelRecord> s_records;
    s_records = {Record(2, 10, 1, 1, 1), Record(5, 20, 2, 2, 1), Record(13, 30, 3, 3, 1)};
    // Checks that the colour is halved channel by channel: FF becomes 7F in all four.
    s_records[2].materialFlags = GR_MATERIAL_HALF_COLOR;
    s_records[2].color = 0xFFFFFFFF;
    GrFake::SetModuleProc(&GrModuleProcs::modelQueueForRender, [](u32, CIGrIdObject*, u32, u32, GrSortLists& lists) {
        for (GrSubmodelRecord& r : s_records)
            lists[r.sortOrder].Add(&r);
    });
    HGrDevice dev = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    ASSERT_TRUE(dev);
    GrDeviceSetMode(dev, GR_MODE_WINDOWED);
    GrDeviceSetMetric(dev, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 800);
    GrDeviceSetMetric(dev, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 600);
    const u32 black = 0xFF000000, fog = 0xFF336699;
    GrDeviceClear(dev, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    const float viewport[4] = {0, 0, 0.5f, 1};
    GrDeviceSetViewport(dev, viewport);
    // The pop has to restore the haze from before the push. In the expected stream it shows as a
    // second pair of haze records, filled with zeros.
    GrDevicePushHaze(dev);
    GrDeviceSetHaze(dev, &fog, 10, 100);
    GrDeviceSetHazeRange(dev, 1, 2);
    GrDevicePopHaze(dev);
    const void* models[1] = {model.Handle()};
    GrDeviceRenderModels(dev, 1, models, 0);
    // The clock must move before the frame ends, so that this frame has a length of 16 ms.
    TimeAdvance(16);
    GrDeviceEndFrame(dev);
    GrDeviceDestroy(dev);

    // The graph id depends on the ids used before; name it.
    std::string dump = GrRecorder::Dump();
    // The graph's record is written during the frame's end, and its id is the word after the type.
    u32 graphId = 0;
    for (auto& run : GrRecorder::Runs())
        for (u32 o = 0; o + 8 <= run.bytes.size(); o += W(run.bytes, o))
            if (W(run.bytes, o + 4) == DDI_CMD_PERF_GRAPH)
                graphId = W(run.bytes, o + 8);
    char id[16];
    std::snprintf(id, sizeof id, "30: %08x", graphId);
    // If the id were not in the dump, find would give npos and replace would throw, so a lost
    // graph record cannot go unnoticed.
    dump.replace(dump.find(id), strlen(id), "30: GRAPH");
    // Each line gives queue, run and record type, then the payload words, with floats as their
    // bits: 41200000 is 10. The batch length 0000010c is 268 bytes: a header of 16, six shader and
    // collage records of 16 and three draws of 52. Viewport and haze records end in 1 because they
    // are sent inside a frame.
    const char* golden =
        "q2 r0 12: 00000000 P1\n"
        "q2 r1 17: fff7ffff\n"
        "q2 r2 0: 00000003 ff000000\n"
        "q2 r2 20: 00000000 00000000 3f000000 3f800000 00000001\n"
        "q2 r2 9: ff336699 41200000 42c80000 00000001\n"
        "q2 r2 10: 3f800000 40000000 00000001\n"
        "q2 r2 9: 00000000 00000000 00000000 00000001\n"
        "q2 r2 10: 00000000 00000000 00000001\n"
        "q2 r2 21: 00000000 0000010c\n"
        "q2 r2   25: 00000001 00000000\n"
        "q2 r2   22: 00000001 41200000\n"
        "q2 r2   24: 00000065 00000001 00000007 00000001 00000000 ff808080 00000001 00000000 null 00000000\n"
        "q2 r2   25: 00000002 00000000\n"
        "q2 r2   22: 00000002 41a00000\n"
        "q2 r2   24: 00000066 00000002 00000007 00000001 00000000 ff808080 00000002 00000000 null 00000000\n"
        "q2 r2   25: 00000003 00000000\n"
        "q2 r2   22: 00000003 41f00000\n"
        "q2 r2   24: 00000067 00000003 00000007 00000001 00002000 7f7f7f7f 00000003 00000000 null 00000000\n"
        "q2 r2 30: GRAPH P2 = 1.26228e+13 1.26228e+13\n"
        "q2 r2 15: 00000000\n"
        "q2 r3 5:\n";
    EXPECT_EQ(dump, golden) << dump;
    EXPECT_TRUE(GrRecorder::Errors().empty());
}

TEST_F(GrDeviceTest, RecordsWrittenDuringARunGoToTheNextQueue) {
    GrFake::ScopedDevice d;
    GrRecorder::Clear();
    // The callback captures nothing, so it finds the device through this static.
    static u32 s_dev;
    s_dev = d.Id();
    // During queue 0's run a record for queue 0 lands in queue 1 of the same flush; during
    // queue 2's run one for queue 2 lands in queue 0 and waits for the next flush.
    GrRecorder::GetScript().onRecord = [](u32 deviceId, const u8* rec) {
        u32 type;
        std::memcpy(&type, rec + 4, 4);
        const u32 q = GrDeviceIdGetFlushingQueue(deviceId);
        if (type == DDI_CMD_DESTROY_ID && q == 0) {
            // Asks for queue 0 while queue 0 is running; the command must be turned away to queue
            // 1. The types 90 and 91 merely mark the two late records.
            CGrCommand* c = GrDeviceIdAllocCommand(s_dev, 0, 12);
            GrCommandPut(c, 4, 90);
        }
        if (type == DDI_CMD_CLEAR && q == 2) {
            CGrCommand* c = GrDeviceIdAllocCommand(s_dev, 2, 12);
            GrCommandPut(c, 4, 91);
        }
    };
    CGrCommand* c = GrDeviceAllocCommand(d.Get(), 0, 16);
    GrCommandPut(c, 4, DDI_CMD_DESTROY_ID);
    c = GrDeviceAllocCommand(d.Get(), 2, 16);
    GrCommandPut(c, 4, DDI_CMD_CLEAR);
    // Queues run in the order 0, 1, 2. Queue 1 is still to come when 90 is written, but queue 0
    // has had its turn when 91 is written.
    EXPECT_EQ(GrDeviceFlushQueues(d.Get()), 1u);
    EXPECT_EQ(Types(), (std::vector<std::pair<u32, u32>>{{0, 28}, {1, 90}, {2, DDI_CMD_CLEAR}}));
    // The callback is removed first, so that the second flush shows only what was left waiting.
    GrRecorder::GetScript().onRecord = nullptr;
    GrRecorder::Clear();
    EXPECT_EQ(GrDeviceFlushQueues(d.Get()), 1u);
    EXPECT_EQ(Types(), (std::vector<std::pair<u32, u32>>{{0, 91}}));

    // Empty queues flush to 1 without calling the entry.
    GrRecorder::Clear();
    EXPECT_EQ(GrDeviceFlushQueues(d.Get()), 1u);
    EXPECT_TRUE(GrRecorder::Runs().empty());
    // Once textures were marked, every flush carries the use set.
    const u32 ids[1] = {5};
    // Marks texture 5, which is bit 5 of the set: 1 << 5 = 0x20.
    GrIdTouch(d.Id(), 1, ids, 1, 0);
    for (int i = 0; i < 3; ++i) {
        GrRecorder::Clear();
        GrDeviceFlushQueues(d.Get());
        ASSERT_EQ(Types(), (std::vector<std::pair<u32, u32>>{{1, DDI_CMD_TEXTURE_USE}}));
        // The first flush sends the bit and starts a new set; the later ones still send the
        // record, now with no bits.
        EXPECT_EQ(W(GrRecorder::Runs()[0].bytes, 12), i ? 0u : 0x20u);
    }
    // A failing last record makes the flush fail; 2 and 3 count as done.
    for (const auto& [result, ok] : {std::pair{7u, 0u}, std::pair{2u, 1u}, std::pair{3u, 1u}, std::pair{4u, 0u}}) {
        // Sets the back end's answer for the clear record, the last one in the flush.
        GrRecorder::GetScript().results[DDI_CMD_CLEAR] = result;
        c = GrDeviceAllocCommand(d.Get(), 2, 16);
        GrCommandPut(c, 4, DDI_CMD_CLEAR);
        EXPECT_EQ(GrDeviceFlushQueues(d.Get()), ok) << result;
    }
    // The device keeps the answer of the last failing record as its status.
    EXPECT_EQ(GrDeviceGetStatus(d.Get()), 4u);
    GrRecorder::GetScript().results.clear();
    // The queues are 0 to 2, so 3 ends the program.
    EXPECT_DEATH(GrDeviceIdAllocCommand(d.Id(), 3, 8), "");
}

TEST_F(GrDeviceTest, PendingWordPerMetric) {
    GrFake::ScopedDevice d;
    HGrDevice dev = d.Get();
    // A new device has sent nothing yet, so everything is pending.
    EXPECT_EQ(GrDeviceGetPending(dev), GR_PENDING_ALL);
    EXPECT_EQ(GrDeviceGetMetric(dev, GR_METRIC_SHADER_LEVEL), 0u);  // no mode yet
    GrDeviceSetMode(dev, GR_MODE_WINDOWED);
    // Expected pending bits by metric index. Some metrics share a bit, one sets three at once
    // (0x82400 = 0x80000 + 0x2000 + 0x400), and a 0 means that a change needs no update.
    const u32 bits[GR_METRICS] = {0x1,    0x4,     0x8,   0x10,    0x20, 0x100, 0x400, 0x400, 0x800,
                                  0x1000, 0x2000,  0x2000, 0x4000, 0x8000, 0x20000, 0x800, 0x82400, 0,
                                  0,      0,       0,     0,       0,    0,     0,     0};
    for (u32 m = 0; m < GR_METRICS; ++m) {
        // These two cannot be set from outside, and trying to ends the program.
        if (m == GR_METRIC_TEXTURE_MAX_CX || m == GR_METRIC_TEXTURE_MAX_CY) {
            EXPECT_DEATH(GrDeviceSetMetric(dev, GR_MODE_WINDOWED, m, 1), "");
            continue;
        }
        // Empties the pending word first, so that the bits seen afterwards come from this one
        // metric.
        ASSERT_TRUE(GrDeviceValidate(dev));  // sends what is pending
        EXPECT_EQ(GrDeviceGetPending(dev), 0u);
        GrDeviceSetMetric(dev, GR_MODE_WINDOWED, m, 7);
        EXPECT_EQ(GrDeviceGetPending(dev), bits[m]) << m;
        GrDeviceValidate(dev);
        // Values are kept per mode: setting one for a mode that is not current stores it but gives
        // the back end nothing to do, and the 7 of the windowed mode stays.
        GrDeviceSetMetric(dev, GR_MODE_FULLSCREEN, m, 9);  // not the current mode
        EXPECT_EQ(GrDeviceGetPending(dev), 0u) << m;
        EXPECT_EQ(GrDeviceGetModeMetric(dev, GR_MODE_WINDOWED, m), 7u);
        // The hidden mode was never written and shows the defaults: 0, except for the shader
        // level, which starts at 3.
        EXPECT_EQ(GrDeviceGetModeMetric(dev, GR_MODE_HIDDEN, m), m == GR_METRIC_SHADER_LEVEL ? 3u : 0u);
    }
    GrDeviceSetMode(dev, GR_MODE_WINDOWED);  // the same mode: nothing
    EXPECT_EQ(GrDeviceGetPending(dev), 0u);
    // A change of mode brings in another full set of metrics, so all bits are pending again.
    GrDeviceSetMode(dev, GR_MODE_FULLSCREEN);
    EXPECT_EQ(GrDeviceGetPending(dev), GR_PENDING_ALL);

    // A failed apply keeps the word.
    GrRecorder::GetScript().results[DDI_CMD_UPDATE] = 7;
    // Keeping the bits after a failure is what lets the next validate send the same changes again.
    EXPECT_FALSE(GrDeviceValidate(dev));
    EXPECT_EQ(GrDeviceGetPending(dev), GR_PENDING_ALL);
    GrRecorder::GetScript().results.clear();
    EXPECT_TRUE(GrDeviceValidate(dev));

    // Getters inside a frame send no update; outside they do.
    GrDeviceSetMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA, 3);
    const u32 black = 0;
    // The clear opens a frame, so the metric set next has to stay pending until the frame is over.
    GrDeviceClear(dev, GR_CLEAR_COLOR, &black);
    GrDeviceSetMetric(dev, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA, 4);
    GrRecorder::Clear();
    GrDeviceGetMetric(dev, GR_METRIC_GAMMA);
    GrDeviceGetMode(dev);
    EXPECT_TRUE(GrRecorder::Runs().empty());
    GrDeviceEndFrame(dev);
    // Drops the records of the frame's end, so the single update counted below is the one the
    // getter sent.
    GrRecorder::Clear();
    EXPECT_EQ(GrDeviceGetMetric(dev, GR_METRIC_GAMMA), 4u);
    EXPECT_EQ(CountType(DDI_CMD_UPDATE), 1u);

    // The back end reports a mode and metrics while it runs the update; with the mark flag the
    // reported metric is pending again after the apply.
    GrRecorder::GetScript().reportMode = GR_MODE_WINDOWED;
    GrRecorder::GetScript().reportMetrics = {{GR_METRIC_WIDTH, 1024}};
    // With this set, a metric reported by the back end is marked as changed once the update is
    // through.
    GrRecorder::GetScript().markReports = true;
    GrDeviceSetTitle(dev, u"Thornvale \u00e9");
    // The getter runs the update outside a frame, so it returns the mode reported during that
    // update and not the fullscreen mode set earlier.
    EXPECT_EQ(GrDeviceGetMode(dev), (u32)GR_MODE_WINDOWED);
    // 0x2000 is the pending bit of the width reported above.
    EXPECT_EQ(GrDeviceGetPending(dev) & 0x2000, 0x2000u);
    GrRecorder::GetScript().markReports = false;
    // Without the mark the same report only stores the width, and nothing remains pending.
    EXPECT_EQ(GrDeviceGetMetric(dev, GR_METRIC_WIDTH), 1024u);
    EXPECT_EQ(GrDeviceGetPending(dev), 0u);
    // Viewport, haze and clip planes outside a frame carry flag 0 and pend their bits.
    const float vp[4] = {0, 0, 1, 1};
    GrDeviceSetViewport(dev, vp);
    const float planes[1][4] = {{1, 0, 0, 0}};
    GrDeviceSetClipPlanes(dev, 1, planes);
    GrDeviceSetHazeRange(dev, 0, 1);
    EXPECT_EQ(GrDeviceGetPending(dev), (u32)(GR_PENDING_VIEWPORT | GR_PENDING_CLIP_PLANES | GR_PENDING_HAZE));
    // The right edge of 1.5 lies outside the range 0 to 1. The calls after it break rules too: a
    // pop without a push, and a mode above 2.
    const float bad[4] = {0, 0, 1.5f, 1};
    EXPECT_DEATH(GrDeviceSetViewport(dev, bad), "");
    EXPECT_DEATH(GrDevicePopHaze(dev), "");
    EXPECT_DEATH(GrDeviceSetMode(dev, 3), "");
}

// Reference orders of the three sort types.
bool Before(const GrSubmodelRecord* a, const GrSubmodelRecord* b) {
    // True when a has to be drawn before b. Sort orders come first, in ascending order; within one
    // order its type decides which of the rules below applies.
    if (a->sortOrder != b->sortOrder)
        return a->sortOrder < b->sortOrder;
    switch (GrSortGetType(a->sortOrder)) {
        case 1:
            // Type 1 groups by shader and then by collage, nearer ones first, using the depths
            // that the renderer keeps for each shader and collage. Equal depths fall back to the
            // smaller id, so the order stays definite.
            if (a->shaderId == b->shaderId) {
                const float da = GrRenderGetCollageDepth(a->collageId), db = GrRenderGetCollageDepth(b->collageId);
                if (da != db)
                    return da < db;
                return a->collageId != b->collageId ? a->collageId < b->collageId : a->viewId < b->viewId;
            } else {
                const float da = GrRenderGetShaderDepth(a->shaderId), db = GrRenderGetShaderDepth(b->shaderId);
                return da != db ? da < db : a->shaderId < b->shaderId;
            }
        case 2:
            // Type 2 draws from far to near: depth 20 comes before depth 10. Only equal depths go
            // on to the comparison by ids.
            if (a->depth != b->depth)
                return a->depth > b->depth;
            [[fallthrough]];
        default:
            if (a->shaderId != b->shaderId)
                return a->shaderId < b->shaderId;
            return a->collageId != b->collageId ? a->collageId < b->collageId : a->viewId < b->viewId;
    }
}

// The words of a draw record that the tests look at; they lie at words 2, 3, 7, 8 and 9 of the
// record, after its size and type.
struct Draw {
    u32 type, model, submodel, color, sequence, lightSet;
};

struct Batch {
    // Length in bytes, with the 16-byte header and all inner records.
    u32 total;
    std::vector<u32> innerTypes;
    std::vector<Draw> draws;
};

// The draw batches of a queue; the light commands sent before them are counted in *lights.
std::vector<Batch> Batches(HGrDevice dev, u32 queue, u32* lights = nullptr) {
    std::vector<Batch> out;
    // Reads the commands still waiting in the queue, so it must be called before the next flush.
    const std::vector<u32> w = GrFake::DeviceQueueWords(dev, queue);
    if (lights)
        *lights = 0;
    for (size_t i = 0; i < w.size();) {
        if (w[i + 1] == DDI_CMD_LIGHT) {
            EXPECT_TRUE(lights) << "a light command where none was expected";
            if (lights)
                ++*lights;
            i += w[i] / 4;
            continue;
        }
        EXPECT_EQ(w[i + 1], (u32)DDI_CMD_DRAW_BATCH);
        Batch b;
        b.total = w[i + 3];
        // Inner records start behind the four-word header, and each gives its own size in bytes.
        // The batch ends where its total length says.
        for (size_t k = i + 4; k < i + b.total / 4; k += w[k] / 4) {
            b.innerTypes.push_back(w[k + 1]);
            // Shader, collage and other state records show up in innerTypes only; the draws are
            // kept with their fields as well.
            if (w[k + 1] == DDI_CMD_DRAW_GEOSET || w[k + 1] == DDI_CMD_DRAW_DYNASET)
                b.draws.push_back({w[k + 1], w[k + 2], w[k + 3], w[k + 7], w[k + 8], w[k + 9]});
        }
        out.push_back(b);
        i += b.total / 4;
    }
    return out;
}

TEST_F(GrDeviceTest, BatchingFollowsTheComparators) {
    GrFake::ScopedDevice d;
    // Opens the frame up front, so that rendering the lists later adds no frame records to queue 2
    // next to the batch.
    GrDeviceClear(d.Get(), 0, nullptr);
    std::mt19937 rng(3);
    for (int round = 0; round < 60; ++round) {
        std::vector<GrSubmodelRecord> recs(1 + rng() % 200);
        for (u32 i = 0; i < recs.size(); ++i) {
            // Small value ranges force many ties in order, depth, shader and collage, which is
            // where the comparators are easy to get wrong.
            recs[i] = Record(1 + rng() % 16, (float)(rng() % 20), rng() % 8, rng() % 12, rng() % 3);
            recs[i].modelId = i;  // identifies the record in the output
            if (rng() % 4 == 0)
                recs[i].dynasetId = 5;
        }
        GrSortLists& lists = GrRenderGetLists();
        for (auto& l : lists)
            l.Truncate(0);
        // The lists hold pointers into recs, so the vector must not grow from here until the
        // render call is done.
        for (GrSubmodelRecord& r : recs)
            lists[r.sortOrder].Add(&r);
        // Removes the previous round's batch, so that the queue holds the coming one alone.
        GrDeviceFlushQueues(d.Get());
        GrDeviceRenderLists(d.Get(), lists, 0);
        const std::vector<Batch> batches = Batches(d.Get(), 2);
        ASSERT_EQ(batches.size(), 1u);  // no lights: one batch
        const Batch& b = batches[0];
        ASSERT_EQ(b.draws.size(), recs.size());
        // A batch starts without known state, so a shader and a collage record must precede the
        // first draw.
        ASSERT_EQ(b.innerTypes[0], (u32)DDI_CMD_BATCH_SHADER);
        ASSERT_EQ(b.innerTypes[1], (u32)DDI_CMD_BATCH_COLLAGE);
        u32 shaders = 0, collages = 0;
        for (u32 t : b.innerTypes)
            shaders += t == DDI_CMD_BATCH_SHADER, collages += t == DDI_CMD_BATCH_COLLAGE;
        // A header of 16 bytes, 16 for each shader or collage record and 52 for each draw. One
        // draw with its two state records makes 100.
        ASSERT_EQ(b.total, 16 + 16 * (shaders + collages) + 52 * recs.size());
        std::vector<bool> seen(recs.size());
        u32 expectSeq = 0;
        for (u32 i = 0; i < b.draws.size(); ++i) {
            const GrSubmodelRecord& r = recs[b.draws[i].model];
            // Together with the equal counts this shows that each record is drawn exactly once.
            ASSERT_FALSE(seen[r.modelId]);
            seen[r.modelId] = true;
            ASSERT_EQ(b.draws[i].type, r.dynasetId == 0xFFFFFFFF ? 24u : 23u);
            if (i) {
                const GrSubmodelRecord& p = recs[b.draws[i - 1].model];
                // Checking neighbours is enough, because the order is transitive. Records that
                // compare equal may come in either order.
                ASSERT_FALSE(Before(&r, &p)) << "round " << round << " draw " << i;
                // The sequence goes up when the sort order changes, and within type 2 at each
                // draw. Other neighbours share a number, as their order on screen does not matter.
                if (p.sortOrder != r.sortOrder || GrSortGetType(r.sortOrder) == 2)
                    ++expectSeq;
            } else {
                expectSeq = 1;  // the first draw of a batch
            }
            ASSERT_EQ(b.draws[i].sequence, expectSeq);
        }
    }
    GrDeviceFlush(d.Get());
}

TEST_F(GrDeviceTest, BatchEdges) {
    GrFake::ScopedDevice d;
    HGrDevice dev = d.Get();
    GrDeviceClear(dev, 0, nullptr);
    GrSortLists& lists = GrRenderGetLists();
    // Loads the shared lists with these records and flushes what earlier steps queued, so that
    // Batches sees the next render alone. The vector must stay unchanged until that render.
    auto fill = [&](std::vector<GrSubmodelRecord>& recs) {
        for (auto& l : lists)
            l.Truncate(0);
        for (GrSubmodelRecord& r : recs)
            lists[r.sortOrder].Add(&r);
        GrDeviceFlushQueues(dev);
    };
    // One type-2 order numbers draws 1..n; types 1 and 3 all 1.
    for (u32 order : {1u, 5u, 13u}) {
        std::vector<GrSubmodelRecord> recs;
        for (u32 i = 0; i < 5; ++i)
            recs.push_back(Record(order, (float)i, i, i, 0));
        fill(recs);
        GrDeviceRenderLists(dev, lists, 0);
        const auto batches = Batches(dev, 2);
        // Order 5 is of type 2 and counts 1 to 5; orders 1 and 13 give 1 for all five draws.
        for (u32 i = 0; i < 5; ++i)
            EXPECT_EQ(batches[0].draws[i].sequence, order == 5 ? i + 1 : 1u) << order;
    }
    // Lights: a failure ends the batch before its record; a first record still draws. Zones of
    // directional lights (every light reaches every model; no global lights): 16 + 16 lights take
    // all 32 slots, so the third model's one light finds none and starts the next batch, where
    // the fourth model shares its light. A model reached by 33 lights fails on its own and draws.
    std::vector<HGrLightZone> zones;
    std::vector<HGrLight> lights;
    auto zoneOf = [&](u32 count) {
        zones.push_back(GrLightZoneCreate(GR_LIGHT_ZONE_NO_GLOBAL));
        for (u32 k = 0; k < count; ++k) {
            // The first colour byte is the light's running number, which keeps the lights
            // distinct.
            const u8 color[3] = {(u8)lights.size(), 1, 2};
            lights.push_back(GrLightCreate(zones.back(), GR_LIGHT_DIRECTIONAL, color, 255.0f));
            GrLightSetDirection(lights.back(), {0, 0, -1}, false);
        }
        // Records carry the zone object behind the handle, not the handle itself. The handles stay
        // in zones and are closed at the end.
        return HandleLookup(zones.back(), GR_LIGHT_ZONE_KEY);
    };
    // The entries of a braced list are evaluated from left to right, so the zones are created in
    // this order.
    const void* litZones[4] = {zoneOf(16), zoneOf(16), zoneOf(1), nullptr};
    litZones[3] = litZones[2];
    std::vector<GrSubmodelRecord> lit;
    for (u32 i = 0; i < 4; ++i) {
        // Shader and collage are the same for all four, so the view id i decides the order and the
        // models are drawn as 0, 1, 2, 3. The batch split below relies on it.
        lit.push_back(Record(13, 0, 1, 1, i));
        lit.back().shaderFlags = GR_SHADER_LIT;
        lit.back().lightZone = litZones[i];
    }
    fill(lit);
    GrDeviceRenderLists(dev, lists, 0);
    u32 sent = 0;
    auto batches = Batches(dev, 2, &sent);
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[0].draws.size(), 2u);
    ASSERT_EQ(batches[1].draws.size(), 2u);
    EXPECT_EQ(batches[1].draws[0].sequence, 1u);
    EXPECT_EQ(batches[1].innerTypes[0], (u32)DDI_CMD_BATCH_SHADER);  // restarts per batch
    // A light set has one bit per slot. The first two models take 16 slots each, without overlap,
    // and together fill the 32-bit mask.
    const u32 first = batches[0].draws[0].lightSet, second = batches[0].draws[1].lightSet;
    EXPECT_EQ(std::popcount(first), 16);
    EXPECT_EQ(first & second, 0u);
    EXPECT_EQ(first | second, 0xFFFFFFFFu);
    EXPECT_EQ(std::popcount(batches[1].draws[0].lightSet), 1);
    EXPECT_EQ(batches[1].draws[1].lightSet, batches[1].draws[0].lightSet);
    // 16 + 16 + 1: the fourth model finds its light already in a slot.
    EXPECT_EQ(sent, 33u);  // the shared light is sent once

    std::vector<GrSubmodelRecord> crowded = {Record(13, 0, 1, 1, 0)};
    crowded[0].shaderFlags = GR_SHADER_LIT;
    crowded[0].lightZone = zoneOf(33);
    fill(crowded);
    GrDeviceRenderLists(dev, lists, 0);
    batches = Batches(dev, 2, &sent);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].draws.size(), 1u);
    // The 33rd light finds no slot, but the 32 before it have already been sent.
    EXPECT_EQ(sent, 32u);
    // Lights are closed before the zones they were created in.
    for (HGrLight l : lights)
        HandleClose(l);
    for (HGrLightZone z : zones)
        HandleClose(z);

    // Halved colour; with flag bit 0 a new collage's nearest depth is 0.
    std::vector<GrSubmodelRecord> one = {Record(4, 50, 1, 4000, 0)};
    // Collage 4000 appears nowhere else in these tests, so its depth is still unset when the list
    // is rendered.
    one[0].materialFlags = GR_MATERIAL_HALF_COLOR;
    one[0].color = 0xFFFFFFFF;
    fill(one);
    GrDeviceRenderLists(dev, lists, GR_RENDER_KEEP_DEPTHS);
    batches = Batches(dev, 2);
    EXPECT_EQ(batches[0].draws[0].color, 0x7F7F7F7Fu);
    EXPECT_EQ(GrRenderGetCollageDepth(4000), 0.0f);
    const std::vector<u32> w = GrFake::DeviceQueueWords(dev, 2);
    // The batch header takes four words and the shader record four more. The collage record
    // follows, with its type at word 1 and its depth at word 3.
    EXPECT_EQ(w[4 + 4 + 1], (u32)DDI_CMD_BATCH_COLLAGE);
    EXPECT_EQ(w[4 + 4 + 3], 0u);
    fill(one);
    GrDeviceRenderLists(dev, lists, 0);
    // Without the flag the collage takes over the depth of its record, 50.
    EXPECT_EQ(GrRenderGetCollageDepth(4000), 50.0f);

    // A batch written during queue 2's run goes to queue 0.
    static std::vector<GrSubmodelRecord>* s_one;
    // The callback captures nothing, so it reaches the record through this static pointer.
    s_one = &one;
    GrRecorder::GetScript().onRecord = [](u32 deviceId, const u8* rec) {
        u32 type;
        std::memcpy(&type, rec + 4, 4);
        // Reacts only to the clear below while queue 2 runs. The batch it writes is no clear, so
        // it cannot set off another one.
        if (type != DDI_CMD_CLEAR || GrDeviceIdGetFlushingQueue(deviceId) != 2)
            return;
        GrSortLists& l = GrRenderGetLists();
        for (auto& x : l)
            x.Truncate(0);
        l[(*s_one)[0].sortOrder].Add(&(*s_one)[0]);
        // A null device means the default one, which is set right below for this purpose.
        GrDeviceRenderLists(nullptr, l, 0);
    };
    GrDeviceSetDefault(dev);
    CGrCommand* c = GrDeviceAllocCommand(dev, 2, 16);
    GrCommandPut(c, 4, DDI_CMD_CLEAR);
    GrDeviceFlushQueues(dev);
    GrRecorder::GetScript().onRecord = nullptr;
    EXPECT_EQ(Batches(dev, 0).size(), 1u);
    // Queue 2 was being flushed when the batch was written, so nothing may be left in it.
    EXPECT_TRUE(GrFake::DeviceQueueWords(dev, 2).empty());
    GrDeviceFlush(dev);
    EXPECT_TRUE(GrRecorder::Errors().empty());
}

TEST_F(GrDeviceTest, ReadBackConverterZeroFillsTheDestinationsOwnSize) {
    // 16 bits a pixel: 4 x 2 pixels are 16 bytes; the guard after them stays.
    u8 buffer[32];
    std::memset(buffer, 0xAB, sizeof buffer);
    const u32 size[2] = {4, 2};
    // There is no source here, so the destination is zeroed. Its size must come from the
    // destination format: the 32-bit source format would give 32 bytes and wipe out the guard.
    GrDeviceReadFrameConvert(buffer, GR_FORMAT_RGB565, size, nullptr, GR_FORMAT_ARGB8888, size, 16);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(buffer[i], 0);
    for (u32 i = 16; i < 32; ++i)
        EXPECT_EQ(buffer[i], 0xAB);
}

TEST_F(GrDeviceTest, FramesAndDeviceLife) {
    HGrDevice a = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    ASSERT_TRUE(a);
    EXPECT_TRUE(GrDeviceExists());
    // The first device created becomes the default.
    EXPECT_EQ(GrDeviceGetDefaultId(), (i32)GrDeviceGetId(a));
    // EndFrame without a clear still opens and closes a sub-frame and presents.
    GrRecorder::Clear();
    GrDeviceEndFrame(a);
    EXPECT_EQ(CountType(DDI_CMD_PRESENT), 1u);
    EXPECT_FALSE(GrDeviceInFrame(a));
    // Flush on an idle device ends in frame.
    EXPECT_EQ(GrDeviceFlush(a), 1u);
    // A flush closes the sub-frame but leaves the frame open; the clear after it opens a new
    // sub-frame.
    EXPECT_TRUE(GrDeviceInFrame(a));
    EXPECT_FALSE(GrDeviceInSubFrame(a));
    GrDeviceClear(a, 0, nullptr);
    EXPECT_TRUE(GrDeviceInSubFrame(a));
    // The window can only be asked for outside a frame, so the frame is ended before the next
    // attempt.
    EXPECT_DEATH(GrDeviceGetWindow(a), "");
    GrDeviceEndFrame(a);
    // The address is only compared, so any value that is not null will do.
    GrRecorder::GetScript().window = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(GrDeviceGetWindow(a), reinterpret_cast<void*>(0x1234));
    // A second device copies modes and metrics; the stub interface fails to create.
    GrDeviceSetMode(a, GR_MODE_WINDOWED);
    GrDeviceSetMetric(a, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 640);
    HGrDevice b = GrDeviceCreate(GR_INTERFACE_D3D9, 0, a);
    EXPECT_EQ(GrDeviceGetModeMetric(b, GR_MODE_WINDOWED, GR_METRIC_WIDTH), 640u);
    EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_STUB, 0, nullptr), nullptr);
    // The device that failed to be created does not count.
    EXPECT_EQ(IGrDeviceGetCount(), 2u);
    // An interface without an entry answers 5.
    GrRecorder::Uninstall();
    u32 w, h, bits, rate;
    EXPECT_FALSE(GrDeviceGetAdapterMode(GR_INTERFACE_D3D9, 0, 0, &w, &h, &bits, &rate));
    // With no back end to ask, the selection falls back to this interface.
    EXPECT_EQ(GrDeviceSelectInterface(), (u32)GR_INTERFACE_D3D9);  // none qualifies
    GrRecorder::Install();
    EXPECT_TRUE(GrDeviceGetAdapterMode(GR_INTERFACE_D3D9, 0, 0, &w, &h, &bits, &rate));
    EXPECT_EQ(w, 800u);
    GrDeviceDestroy(a);
    // The second device still exists at this point: the answer follows the first, default device
    // and not the number of devices.
    EXPECT_FALSE(GrDeviceExists());
    GrDeviceDestroy(b);
    EXPECT_EQ(IGrDeviceGetCount(), 0u);
}

TEST_F(GrDeviceTest, RandomOperationsAgainstAFrameModel) {
    GrFake::ScopedDevice d;
    HGrDevice dev = d.Get();
    GrDeviceValidate(dev);
    std::mt19937 rng(8);
    // The model is four values: frame open, sub-frame open, pending bits and current mode. The
    // operations update it by simple rules, and after each one the device must agree.
    bool inFrame = GrDeviceInFrame(dev), inSub = GrDeviceInSubFrame(dev);
    u32 pending = GrDeviceGetPending(dev);
    u32 mode = GrDeviceGetMode(dev);
    // Read again because asking for the mode outside a frame may send an update, which clears the
    // bits read just before.
    pending = GrDeviceGetPending(dev);
    std::vector<GrSubmodelRecord> recs(20);
    for (int step = 0; step < 3000; ++step) {
        const u32 op = rng() % 9;
        switch (op) {
            case 0:
                GrDeviceClear(dev, 1, nullptr);
                // Opening a sub-frame sends what is pending; when one is already open nothing is
                // sent and the bits stay.
                if (!inSub)
                    pending = 0;
                inFrame = inSub = true;
                break;
            case 1:
                GrDeviceFlush(dev);
                if (!inSub)
                    pending = 0;
                // A flush opens the frame if it must and leaves it open without a sub-frame.
                inFrame = true, inSub = false;
                break;
            case 2:
                GrDeviceEndFrame(dev);
                if (!inSub)
                    pending = 0;
                inFrame = inSub = false;
                break;
            case 3: {
                // Stopping at 23 keeps clear of the two texture metrics that must not be set.
                const u32 m = rng() % 23, md = rng() % 3;
                GrDeviceSetMetric(dev, md, m, rng());
                static const u32 bits[23] = {0x1,    0x4,    0x8,    0x10,   0x20,    0x100, 0x400, 0x400,
                                             0x800,  0x1000, 0x2000, 0x2000, 0x4000,  0x8000, 0x20000, 0x800,
                                             0x82400, 0,     0,      0,      0,       0,     0};
                // Only changes to the current mode's metrics are pending.
                if (md == mode)
                    pending |= bits[m];
                break;
            }
            case 4: {
                const u32 md = rng() % 3;
                GrDeviceSetMode(dev, md);
                if (md != mode)
                    pending = GR_PENDING_ALL;
                mode = md;
                break;
            }
            case 5:
                GrDeviceGetMetric(dev, rng() % GR_METRICS);
                // Inside a frame the getter sends no update, so the bits are kept.
                if (!inFrame)
                    pending = 0;
                break;
            case 6: {
                const float vp[4] = {0, 0, 1, 1};
                GrDeviceSetViewport(dev, vp);
                // Inside a frame the viewport goes out as a command of its own and leaves no bit
                // behind.
                if (!inFrame)
                    pending |= GR_PENDING_VIEWPORT;
                break;
            }
            case 7: {
                GrSortLists& lists = GrRenderGetLists();
                for (auto& l : lists)
                    l.Truncate(0);
                for (GrSubmodelRecord& r : recs) {
                    r = Record(1 + rng() % 16, (float)(rng() % 9), rng() % 4, rng() % 4, 0);
                    lists[r.sortOrder].Add(&r);
                }
                GrDeviceRenderLists(dev, lists, rng() & 1);
                // Rendering lists opens a sub-frame just as a clear does, with the same effect on
                // the pending bits.
                if (!inSub)
                    pending = 0;
                inFrame = inSub = true;
                break;
            }
            case 8:
                if (rng() & 1) {
                    GrDevicePushHaze(dev);  // no command
                } else {
                    GrDeviceSetHazeRange(dev, 1, 2);
                    if (!inFrame)
                        pending |= GR_PENDING_HAZE;
                }
                break;
        }
        ASSERT_EQ(GrDeviceInFrame(dev), inFrame) << step;
        ASSERT_EQ(GrDeviceInSubFrame(dev), inSub) << step;
        ASSERT_EQ(GrDeviceGetPending(dev), pending) << step << " op " << op;
    }
    EXPECT_TRUE(GrRecorder::Errors().empty());
}

TEST_F(GrDeviceTest, PerformanceCountersOverTime) {
    // 60 frames a second: about 61 snapshots, a rate of 60.
    for (int i = 0; i < 300; ++i) {
        // Steps of 16, 17 and 17 ms make 50 ms for three frames, which is 60 frames a second.
        TimeAdvance(i % 3 ? 17 : 16);
        GrPerfEndFrame();
    }
    EXPECT_NEAR(GrPerfGetSnapshotCount(), 61, 1);
    EXPECT_NEAR(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_LAST_SECOND), 60, 1);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_LAST_FRAME), 1u);
    GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, 5);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT_FRAME), 5u);
    TimeAdvance(16);
    GrPerfEndFrame();
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME), 5u);
    // Averages are whole numbers: 5 calls spread over about 60 frames come to 0.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_FRAME_AVERAGE), 0u);
    // A frame of two seconds leaves two snapshots and a rate of 1.
    TimeAdvance(2000);
    // All earlier snapshots are now more than a second old and must be dropped.
    GrPerfEndFrame();
    EXPECT_EQ(GrPerfGetSnapshotCount(), 2u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_LAST_SECOND), 1u);
    // The millisecond clock wrapping does not break trimming.
    TimeAdvance(0xFFFFFFFFu - TimeGetMs() - 100);
    // The clock stands about 100 ms before its 32-bit limit. 120 frames of 16 ms are 1920 ms, so
    // it wraps early in the loop and ends near 1800.
    for (int i = 0; i < 120; ++i) {
        TimeAdvance(16);
        GrPerfEndFrame();
    }
    EXPECT_LT(TimeGetMs(), 5000u);
    EXPECT_NEAR(GrPerfGetSnapshotCount(), 64, 2);
    // This counter cannot be added to from outside, and GR_COUNTERS is one past the last valid
    // index.
    EXPECT_DEATH(GrPerfAddCounter(GR_COUNTER_RENDER_CALLS, 1), "");
    EXPECT_DEATH(GrPerfGetCounter(GR_COUNTERS, 0), "");
}

TEST_F(GrDeviceTest, PerformanceGraphs) {
    GrFake::ScopedDevice d;
    const char16_t* names[2] = {u"a", u"b"};
    const u32 colors[2] = {1, 2};
    const float range[2] = {0, 10};
    const char16_t* toggles[33];
    for (auto& t : toggles)
        t = u"t";
    // Toggles are bits of one 32-bit word, so 33 of them cannot be held.
    EXPECT_DEATH(GrPerfGraphCreate(u"x", 2, names, colors, range, 33, toggles), "");
    HGrPerfGraph g = GrPerfGraphCreate(u"Graph", 2, names, colors, range, 3, toggles);
    GrPerfGraphInfo info{};
    const u32 id = 0;
    (void)id;
    const float values[2] = {1.5f, 2.5f};
    GrPerfGraphSetValues(g, values);
    const std::vector<u32> w = GrFake::DeviceQueueWords(d.Get(), 2);
    ASSERT_EQ(w.size(), 5u);
    // The id is known only from the queued record, where it follows the size and the type.
    const u32 graphId = w[2];
    GrPerfGraphDescribe(graphId, &info);
    EXPECT_EQ(info.seriesCount, 2u);
    EXPECT_EQ(info.toggleCount, 3u);
    // All bits start as set, even those beyond the three toggles.
    EXPECT_EQ(info.toggles, 0xFFFFFFFFu);
    // 5 switches on toggles 0 and 2 and leaves toggle 1 off.
    GrPerfGraphSetToggles(graphId, 5);
    GrPerfGraphDescribe(graphId, &info);
    EXPECT_EQ(info.toggles, 5u);
    // Sends the queued values while the graph still exists; only then is it closed.
    GrDeviceFlushQueues(d.Get());
    HandleClose(g);
    // A released graph reports nothing and takes no toggles.
    info.seriesCount = info.toggleCount = 9;
    // The counts were set to 9 beforehand, so the zeros prove that the call writes them even for a
    // released graph.
    GrPerfGraphDescribe(graphId, &info);
    EXPECT_EQ(info.seriesCount, 0u);
    EXPECT_EQ(info.toggleCount, 0u);
    // An id whose graph is gone must be ignored, not end the program.
    GrPerfGraphSetToggles(graphId, 1);
}

}  // namespace

}  // namespace GrDeviceTests
