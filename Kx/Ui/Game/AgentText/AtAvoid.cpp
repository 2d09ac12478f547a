// The overlap avoidance of names, speech bubbles and party labels: the registry of every live
// one, and the pass of each rendered frame that places them, orders the visible ones by their
// vertical centres and lifts each above the earlier ones it overlaps. The lifts are worked out
// afresh each pass; only the order carries over.
#include "Base/Rtl/Assert.h"
#include "Kx/Ui/Game/AgentText/AtInt.h"

namespace {

struct Registry {
    CAtAvoid* head = nullptr;
    CAtAvoid* tail = nullptr;
    u32 count = 0;
    AtAvoidList lists[2] = {};
    u32 current = 0;
};

Registry s_registry;

void Move(AtAvoidNode* node, void*) {
    auto* text = static_cast<CAtAvoid*>(node->owner);
    text->m_rect = node->rect;
    text->m_origin = node->origin;
    FrameMove(text->m_frameId, node->origin);
}

}  // namespace

CAtAvoid::CAtAvoid(FrameId frameId) : CAtBase(frameId) {
    Registry& r = s_registry;
    m_node.owner = this;
    m_registryPrev = r.tail;
    (r.tail ? r.tail->m_registryNext : r.head) = this;
    r.tail = this;
    ++r.count;
    m_registered = true;
}

CAtAvoid::~CAtAvoid() {
    Leave();
}

void CAtAvoid::Leave() {
    if (!m_registered)
        return;
    Registry& r = s_registry;
    ASSERTMSG(r.count, "s_avoidCount");
    --r.count;
    (m_registryPrev ? m_registryPrev->m_registryNext : r.head) = m_registryNext;
    (m_registryNext ? m_registryNext->m_registryPrev : r.tail) = m_registryPrev;
    m_registryPrev = m_registryNext = nullptr;
    m_registered = false;
    AtAvoidUnlink(&m_node);
}

void AtAvoidInit() {
    Registry& r = s_registry;
    ASSERTMSG(!r.count && !r.head, "!s_avoidCount");
    r.lists[0] = r.lists[1] = {};
    r.current = 0;
}

void AtAvoidShutdown() {
    // Texts whose frames are still there (the view's children go with it after its own end) leave
    // the registry now; each frame deletes its object when it goes.
    while (CAtAvoid* text = s_registry.head)
        text->Leave();
}

void AtAvoidUpdate(f32) {
    Registry& r = s_registry;
    r.current ^= 1;
    AtAvoidList* list = &r.lists[r.current];
    ASSERTMSG(!list->head, "!s_sortedList->Head()");
    for (CAtAvoid* text = r.head; text; text = text->m_registryNext) {
        text->Place();
        if (text->m_flags & AT_FLAG_OFF_SCREEN) {
            AtAvoidUnlink(&text->m_node);
            continue;
        }
        text->m_node.rect = text->m_rect;
        text->m_node.origin = text->m_origin;
        AtAvoidInsertSorted(list, &text->m_node);
    }
    AtAvoidStack(list, Move, nullptr);
}
