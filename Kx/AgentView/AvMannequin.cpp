// The mannequins: up to 64 posed character composites without an agent (the figures the
// server stands in a hall), each built from character data and its component models, placed
// where the server says and drawn unmoving within the drawing distance of the camera.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlSeq.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvWorld.h"
#include "Kx/Composite/Composite.h"

namespace {

constexpr u32 SEQ_POSE = 0x8985FC38;
constexpr f32 SCALE = 2.5f;
// The square of 5,000, so distances are compared without a root. It equals AV_DRAW_DISTANCE
// squared but is not derived from it, so the two must be changed together.
constexpr f32 DRAW_DISTANCE_SQUARED = 25000000.0f;  // 5,000 units
constexpr u32 DOWNLOAD_FLAGS = 16;

// Owns both handles. Direction and position outlive Release, so a cleared slot keeps its place for
// the next figure.
struct Mannequin {
    f32 direction[2] = {1, 0};
    f32 position[3] = {0, 0, 0};
    HCompositePlayer composite = nullptr;
    HModel model = nullptr;

    void Release() {
        HandleCloseSafe(composite);
        HandleCloseSafe(model);
        // The null model is also what AvMannequinGather and AvMannequinIsShown read as nothing to
        // draw.
        composite = nullptr;
        model = nullptr;
    }
};

std::vector<Mannequin*>& Table() {
    static std::vector<Mannequin*> s_table;
    return s_table;
}

// Creates the slot on first use: index 5 on an empty table makes six entries, the first five null.
// The table holds pointers, so growing it does not move existing mannequins.
Mannequin* AvMannequinGet(u32 index) {
    ASSERTMSG(index < AV_MANNEQUINS, "index < 64");
    std::vector<Mannequin*>& table = Table();
    if (table.size() <= index)
        table.resize(index + 1, nullptr);
    if (!table[index])
        table[index] = new Mannequin;
    return table[index];
}

bool Known(u32 index) {
    if (index < AV_MANNEQUINS)
        return true;
    LogMsg(2, "AgentView: mannequin %u past the last, refused", index);
    return false;
}

}  // namespace

// Uses the direction and position stored by AvMannequinPlace, which does not move a standing
// model, so the place must be set first.
void AvMannequinSet(u32 index, u32 charData, u32 count, const u32* fileIds, const u32* itemData,
                    const u32* itemFlags) {
    if (!Known(index))
        return;
    Mannequin* m = AvMannequinGet(index);
    m->Release();
    f32 scale = 1.0f;
    m->composite = CompositeCreatePlayer(0, 0, charData, m->position, &m->model, &scale);
    // At most five items are read, so a count of 7 is cut to 5 and the arrays need hold no more.
    count = std::min<u32>(count, 5);
    std::vector<u32> ids;
    for (u32 i = 0; i < count; ++i) {
        // A zero file id marks an empty item slot.
        if (!fileIds[i])
            continue;
        CompositeSetItemModel(m->composite, fileIds[i], itemData[i], itemFlags[i]);
        ids.push_back(fileIds[i]);
    }
    TArray<u32> files;
    files.Reserve(64);
    CompositeGetManifestFiles((u32)ids.size(), ids.data(), &files);
    // Files are requested before the model check, so they are asked for even when no model was
    // made.
    if (files.Count())
        AvProcs().requestFiles(files.Count(), files.Ptr(), DOWNLOAD_FLAGS);
    if (!m->model)
        return;
    const f32 forward[3] = {m->direction[0], m->direction[1], 0};
    ModelSetPositionDir(m->model, m->position, forward);
    ModelSeqPlay(m->model, SEQ_POSE, 0);
    ModelSetScale(m->model, SCALE);
}

void AvMannequinClear(u32 index) {
    if (Known(index) && index < Table().size() && Table()[index])
        Table()[index]->Release();
}

void AvMannequinPlace(u32 index, const f32 direction[2], const f32 point[3]) {
    if (!Known(index))
        return;
    Mannequin* m = AvMannequinGet(index);
    m->direction[0] = direction[0];
    m->direction[1] = direction[1];
    for (u32 k = 0; k < 3; ++k)
        m->position[k] = point[k];
}

void AvMannequinGather(const f32 eye[3], TArray<HGrModel>* items) {
    for (Mannequin* m : Table()) {
        if (!m || !m->model)
            continue;
        const f32 dx = m->position[0] - eye[0], dy = m->position[1] - eye[1], dz = m->position[2] - eye[2];
        // Strictly less: an offset of 3,000 by 4,000 is exactly 5,000 units and is not drawn.
        if (dx * dx + dy * dy + dz * dz < DRAW_DISTANCE_SQUARED)
            ModelUpdate(m->model, 0, items, 0);
    }
}

void AvMannequinShutdown() {
    for (Mannequin*& m : Table()) {
        if (!m)
            continue;
        m->Release();
        ASSERTMSG(!m->composite, "!m_composite");
        ASSERTMSG(!m->model, "!m_model");
        delete m;
        m = nullptr;
    }
    // Swapping with an empty vector also gives up the storage, and later use starts afresh.
    std::vector<Mannequin*>().swap(Table());
}

bool AvMannequinIsShown(u32 index) {
    return index < Table().size() && Table()[index] && Table()[index]->model;
}
