// The models attached to a character: auras, held objects, markers, forms and stowed weapons.
// Each link object holds one model (two for held props and stowed weapons) of an archive file,
// linked to the character's model at the attach point of its kind.
#include <cmath>

#include "Base/Rtl/BlockPool.h"
#include "Base/Rtl/File.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvManager.h"

namespace IAgentView {

namespace {

constexpr u32 POINT_OWN = 0;  // the attached model's own link key
constexpr u32 POINT_FALLBACK = 36543;
constexpr u32 POINT_SECOND = 0x5F19EA9B;
// By kind: the attach point of the (first) model.
constexpr u32 KIND_POINT[AV_CHAR_LINK_KINDS] = {
    0x5F19EA9B,  // impact
    POINT_OWN,   // aura, held object
    39456,       // player marker
    36543,       // marker above a non-player
    0x932B878,   // held
    0x932B878,   // held prop
    POINT_OWN,   // status model
    0x932B878,   // stowed weapon
    0x932B878,   // form, stowed weapon
    0x5F19EA9B,  // form, stowed weapon
    2810767,     // form
};
constexpr u32 SORT_GROUP = 2;
// The link's model keeps its own opacity.
constexpr u32 LINK_FLAGS = MODEL_LINK_OWN_OPACITY;

CBlockPool& Pool() {
    static CBlockPool s_pool;
    return s_pool;
}

bool TwoModels(u32 kind) {
    return kind == AV_CHAR_LINK_HELD_4 || kind == AV_CHAR_LINK_PROP || kind == AV_CHAR_LINK_STOWED;
}

}  // namespace

u32 CCharView::LinkKey(u32 key) const {
    const CharAnimSet* set = AnimSet();
    return key && set && CharAnimHasKey(set, key) ? key : POINT_FALLBACK;
}

LinkObject* CCharView::AddLink(u32 kind, u32 key, u32 fileId, f32 scale, u32 flags) {
    ASSERT(kind < AV_CHAR_LINK_KINDS);
    if ((m_viewFlags & VIEW_DEAD) || !m_model)
        return nullptr;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(fileId, path);
    if (!(flags & AV_CHAR_LINK_UNLOADED) && !ModelPreload(path))
        return nullptr;
    if (flags & AV_CHAR_LINK_ONCE)
        for (LinkObject* l = m_linkList.Head(); l; l = m_linkList.Next(l))
            if (l->kind == kind && l->key == key && !l->fading)
                return l;
    void* block = BlockPoolAlloc(&Pool(), sizeof(LinkObject), "IAgentView::LinkObject");
    auto* link = new (block) LinkObject();
    link->kind = kind;
    link->key = key;
    m_linkList.LinkTail(link);
    const f32 skeletonScale = ModelGetLinkScale(m_model);
    f32 size = skeletonScale != 1.0f ? skeletonScale : scale;
    // A size no model can take (a character without a radius scales an aura by 0) is its own.
    if (!(size > 0) || !std::isfinite(size))
        size = 1.0f;
    for (u32 i = 0; i < (TwoModels(kind) ? 2u : 1u); ++i) {
        HModel model = ModelCreate(path, m_position, 0);
        ModelSetSortGroup(model, SORT_GROUP);
        if (size != 1.0f)
            ModelSetScale(model, size);
        u32 point = i ? POINT_SECOND : KIND_POINT[kind];
        if (point == POINT_OWN)
            point = ModelGetLinkPoint(model);
        link->points[i] = LinkKey(point);
        ModelLink(m_model, link->points[i], model, LINK_FLAGS);
        link->models[i] = model;
    }
    return link;
}

void CCharView::FreeLink(LinkObject* link) {
    for (u32 i = 0; i < 2; ++i)
        if (HModel model = link->models[i]) {
            if (m_model)
                ModelUnlink(m_model, link->points[i], model);
            // Its render items may be in this frame's list: the manager closes it a frame late.
            AvManagerReleaseModel(model);
        }
    m_linkList.Unlink(link);
    link->~LinkObject();
    BlockPoolFree(&Pool(), link, sizeof(LinkObject));
}

// Models report no particle time of their own, so a removed link has nothing to fade out
// and goes at once.
void CCharView::RemoveLink(u32 kind, u32 key) {
    for (LinkObject *l = m_linkList.Head(), *next; l; l = next) {
        next = m_linkList.Next(l);
        if (l->kind == kind && l->key == key && !l->fading)
            FreeLink(l);
    }
}

void CCharView::RemoveLinksExcept(bool, u32 kind) {
    for (LinkObject *l = m_linkList.Head(), *next; l; l = next) {
        next = m_linkList.Next(l);
        if (l->kind != kind)
            FreeLink(l);
    }
}

u32 CCharView::LinkCount(u32 kind) const {
    u32 n = 0;
    for (const LinkObject* l = m_linkList.Head(); l; l = m_linkList.Next(l))
        n += l->kind == kind;
    return n;
}

void CharLinksShutdown() {
    BlockPoolDestroy(&Pool(), "IAgentView::LinkObject");
}

}  // namespace IAgentView
