// One frame's models drawn through the Direct3D 9 back end's batch entry (command 21 handed to
// Dx9DdiEntry on the GL layer) against the same draws as plain GL: 10,000 geoset draws over 64
// shaders, 512 collages and 5 vertex formats, written in the order the graphics core writes a
// batch (by vertex format, shader, collage). The peer keeps one program per shader and vertex
// format, sets the transform and colour as uniforms and draws with glDrawElementsBaseVertex
// from one vertex and one index buffer per format. Both headless on Mesa, CPU time per batch.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Bench/BenchGlPeer.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/Dx9/Dx9Int.h"
#include "Engine/Gr/Dx9/Dx9Tex.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMatrix.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Platform/Sdl/Sdl.h"
#include "Tests/Support/GlDevice.h"

namespace {

// The frame's draw count, which the back end's own draw counter must match for every batch and by
// which both benchmarks scale their items per second.
constexpr u32 kDraws = 10000;
constexpr u32 kShaders = 64;
constexpr u32 kCollages = 512;
constexpr u32 kFormats = 5;
// Geosets are numbered through all the formats, format * 40 + geoset, so there are 200 of them.
// Frame fills its vertices in this order, and GeosetVertices gets the format back by dividing.
constexpr u32 kGeosetsPerFormat = 40;
constexpr u32 kModels = 256;
constexpr u32 kSide = 64;
constexpr u32 kTexSide = 8;

constexpr u32 P = GR_FVF_POSITION, N = GR_FVF_NORMAL, D = GR_FVF_DIFFUSE;
// The position in this array is the format number that draws, vertex arrays and geoset numbers
// use, so reordering it changes which draws carry normals, colours or a second texture coordinate
// set.
constexpr u32 FORMATS[kFormats] = {P | N | GR_FVF_TEXCOORDS(1), P | GR_FVF_TEXCOORDS(1),
                                   P | D | GR_FVF_TEXCOORDS(1), P | N | GR_FVF_TEXCOORDS(2),
                                   P | N | D | GR_FVF_TEXCOORDS(1)};
// A shader's texture operation (select, add, modulate) and frame-buffer operation (opaque,
// additive, alpha blend, multiply), by shader id.
constexpr u32 STAGE_OPS[3] = {0, 3, 13};
constexpr u32 FRAME_OPS[4] = {0, 3, 7, 13};
u32 StageOp(u32 shader) {
    return STAGE_OPS[shader % 3];
}
// Dividing by 3 first lets the texture operation run through its three values before this one
// moves on, which gives 12 distinct pairs that repeat every 12 ids. Shader 5 takes STAGE_OPS[2] =
// 13 and FRAME_OPS[1] = 3.
u32 FrameOp(u32 shader) {
    return FRAME_OPS[(shader / 3) % 4];
}

// Vertices of a quad per geoset (two clockwise triangles), as the graphics core keeps them.
const u16 QUAD_INDICES[6] = {0, 2, 1, 1, 2, 3};
// Packs four vertices with their fields in the order position, normal, diffuse, texture
// coordinates. LayoutOf computes its offsets from the same order, so the two must change together.
std::vector<u8> QuadVertices(u32 fvf, u32 seed) {
    const u32 size = GrFvfGetSize(fvf);
    std::vector<u8> out((size_t)size * 4, 0);
    for (u32 v = 0; v < 4; ++v) {
        u8* at = &out[(size_t)v * size];
        // The two low bits of v pick the corner: (0,0), (1,0), (0,1), (1,1). QUAD_INDICES relies
        // on this numbering.
        const float pos[3] = {(float)(v & 1), (float)(v >> 1), 0};
        std::memcpy(at, pos, sizeof pos);
        at += 12;
        if (fvf & GR_FVF_NORMAL) {
            const float normal[3] = {0, 0, -1};
            std::memcpy(at, normal, sizeof normal);
            at += 12;
        }
        if (fvf & GR_FVF_DIFFUSE) {
            // The product wraps at 32 bits and the shift leaves 24, so the alpha byte stays 0xFF.
            // Seed 1 gives 0xFF9E3779, and seed 0 gives opaque black.
            const u32 color = 0xFF000000 | (seed * 0x9E3779B9u >> 8);
            std::memcpy(at, &color, 4);
            at += 4;
        }
        // Each coordinate set repeats the corner position, so the texture spans the quad exactly
        // once.
        for (u32 t = 0; t < GR_FVF_TEXCOORD_COUNT(fvf); ++t) {
            const float uv[2] = {pos[0], pos[1]};
            std::memcpy(at, uv, sizeof uv);
            at += 8;
        }
    }
    return out;
}

// All ids here count from 0. WriteBatch adds 1 to those it writes, and the Core callbacks take it
// off again.
struct DrawDesc {
    u32 format, shader, collage, geoset, model, color;
};

// The draws of the frame in batch order, and the models' transforms (a small quad each, on a
// grid over the target).
struct Frame {
    std::vector<DrawDesc> draws;
    std::vector<CGrMatrix> models;
    std::vector<std::vector<u8>> vertices;  // per geoset: format * kGeosetsPerFormat + n
    Frame() {
        // The fixed seed makes both benchmarks, and every run, draw the same frame.
        std::mt19937 rng(49);
        draws.resize(kDraws);
        for (DrawDesc& d : draws)
            d = {(u32)(rng() % kFormats), (u32)(rng() % kShaders), (u32)(rng() % kCollages),
                 (u32)(rng() % kGeosetsPerFormat), (u32)(rng() % kModels), (u32)rng() | 0xFF000000};
        // Sorting keeps equal state together, so both sides can skip repeated changes. 10,000
        // draws over 320 format and shader pairs leave about 31 a pair, spread over 512 collages,
        // so the collage still changes at nearly every draw.
        std::stable_sort(draws.begin(), draws.end(), [](const DrawDesc& a, const DrawDesc& b) {
            return a.format != b.format ? a.format < b.format
                   : a.shader != b.shader ? a.shader < b.shader
                                          : a.collage < b.collage;
        });
        models.resize(kModels);
        for (u32 m = 0; m < kModels; ++m) {
            // Models stand on a 16 by 16 grid with a step of 0.1125, wider than the 0.08 quad, so
            // different models do not overlap. Model 17 is at column 1, row 1, x = y = -0.7875.
            // The last column ends at 0.7875 + 0.08 = 0.8675, still inside the clip range of 1.
            const float x = -0.9f + 1.8f * (float)(m % 16) / 16.0f, y = -0.9f + 1.8f * (float)(m / 16) / 16.0f;
            // Translation sits in the fourth column. Each model has the depth 0.5, so draws of the
            // same model tie in the depth test.
            const float rows[3][4] = {{0.08f, 0, 0, x}, {0, 0.08f, 0, y}, {0, 0, 1, 0.5f}};
            models[m].SetRows(rows);
        }
        // The loop order must give index f * kGeosetsPerFormat + g, since the vertices are looked
        // up by that number later.
        for (u32 f = 0; f < kFormats; ++f)
            for (u32 g = 0; g < kGeosetsPerFormat; ++g)
                vertices.push_back(QuadVertices(FORMATS[f], f * kGeosetsPerFormat + g));
    }
    // The world matrix of a model, 4 x 4 row-major for row vectors.
    void World(u32 model, float out[16]) const {
        // Transposes the 3 x 4 matrix: the translation column becomes the last row, out[12] to
        // out[14], and the missing fourth column is filled with 0, 0, 0, 1.
        const CGrMatrix& m = models[model];
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j)
                out[i * 4 + j] = j < 3 ? m.m[j][i] : (i == 3 ? 1.0f : 0.0f);
    }
};
// Built at the first call and kept until the program ends, so the pointers into it that the
// callbacks hand out stay valid. Both benchmarks call it before their timed loop, which keeps the
// building out of the results.
const Frame& TheFrame() {
    static const Frame s_frame;
    return s_frame;
}
constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Appends one word in the machine's byte order. Copying by memcpy avoids writing a u32 through a
// byte pointer.
void Put(std::vector<u8>& out, u32 v) {
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}

