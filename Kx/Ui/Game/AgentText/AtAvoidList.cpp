#include "Kx/Ui/Game/AgentText/AtAvoidList.h"

#include <algorithm>

namespace {

f32 CentreY(const AtAvoidNode* node) {
    return (node->rect.y0 + node->rect.y1) / 2;
}

}  // namespace

void AtAvoidUnlink(AtAvoidNode* node) {
    AtAvoidList* list = node->list;
    if (!list)
        return;
    (node->prev ? node->prev->next : list->head) = node->next;
    (node->next ? node->next->prev : list->tail) = node->prev;
    node->prev = node->next = nullptr;
    node->list = nullptr;
}

void AtAvoidInsertSorted(AtAvoidList* list, AtAvoidNode* node) {
    AtAvoidUnlink(node);
    // From the tail: the order of the last pass mostly holds, so the place is found at once.
    const f32 centre = CentreY(node);
    AtAvoidNode* after = list->tail;
    while (after && CentreY(after) > centre)
        after = after->prev;
    node->prev = after;
    node->next = after ? after->next : list->head;
    (node->next ? node->next->prev : list->tail) = node;
    (after ? after->next : list->head) = node;
    node->list = list;
}

bool AtAvoidOverlap(const FrameRect& a, const FrameRect& b) {
    return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) && std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}

void AtAvoidStack(AtAvoidList* list, void (*placed)(AtAvoidNode* node, void* context), void* context) {
    for (AtAvoidNode* n = list->head; n; n = n->next) {
        const f32 height = n->rect.y1 - n->rect.y0, below = n->rect.y0 - n->origin.y;
        AtAvoidNode* p = n->prev;
        while (p) {
            if (AtAvoidOverlap(p->rect, n->rect)) {
                // Its bottom on the other's top (set, not added: no rounding leaves them
                // overlapping by a hair, and the height stays the one it came with).
                n->rect.y0 = p->rect.y1;
                n->rect.y1 = p->rect.y1 + height;
                n->origin.y = n->rect.y0 - below;
                p = n->prev;
                continue;
            }
            p = p->prev;
        }
        placed(n, context);
    }
}
