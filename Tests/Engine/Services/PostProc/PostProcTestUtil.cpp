/*
 * Turns the record stream of a device on the recording back end into readable text lines that
 * tests can compare. While a frame runs, the recorder's callback and the wrapped model queue
 * append to one shared static buffer, and taking the operations moves that buffer's contents into
 * the fixture and its caller. Shader ids become pass names by comparing shader bytes, and texture
 * ids become target indices. Setup has to install the hooks before it creates the device, and
 * teardown empties the buffer so that nothing leaks into the next test.
 */
#include "Tests/Engine/Services/PostProc/PostProcTestUtil.h"

#include <cstdio>
#include <cstring>

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrBuild.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTrans.h"
#include "Engine/Services/PostProc/PostProcMaterials.h"
#include "Kx/Main/MainWire.h"
#include "Tests/Support/GrFake.h"
#include "Tests/Support/GrRecorder.h"

namespace PostProcTest {

namespace {

// Filled by the hooks and emptied by Take(). The model pointers are not owned and serve only as
// identities to compare.
struct Pending {
    std::vector<std::string> lines;
    std::vector<std::pair<const CIGrIdObject*, u32>> queued;
};
Pending s_pending;

// The model queue in force, wrapped to note the render flags each model is queued with.
GrModuleProcs s_procs;
decltype(GrModuleProcs::modelQueueForRender) s_queue = nullptr;

// Notes the call, then forwards it unchanged, so models are still really queued. Needs s_queue
// set, which holds from SetUp() until TearDown().
void QueueNoted(u32 deviceId, CIGrIdObject* model, u32 groupMask, u32 renderFlags, GrSortLists& lists) {
    s_pending.queued.emplace_back(model, renderFlags);
    s_queue(deviceId, model, groupMask, renderFlags, lists);
}

// The recorder, with "flush" after each run that held an operation.
u32 ForcedEntry(u32 deviceId, u32 bytes, const void* records) {
    // OnRecord appends to the lines while the recorder works through the run, so growth across the
    // call means the run held an operation worth a line. A run of other records adds no "flush".
    const size_t before = s_pending.lines.size();
    const u32 result = GrRecorder::Entry(deviceId, bytes, records);
    if (s_pending.lines.size() > before)
        s_pending.lines.push_back("flush");
    return result;
}

// The pass material whose shader chunk a shader id holds, or -1.
int PassMaterialOf(u32 shaderId) {
    // Ids that hold no binary shader cannot be a pass material, so they are turned away before
    // their data is asked for.
    if (!GrMaterialShaderIsBinary(shaderId))
        return -1;
    u32 flags = 0, transforms = 0;
    const u32* words = nullptr;
    const u8* chunk =
        static_cast<const u8*>(GrMaterialGetShaderData(shaderId, AMAT_DATA_CHUNK_DX9, &flags, &transforms, &words));
    if (!chunk)
        return -1;
    // The chunk starts with a 4-byte tag and a 4-byte payload size, which is copied out because
    // the bytes carry no promise of alignment.
    u32 size;
    std::memcpy(&size, chunk + 4, 4);
    for (u32 m = 0; m < POSTPROC_MATERIALS; ++m) {
        // A file matches only if the shader chunk is the last thing in it. With a payload of 100
        // bytes the file must hold 148, and the 108 from offset 40 are compared. Checking the
        // length first keeps memcmp within both buffers.
        const PostProcMaterialFile& f = PostProcGetMaterialFile(m);
        // "AMAT", version, the 32-byte header chunk, then the shader chunk.
        if (f.bytes == 40 + 8 + size && std::memcmp(chunk, f.data + 40, f.bytes - 40) == 0)
            return (int)m;
    }
    return -1;
}

// The constants each pass material reads.
const std::vector<const char*>& ConstantsOf(u32 material) {
    // Indexed by pass material, so the rows must stay in the order of PostProcGetMaterialFile().
    // The order within a row is the order of the constant lines after a "draw".
    static const std::vector<const char*> lists[POSTPROC_MATERIALS] = {
        {"BloomAmount"},
        {"BloomAmount", "PostProcSaturation"},
        {"BloomAmount"},
        {"BloomAmount", "PostProcSaturation", "PostProcTintColor", "PostProcTintColorComp"},
        {"BloomAmount", "PostProcSaturation", "PostProcTintColor", "PostProcTintColorComp", "DistortAFT"},
        {"BlurParams"},
        {"BlurParams"},
        {"ScreenDimsInv"},
        {"ScreenDimsInv"},
        {"MotionBlur"},
    };
    return lists[material];
}

std::string TargetName(u32 dataId) {
    if (dataId == DDI_INVALID_ID)
        return "back";
    // Target 0 is not looked up, and targets that do not exist are passed over. A texture that
    // matches none of the others gives "?".
    for (u32 i = 1; i < POSTPROC_TARGETS; ++i) {
        HGrTexture t = PostProcGetTarget(i);
        if (t && GrTextureGetDataId(t) == dataId)
            return std::to_string(i);
    }
    return "?";
}

// Six significant digits, so 1.0f / 60 reads 0.0166667. Expected text in tests has to be rounded
// the same way.
std::string Floats(const float* v) {
    char text[96];
    std::snprintf(text, sizeof text, "%.6g %.6g %.6g %.6g", v[0], v[1], v[2], v[3]);
    return text;
}

// Called for every record as the device hands it over: the constants are those of the draw.
void OnRecord(u32 deviceId, const u8* record) {
    u32 type;
    std::memcpy(&type, record + 4, 4);
    std::vector<std::string>& out = s_pending.lines;
    // Reads the i-th 32-bit word from the start of the record, so word(2) is at byte 8, just after
    // the type.
    auto word = [record](u32 i) {
        u32 v;
        std::memcpy(&v, record + 4 * i, 4);
        return v;
    };
    switch (type) {
        case DDI_CMD_CLEAR: out.push_back("clear " + std::to_string(word(2))); break;
        case DDI_CMD_RENDER_TARGET:
            out.push_back("target " + TargetName(word(2)) + " depth " + std::to_string(word(3)));
            break;
        case DDI_CMD_COPY_TO_TEXTURE: out.push_back("copy " + TargetName(word(2))); break;
        case DDI_CMD_RESET: out.push_back("reset"); break;
        case DDI_CMD_PRESENT: out.push_back("present"); break;
        case DDI_CMD_DRAW_BATCH: {
            const u32 total = word(3);
            // A batch holds inner records from byte 16 up to its total size, each beginning with
            // its own size and type. The walk steps by that size, whatever the inner type is.
            for (u32 o = 16; o < total;) {
                u32 size, inner;
                std::memcpy(&size, record + o, 4);
                std::memcpy(&inner, record + o + 4, 4);
                if (inner == DDI_CMD_BATCH_SHADER) {
                    u32 shaderId;
                    std::memcpy(&shaderId, record + o + 8, 4);
                    const int m = PassMaterialOf(shaderId);
                    if (m < 0) {
                        out.push_back("draw other");
                    } else {
                        out.push_back(std::string("draw ") + PostProcGetMaterialFile((u32)m).name);
                        const CGrDevice* dev = GrDeviceLookupId(deviceId);
                        for (const char* name : ConstantsOf((u32)m)) {
                            const u32 id = GrMatConstGet(name);
                            float v[4] = {};
                            // Each constant takes four floats, so id 2 lies in floats 8 to 11 and
                            // needs a count of at least 12. A constant beyond the end of the store
                            // prints as zeros.
                            if (dev->m_constants.Count() >= 4 * (id + 1))
                                std::memcpy(v, dev->m_constants.Ptr() + 4 * id, sizeof v);
                            out.push_back(std::string("  ") + name + " = " + Floats(v));
                        }
                    }
                } else if (inner == DDI_CMD_DRAW_GEOSET && !out.empty() && out.back() == "draw other") {
                    // A model of another material: named by its colour.
                    u32 color;
                    std::memcpy(&color, record + o + 28, 4);
                    char text[32];
                    std::snprintf(text, sizeof text, "draw model %08x", color);
                    out.back() = text;
                }
                o += size;
            }
            break;
        }
        default: break;
    }
}

}  // namespace

void Fixture::SetUp() {
    GrRecorder::Install();
    GrRecorder::GetScript() = {};
    GrRecorder::Clear();
    GrRecorder::GetScript().onRecord = OnRecord;
    GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, ForcedEntry);
    // The wiring comes before the copy below, so that the copied table holds the real queue
    // procedure.
    MainWireGraphicsCore();
    s_procs = GrModules();
    // Saved before the slot is overwritten; otherwise QueueNoted would forward to itself without
    // end. The table is static because its address is handed over.
    s_queue = s_procs.modelQueueForRender;
    s_procs.modelQueueForRender = QueueNoted;
    GrSetModuleProcs(&s_procs);
    m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    // A failure here skips the test body but still runs TearDown(), which therefore checks
    // m_device before destroying it.
    ASSERT_NE(m_device, nullptr);
    GrDeviceSetDefault(m_device);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
}