// The batch the graphics core would write for the frame: shader and collage records where
// they change, one geoset record per draw.
std::vector<u8> WriteBatch(const Frame& frame) {
    std::vector<u8> out;
    // The fourth word, at byte 12, is a placeholder for the size of the whole batch, which is
    // known only once the records are written.
    Put(out, DDI_SIZE_BATCH_HEADER), Put(out, DDI_CMD_DRAW_BATCH), Put(out, 0xFF202020), Put(out, 0);
    // No id has this value, so the first draw writes both a shader and a collage record.
    u32 shader = 0xFFFFFFFF, collage = 0xFFFFFFFF;
    for (const DrawDesc& d : frame.draws) {
        if (d.shader != shader) {
            shader = d.shader;
            // Ids in the batch start at 1, so shader 0 goes out as 1 and PassStages subtracts the
            // 1 again.
            Put(out, DDI_SIZE_BATCH_SHADER), Put(out, DDI_CMD_BATCH_SHADER), Put(out, 1 + shader), Put(out, 0);
        }
        if (d.collage != collage) {
            collage = d.collage;
            Put(out, DDI_SIZE_BATCH_COLLAGE), Put(out, DDI_CMD_BATCH_COLLAGE), Put(out, 1 + collage);
            // The record holds words, so the float goes in as its bit pattern, 0x3F800000 for 1.0.
            const float depth = 1.0f;
            u32 bits;
            std::memcpy(&bits, &depth, 4);
            Put(out, bits);
        }
        // A draw record is 13 words, 52 bytes. For format 2 and geoset 7 the geoset id is 1 + 2 *
        // 40 + 7 = 88.
        Put(out, DDI_SIZE_DRAW), Put(out, DDI_CMD_DRAW_GEOSET);
        Put(out, 1 + d.model), Put(out, 0), Put(out, 1 + d.format * kGeosetsPerFormat + d.geoset);
        Put(out, 1), Put(out, 0), Put(out, d.color), Put(out, 0), Put(out, 0);
        Put(out, 0), Put(out, 0), Put(out, 0);  // no constant overrides
    }
    // Fills in the placeholder with the byte count of header and records together. Put may have
    // moved the buffer, so the place is taken from out.data() only now.
    const u32 size = (u32)out.size();
    std::memcpy(out.data() + 12, &size, 4);
    return out;
}

