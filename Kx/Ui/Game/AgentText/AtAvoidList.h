// The overlap avoidance's order and stacking, apart from frames: a node per text (its rectangle
// and origin), a list kept in the order of the nodes' vertical centres, and the stacking that
// lifts each node above the earlier ones it overlaps. The texts over agents run it on their
// names, bubbles and party labels every rendered frame; nothing here allocates.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

struct AtAvoidList;

struct AtAvoidNode {
    FrameRect rect;
    FrameVec2 origin;
    AtAvoidNode* prev;
    AtAvoidNode* next;
    AtAvoidList* list;  // the list it is in, or null
    void* owner;
};

struct AtAvoidList {
    AtAvoidNode* head;
    AtAvoidNode* tail;
};

// Takes the node out of the list it is in (nothing when in none).
void AtAvoidUnlink(AtAvoidNode* node);
// Moves the node into the list before the first node whose vertical centre is greater than its
// own (after those of an equal centre), out of any list it was in.
void AtAvoidInsertSorted(AtAvoidList* list, AtAvoidNode* node);
// Whether two rectangles overlap (strictly, on both axes).
bool AtAvoidOverlap(const FrameRect& a, const FrameRect& b);
// Walks the list from its head: each node after the first is lifted (rect and origin) to the top
// of an earlier node it overlaps, the scan starting again from its predecessor, until no earlier
// node overlaps it; `placed` is called on every node in order once its place is final.
void AtAvoidStack(AtAvoidList* list, void (*placed)(AtAvoidNode* node, void* context), void* context);
