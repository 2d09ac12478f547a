// The UI messages of the account client (FrameBroadcast; payloads are arrays of pointer-sized
// words, texts as pointers valid during the broadcast).
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    UI_MSG_ACCOUNT_FEATURE = 0x10000001,         // {feature id, total, used}
    UI_MSG_TEMPLATE_ADDED = 0x10000002,          // {template id}
    UI_MSG_TEMPLATES_CHANGED = 0x10000003,       // {template id freed}
    UI_MSG_TEMPLATES_READY = 0x10000004,         // {type}
    UI_MSG_TEMPLATE_UPDATED = 0x10000005,        // {template id}
    UI_MSG_ACCOUNT_FLAG_CLEARED = 0x100000A5,    // {bit}
    UI_MSG_UNLOCK_ITEM_REMOVED = 0x100000A6,     // {unlock id}
    UI_MSG_UNLOCK_SKILL_REMOVED = 0x100000A7,    // {skill}
    UI_MSG_ACCOUNT_FLAG_SET = 0x100000BC,        // {bit, b, c, d}
    UI_MSG_ACCOUNT_FLAGS = 0x100000BD,           // {}
    UI_MSG_UNLOCK_ITEM_SET = 0x100000BE,         // {unlock id, name text, extra text}
    UI_MSG_UNLOCK_SKILL_ADDED = 0x100000C1,      // {skill}
    UI_MSG_UNLOCK_SKILLS = 0x100000C2,           // {}
    UI_MSG_ACCOUNT_TEXT = 0x100000C4,            // {text}
    UI_MSG_UNLOCKS_COMMITTED = 0x100000FA,       // {}
    UI_MSG_ACCOUNT_TIMER_REMOVED = 0x10000144,   // {timer id}
    UI_MSG_ACCOUNT_TIMER_HEAD = 0x10000145,      // {timer id, remaining seconds, second duration, end B}
    UI_MSG_ACCOUNT_TIMER_WARNING = 0x10000146,   // {timer id, remaining seconds, 0}; chat result 231: {0, 0, 1}
};