// ---- The graphics core's side for the back end ---------------------------------------------

namespace Core {
// Raised by the back end through AddCounter. The benchmark sets it to zero before the batches it
// checks and compares it with the number of draws it sent.
u64 s_drawCalls;
u32 GetMetric(u32, u32, u32*) {
    return 0;
}
u32 GetMode(u32, u32*) {
    return 0;
}
void* GetParentWindow(u32) {
    return nullptr;
}
const char* GetTitle(u32) {
    return "Draw batch";
}
void SetModeMetric(u32, u32, u32, u32, u32) {}
void SetMode(u32, u32, u32) {}
void NotifyReset(u32) {}
// Other counters are dropped, so the total holds draw calls alone.
void AddCounter(u32 counter, u32 amount) {
    if (counter == GR_COUNTER_DRAW_CALLS)
        s_drawCalls += amount;
}
void Mark(u32, u32, u32) {}
void Constants(u32, u32* count, const float** values) {
    *count = 0;
    *values = nullptr;
}
u32 ConstGet(const char*, u32) {
    return 0;
}
// The caller gets a pointer into static storage. One slot per id, 1 to 512, keeps an earlier
// answer intact when another collage is asked for.
void Collage(u32 collageId, u32* count, const u32** ids) {
    static u32 s_ids[kCollages + 1];
    s_ids[collageId % (kCollages + 1)] = collageId;  // one texture per collage, of its id
    *count = 1;
    *ids = &s_ids[collageId % (kCollages + 1)];
}
// Describes each shader as one pass of two stages, the texture operation and then the frame-buffer
// operation. It answers 0 for later passes, and also when stageCounts[pass], read here as the room
// in the caller's array, is below 2.
u32 PassStages(u32 shaderId, u32 pass, u32* stageCounts, GrStageRecord* stages, u32* flags, u32* last) {
    *flags = 0;
    if (pass > 0 || stageCounts[pass] < 2)
        return 0;
    const u32 shader = shaderId - 1;
    stages[0] = {0x3, StageOp(shader), 0, 0, 0, 0, -1, GR_STAGE_NONE, GR_STAGE_NONE};
    stages[1] = {0x7FFFFFFF, FrameOp(shader), GR_TEXOP_BLEND, 0, -1, GR_STAGE_UNUSED, GR_STAGE_UNUSED,
                 GR_STAGE_NONE, GR_STAGE_NONE};
    // The count that came in as room goes back as the number of stages filled.
    stageCounts[pass] = 2;
    *last = 1;
    return 1;
}
const void* ShaderData(u32, u32, u32* flags, u32* transformCount, const u32** transforms) {
    *flags = 0;
    *transformCount = 0;
    *transforms = nullptr;
    return nullptr;
}
u32 IsBinary(u32) {
    return 0;
}
// The same six indices serve every geoset, since each is a quad of four vertices.
void GeosetIndices(u32, u32* count, const u16** indices, u32* vertexCount) {
    *count = 6;
    *indices = QUAD_INDICES;
    *vertexCount = 4;
}
// The id must lie in 1 to 200. Id 88 becomes n = 87, and 87 / 40 = 2 gives its format. The pointer
// leads straight into the shared frame without a copy.
void GeosetVertices(u32 id, u32* count, const void** vertices, u32* fvf) {
    const u32 n = id - 1;
    *count = 4;
    *vertices = TheFrame().vertices[n].data();
    *fvf = FORMATS[n / kGeosetsPerFormat];
}
void TexTransferred(u32) {}
u32 TexType(u32) {
    return 0;
}
void TexInfo(u32, Coord2u* dims, u32* levels, u32* flags) {
    *dims = {kTexSide, kTexSide};
    *levels = 1;
    *flags = 0;
}
// Offers a single format on attempt 0. A later attempt returns false with GR_FORMATS and 0 bits.
bool TexFormat(u32, u32 attempt, u32* format, u32* bits) {
    *format = attempt ? GR_FORMATS : GR_FORMAT_ARGB8888;
    *bits = attempt ? 0 : 32;
    return attempt == 0;
}
// Fills the texture with one colour made from its id. DrawBatchGl uses the same formula with c +
// 1, so both sides sample equal colours; id 1 gives 0xFF045D9F. Rows are placed by pitch, which is
// in bytes and may exceed the 32 bytes a row needs.
void TexBlt(u32 id, u8* bits, u32, u32 pitch, u32) {
    for (u32 y = 0; y < kTexSide; ++y)
        for (u32 x = 0; x < kTexSide; ++x) {
            const u32 c = 0xFF000000 | (id * 0x45D9F3Bu >> 8);
            std::memcpy(bits + (size_t)y * pitch + x * 4, &c, 4);
        }
}
// With identity view and projection a model's world matrix leads directly to clip space, which is
// why the grid in Frame is laid out within -1 to 1.
void ViewMatrices(u32, float view[16], float projection[16], float eye[3]) {
    std::memcpy(view, IDENTITY, 64);
    std::memcpy(projection, IDENTITY, 64);
    eye[0] = eye[1] = eye[2] = 0;
}
// Returns one matrix inside the shared frame. The remainder keeps the index in range for any id:
// even 0 wraps round to model 255.
u32 Transforms(u32 modelId, u32, const CGrMatrix** transforms) {
    *transforms = &TheFrame().models[(modelId - 1) % kModels];
    return 1;
}
}  // namespace Core