void Fixture::TearDown() {
    // Post-processing and the models are let go while the device still exists; the device is
    // destroyed after them.
    PostProcShutdown();
    for (const void* h : m_handles)
        HandleClose(h);
    m_handles.clear();
    if (m_device)
        GrDeviceDestroy(m_device);
    m_device = nullptr;
    GrMaterialSetSlots(nullptr);
    GrSetModuleProcs(nullptr);
    GrRecorder::GetScript() = {};
    GrRecorder::Clear();
    GrRecorder::Install();
    s_pending.lines.clear();
    s_pending.queued.clear();
    s_queue = nullptr;
}

void Fixture::SetMetric(u32 metric, u32 value) {
    GrDeviceSetMetric(m_device, GR_MODE_WINDOWED, metric, value);
}

// The metrics are set first because the validation at the end judges them. A failed assertion
// leaves only this function, so the calling test would carry on.
void Fixture::Qualify() {
    SetMetric(GR_METRIC_CAPS, 0x84000);
    SetMetric(GR_METRIC_VIDEO_MEMORY, 256u << 20);
    SetMetric(GR_METRIC_SHADER_LEVEL, 3);
    SetMetric(GR_METRIC_WIDTH, 1024);
    SetMetric(GR_METRIC_HEIGHT, 768);
    SetMetric(GR_METRIC_MULTISAMPLE, 0);
    ASSERT_TRUE(GrDeviceValidate(m_device));
}