// Starts from the graphics core's own table and replaces the slots listed, so the others keep
// their usual procedures. The table is static because its address is handed over in the create
// command.
const GrDdiCallbacks* CoreTable() {
    static GrDdiCallbacks s_table;
    s_table = *GrDeviceGetCallbacks();
    // The cast removes the procedure's type, so the compiler cannot notice a wrong slot number or
    // signature. Each pair below has to agree with what the back end calls through that slot.
    auto put = [](u32 slot, auto proc) { s_table.slot[slot] = reinterpret_cast<GrDdiProc>(proc); };
    put(0, Core::Collage);
    put(2, Core::Constants);
    put(3, Core::GetMetric);
    put(4, Core::GetMode);
    put(5, Core::GetParentWindow);
    put(6, Core::GetTitle);
    put(7, Core::SetModeMetric);
    put(8, Core::SetMode);
    put(9, Core::NotifyReset);
    put(16, Core::GeosetIndices);
    put(17, Core::GeosetVertices);
    put(18, Core::Mark);
    put(20, Core::AddCounter);
    put(23, Core::PassStages);
    put(24, Core::ConstGet);
    put(26, Core::ShaderData);
    put(29, Core::IsBinary);
    put(30, Core::TexTransferred);
    put(31, Core::TexBlt);
    put(34, Core::TexInfo);
    put(35, Core::TexFormat);
    put(36, Core::TexType);
    put(38, Core::ViewMatrices);
    put(40, Core::Transforms);
    return &s_table;
}

// Pixels of the bound target that the draws changed from the black they were cleared to (both
// sides check that their draws reached the target: a draw the driver drops costs nothing).
u32 LitPixels() {
    std::vector<u32> pixels(kSide * kSide);
    // Read as BGRA, a pixel becomes 0xAARRGGBB in a u32 on a little-endian machine. The count
    // masks out alpha because the clear already sets it to 255.
    glReadPixels(0, 0, kSide, kSide, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    return (u32)std::count_if(pixels.begin(), pixels.end(), [](u32 p) { return (p & 0xFFFFFF) != 0; });
}

// A back-end context with a device on the GL layer, in an interactive process context whose
// clock is set (no event loop ticks it here).
class BatchScene {
public:
    // Builds in steps and returns at the first failure, leaving m_context or its device null.
    // Callers must therefore ask Ready before they draw or clear.
    BatchScene() : m_prop(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) {
        PropContextSet(m_prop);
        TimeSetReal(ExeTimeGetFileTime(), ExeTimeGetMs());
        if (!SdlInstalled() && !SdlInstall())
            return;
        Dx9BindSetCreate(nullptr);
        // Packed because the pointer follows three words, at byte 12. Normal 8-byte alignment
        // would move it to 16 and make the command 24 bytes instead of 20.
        struct {
            u32 size, type, adapter;
            const GrDdiCallbacks* table;
        } __attribute__((packed)) create = {DDI_SIZE_CREATE_CONTEXT, DDI_CMD_CREATE_CONTEXT, 0, CoreTable()};
        static_assert(sizeof create == DDI_SIZE_CREATE_CONTEXT);
        if (Dx9DdiEntry(0, sizeof create, &create) != DDI_OK)
            return;
        m_context = Dx9DdiGetContext(0);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = kSide;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        // The device goes straight into the context's field. On failure the field is set back to
        // null so that Ready reports it, while the destructor still destroys the context.
        if (Dx9BindPeek()->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                        &m_context->device) != D3D_OK) {
            m_context->device = nullptr;
            return;
        }
        m_context->shaderLevel = 3;
        Dx9TexDetectFormats(m_context);
        Dx9ShaderResetStates(m_context);
        Dx9DrawResetSelection(m_context);
    }
    // The context is destroyed while the property context is still set on the thread, and that one
    // is unset before it is destroyed itself. The command is two words, hence its size of 8.
    ~BatchScene() {
        if (m_context) {
            const u32 destroy[2] = {8, DDI_CMD_DESTROY_CONTEXT};
            Dx9DdiEntry(0, sizeof destroy, destroy);
        }
        TestSupport::TakeWindowMessages();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }
    bool Ready() const { return m_context && m_context->device; }
    u32 Draw(const std::vector<u8>& batch) { return Dx9DdiEntry(0, (u32)batch.size(), batch.data()); }
    // Clears to opaque black, the colour LitPixels compares with, and to the farthest depth, 1.0.
    void Clear() {
        m_context->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }

private:
    PropContext* m_prop;
    Dx9Context* m_context = nullptr;
};