// The model goes into m_handles and is closed by TearDown(), so callers must not close it. The
// three transforms are reset first so that the model takes identity matrices and not what an
// earlier call left behind.
HGrModel Fixture::SceneModel() {
    HGrMaterial material = GrMaterialCreateSolidColor(0xFF336699);
    static const float RECT[4] = {0, 0, 1, 1};
    HGrModel model = GrBuildQuad(RECT, 0.5f, 1, material);
    HandleClose(material);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrModelSetTransform(model, 0);
    GrModelSetView(model);
    m_handles.push_back(model);
    return model;
}

// Covers only the middle half of the range that SceneModel() spans. As there, TearDown() closes
// the model.
HGrModel Fixture::AfterModel() {
    HGrTexture white = GrTextureCreateSolidColor(0xFFFFFFFF);
    // A translucent layer (operation 3): the late sort order takes only translucent materials.
    const u32 op = 3;
    HGrMaterial material = GrMaterialCreate(1, &white, &op, nullptr, nullptr, nullptr, 0, 16);
    HandleClose(white);
    static const float RECT[4] = {0.25f, 0.25f, 0.75f, 0.75f};
    HGrModel model = GrBuildQuad(RECT, 0.5f, 1, material);
    HandleClose(material);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrModelSetTransform(model, 0);
    GrModelSetView(model);
    GrModelSetColor(model, 0xFF0000FF);
    m_handles.push_back(model);
    return model;
}

std::vector<std::string> Fixture::Frame(const PostProcModelArray* scene, const PostProcModelArray* after, u32 clearAll,
                                        float dt) {
    // Throws away whatever was recorded before, such as setup work, so the result holds this frame
    // alone.
    Take();
    PostProcUpdate(dt);
    const u32 color = 0xFF000000;
    // Set after the update and just before rendering, on every frame while m_lost holds, so the
    // render is what meets the lost status.
    if (m_lost)
        GrDeviceLookup(m_device)->m_status = DDI_DEVICE_LOST;
    PostProcRender(scene, after, clearAll, &color);
    GrDeviceEndFrame(m_device);
    return Take();
}

std::vector<std::string> Fixture::Take() {
    std::vector<std::string> out;
    out.swap(s_pending.lines);
    // The swap leaves the previous frame's entries in the pending list, hence the clear that
    // follows. The lines need none, as they are swapped with an empty vector.
    m_queued.swap(s_pending.queued);
    s_pending.queued.clear();
    m_dump = GrRecorder::Dump();
    GrRecorder::Clear();
    return out;
}

std::vector<u32> Fixture::QueuedModes(HGrModel model) const {
    // The queue hook noted object pointers, so the handle has to be resolved to its object before
    // comparing.
    const CIGrIdObject* object = GrIdDerefHandle(model, GR_MODEL_KEY, GR_ID_MODEL);
    std::vector<u32> out;
    for (const auto& [queued, flags] : m_queued)
        if (queued == object)
            out.push_back(flags);
    return out;
}

// Constant lines are recognised by their two leading spaces. "present" is dropped as well, while
// clears, targets, copies, resets and draws keep their order.
std::vector<std::string> Ops(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("  ", 0) != 0 && l != "flush" && l != "present")
            out.push_back(l);
    return out;
}

}  // namespace PostProcTest