// Untimed batches (frames for the peer) after the first, before the timing.
constexpr u32 kWarmBatches = 5;
u64 NowNs() {
    return (u64)std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The frame, the encoded batch and the device are made before the timed loop, so an iteration
// covers only the back end's handling of the batch and the driver's work up to glFinish.
void DrawBatchOurs(benchmark::State& state) {
    BenchGlHeadless();
    const BenchKeepFreedMemory keep;
    const Frame& frame = TheFrame();
    const std::vector<u8> batch = WriteBatch(frame);
    BatchScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    // The first batch, on a cleared target, makes the shaders, textures and static buffers.
    scene.Clear();
    // The first batch must count exactly 10,000 draw calls. A back end that skipped geosets would
    // otherwise look fast.
    Core::s_drawCalls = 0;
    if (scene.Draw(batch) != DDI_OK || Core::s_drawCalls != kDraws) {
        state.SkipWithError("the batch did not draw every geoset");
        return;
    }
    // Waits for the first batch to complete, so its cost does not run into the batches after it.
    glFinish();
    // Further untimed batches until the driver has made every variant the draws need: the
    // second batch still pays for programs Mesa builds on first use of a state combination.
    for (u32 w = 0; w < kWarmBatches; ++w) {
        const u64 t0 = NowNs();
        scene.Draw(batch);
        glFinish();
        if (std::getenv("THV_BENCH_WARM_LOG"))
            std::fprintf(stderr, "ours warm-up batch %u: %.2f ms\n", w + 1, (double)(NowNs() - t0) / 1e6);
    }
    // Leaves the first and the warm-up batches out of the total checked after the loop.
    Core::s_drawCalls = 0;
    // The target is not cleared between batches, so each one draws over the last. glFinish belongs
    // to the measured work: without it an iteration could end with commands still queued.
    for (auto _ : state) {
        scene.Draw(batch);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    // Checked after the loop so that the check costs no measured time. For 100 iterations the
    // counter has to stand at 1,000,000.
    if (Core::s_drawCalls != (u64)state.iterations() * kDraws)
        state.SkipWithError("a batch left draws out");
    else if (!LitPixels())
        state.SkipWithError("the batch drew nothing");
}

// ---- The peer ---------------------------------------------------------------------------------

// Where a format's fields lie in its vertices.
struct Layout {
    // Byte offsets within a vertex. A zero offset for normal or diffuse means the field is absent,
    // as position occupies the first 12 bytes.
    u32 stride, normal = 0, diffuse = 0, tex = 0;
    bool hasNormal, hasDiffuse;
};
// Walks the fields in the order QuadVertices writes them. With position, normal, diffuse and one
// coordinate set, the normal is at 12, the diffuse colour at 24 and the coordinates at 28, 36
// bytes in all. With two sets, tex is the offset of the first.
Layout LayoutOf(u32 fvf) {
    Layout l{};
    u32 at = 12;
    l.hasNormal = fvf & GR_FVF_NORMAL;
    l.hasDiffuse = fvf & GR_FVF_DIFFUSE;
    if (l.hasNormal)
        l.normal = at, at += 12;
    if (l.hasDiffuse)
        l.diffuse = at, at += 4;
    l.tex = at;
    l.stride = GrFvfGetSize(fvf);
    return l;
}

// Compile errors are not reported here: a shader that failed to compile makes its program fail to
// link, and DrawBatchGl checks the link status. The caller deletes the shader.
GLuint Compile(GLenum kind, const std::string& src) {
    const GLuint s = glCreateShader(kind);
    const char* text = src.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

// The program of a shader over a format: the transform and colour uniforms, the texture's
// operation with the vertex colour (or the model colour without one).
struct PeerProgram {
    GLuint program;
    GLint wvp, color;
};
PeerProgram MakeProgram(u32 shader, u32 fvf) {
    const Layout l = LayoutOf(fvf);
    std::string vs =
        "#version 130\nin vec3 a_pos; in vec3 a_normal; in vec4 a_col; in vec2 a_tex;\n"
        "uniform mat4 u_wvp; uniform vec4 u_color;\nout vec4 v_col; out vec2 v_tex;\n"
        "void main() { gl_Position = u_wvp * vec4(a_pos, 1.0); v_tex = a_tex;\n";
    // The vertex colour is a 0xAARRGGBB word whose bytes lie in memory as B, G, R, A. GL loads
    // them in that order as r, g, b, a, and the bgra swizzle puts them right.
    vs += l.hasDiffuse ? "  v_col = a_col.bgra * u_color; }\n" : "  v_col = u_color; }\n";
    // Mirrors STAGE_OPS: 0 takes the texel, 3 adds and 13 multiplies the vertex colour. Alpha
    // comes from the texture in each case.
    const char* op = StageOp(shader) == 0   ? "t"
                     : StageOp(shader) == 3 ? "vec4(t.rgb + v_col.rgb, t.a)"
                                            : "vec4(t.rgb * v_col.rgb, t.a)";
    const std::string fs = std::string("#version 130\nuniform sampler2D s; in vec4 v_col; in vec2 v_tex; out vec4 o;\n") +
                           "void main() { vec4 t = texture(s, v_tex); o = " + op + "; }\n";
    PeerProgram p;
    p.program = glCreateProgram();
    const GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p.program, v);
    glAttachShader(p.program, f);
    // Locations take effect at linking, so they are bound before it. The numbers match the
    // glVertexAttribPointer calls in DrawBatchGl, which lets a vertex array work with each
    // shader's program for its format.
    glBindAttribLocation(p.program, 0, "a_pos");
    glBindAttribLocation(p.program, 1, "a_normal");
    glBindAttribLocation(p.program, 2, "a_col");
    glBindAttribLocation(p.program, 3, "a_tex");
    glLinkProgram(p.program);
    // Attached shaders are only marked here; GL frees them together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    // glUniform1i acts on the program in use, so it has to be made current before the sampler is
    // pointed at texture unit 0.
    glUseProgram(p.program);
    glUniform1i(glGetUniformLocation(p.program, "s"), 0);
    p.wvp = glGetUniformLocation(p.program, "u_wvp");
    p.color = glGetUniformLocation(p.program, "u_color");
    return p;
}

// The blend of a frame-buffer operation, set when it changes.
void SetBlend(u32 frameOp, u32* current) {
    if (frameOp == *current)
        return;
    *current = frameOp;
    switch (frameOp) {
        // Opaque returns before the shared glEnable below, which the three blending cases fall
        // through to.
        case 0: glDisable(GL_BLEND); return;
        case 3: glBlendFunc(GL_ONE, GL_ONE); break;
        case 7: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        default: glBlendFunc(GL_DST_COLOR, GL_ZERO); break;
    }
    glEnable(GL_BLEND);
}

// Row-major product for row vectors, so a applies first and then b. The result must not share
// memory with a or b, since entries are written while both are still being read.
void Multiply(float* out, const float* a, const float* b) {
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j)
            out[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
}

void DrawBatchGl(benchmark::State& state) {
    const BenchGlWindow peer(kSide, kSide);
    if (peer.Error()) {
        state.SkipWithError(peer.Error());
        return;
    }
    const Frame& frame = TheFrame();
    // A colour and depth target as the back end's back buffer is, cleared.
    GLuint fbo, rt, depth;
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &rt);
    glBindTexture(GL_TEXTURE_2D, rt);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSide, kSide);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, kSide, kSide);
    glEnable(GL_DEPTH_TEST);
    // About 39 draws fall on each model, all at the same depth. A strict less test would reject
    // every one after the first, whereas less-or-equal lets them all through.
    glDepthFunc(GL_LEQUAL);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // One vertex and one index buffer per format holding all its geosets.
    GLuint vaos[kFormats], buffers[2 * kFormats];
    glGenVertexArrays(kFormats, vaos);
    glGenBuffers(2 * kFormats, buffers);
    for (u32 f = 0; f < kFormats; ++f) {
        const Layout l = LayoutOf(FORMATS[f]);
        // The vertex array records the index buffer and the attribute settings made while it is
        // bound, so changing format in a frame takes a single bind.
        glBindVertexArray(vaos[f]);
        std::vector<u8> bytes;
        for (u32 g = 0; g < kGeosetsPerFormat; ++g) {
            const std::vector<u8>& v = frame.vertices[f * kGeosetsPerFormat + g];
            bytes.insert(bytes.end(), v.begin(), v.end());
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * f]);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)bytes.size(), bytes.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * f + 1]);
        // Six indices are enough for all 40 geosets, as the base vertex of each draw selects the
        // quad.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof QUAD_INDICES, QUAD_INDICES, GL_STATIC_DRAW);
        auto offset = [](u32 at) { return reinterpret_cast<const void*>((uintptr_t)at); };
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, (GLsizei)l.stride, offset(0));
        glEnableVertexAttribArray(0);
        if (l.hasNormal) {
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, (GLsizei)l.stride, offset(l.normal));
            glEnableVertexAttribArray(1);
        }
        if (l.hasDiffuse) {
            // Normalised bytes reach the shader as 0 to 1, the range the u_color values also use.
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, (GLsizei)l.stride, offset(l.diffuse));
            glEnableVertexAttribArray(2);
        }
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, (GLsizei)l.stride, offset(l.tex));
        glEnableVertexAttribArray(3);
    }
    std::vector<GLuint> textures(kCollages);
    glGenTextures(kCollages, textures.data());
    for (u32 c = 0; c < kCollages; ++c) {
        const std::vector<u32> pixels(kTexSide * kTexSide, 0xFF000000 | ((c + 1) * 0x45D9F3Bu >> 8));
        glBindTexture(GL_TEXTURE_2D, textures[c]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTexSide, kTexSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // The texture has only level 0. Limiting the maximum level, along with a filter that uses
        // no mipmaps, keeps it complete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    std::vector<PeerProgram> programs;
    // 320 programs, ordered so that shader * kFormats + format finds one: shader 10 with format 2
    // is program 52.
    for (u32 s = 0; s < kShaders; ++s)
        for (u32 f = 0; f < kFormats; ++f)
            programs.push_back(MakeProgram(s, FORMATS[f]));
    bool linked = true;
    for (const PeerProgram& p : programs) {
        GLint ok = 0;
        glGetProgramiv(p.program, GL_LINK_STATUS, &ok);
        linked &= ok != 0;
    }
    // From here on drawing depends on linked, but control still reaches the deletions at the end.
    if (!linked)
        state.SkipWithError("a peer program did not link");
    u64 drawn = 0;
    // One frame's draws; the first, before the timing, lets the driver make its variants as
    // the back end's first batch does.
    auto drawFrame = [&] {
        // Starting with values no draw has makes each frame set all its state anew, whatever the
        // previous frame left bound.
        u32 format = 0xFFFFFFFF, program = 0xFFFFFFFF, collage = 0xFFFFFFFF, blend = 0xFFFFFFFF;
        for (const DrawDesc& d : frame.draws) {
            if (d.format != format) {
                format = d.format;
                glBindVertexArray(vaos[format]);
            }
            const u32 p = d.shader * kFormats + d.format;
            if (p != program) {
                program = p;
                glUseProgram(programs[p].program);
                // The blend depends on the shader alone, so it can change only when the program
                // does. SetBlend skips the call when two shaders share an operation.
                SetBlend(FrameOp(d.shader), &blend);
            }
            if (d.collage != collage) {
                collage = d.collage;
                glBindTexture(GL_TEXTURE_2D, textures[collage]);
            }
            float world[16], worldView[16], wvp[16];
            frame.World(d.model, world);
            // Multiplying by the identity view and projection leaves the values as they were, but
            // each draw pays for two matrix products on the CPU.
            Multiply(worldView, world, IDENTITY);
            Multiply(wvp, worldView, IDENTITY);
            // No transpose is needed: a row-major matrix for row vectors has the same memory
            // layout as the column-major one GL expects for column vectors.
            glUniformMatrix4fv(programs[p].wvp, 1, GL_FALSE, wvp);
            // Splits 0xAARRGGBB into r, g, b, a from 0 to 1: 0xFF204080 becomes about 0.125,
            // 0.251, 0.502 and 1.
            const float color[4] = {(float)((d.color >> 16) & 0xFF) / 255.0f, (float)((d.color >> 8) & 0xFF) / 255.0f,
                                    (float)(d.color & 0xFF) / 255.0f, (float)(d.color >> 24) / 255.0f};
            glUniform4fv(programs[p].color, 1, color);
            // The base vertex is added to each index, so geoset 7 reads vertices 28 to 31 of its
            // format's buffer.
            glDrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>((uintptr_t)0),
                                     (GLint)(d.geoset * 4));
            ++drawn;
        }
        // Ends the frame as the timed loop of DrawBatchOurs does, so both sides include the
        // driver's finishing work.
        glFinish();
    };
    if (linked)
        drawFrame();
    for (u32 w = 0; linked && w < kWarmBatches; ++w) {
        const u64 t0 = NowNs();
        drawFrame();
        if (std::getenv("THV_BENCH_WARM_LOG"))
            std::fprintf(stderr, "gl warm-up frame %u: %.2f ms\n", w + 1, (double)(NowNs() - t0) / 1e6);
    }
    for (auto _ : state) {
        if (!linked)
            break;
        drawFrame();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    // Reads the framebuffer object bound during setup, so it has to come before the deletions
    // below.
    if (linked && !LitPixels())
        state.SkipWithError("the draws drew nothing");
    for (const PeerProgram& p : programs)
        glDeleteProgram(p.program);
    glDeleteTextures(kCollages, textures.data());
    glDeleteBuffers(2 * kFormats, buffers);
    glDeleteVertexArrays(kFormats, vaos);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &rt);
    glDeleteFramebuffers(1, &fbo);
    benchmark::DoNotOptimize(drawn);
}

}  // namespace

// With neither manual nor real time requested, the library uses the main thread's CPU time to
// decide how many iterations to run.
BENCHMARK(DrawBatchOurs)->Name("DrawBatch/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DrawBatchGl)->Name("DrawBatch/gl")->Unit(benchmark::kMillisecond);
