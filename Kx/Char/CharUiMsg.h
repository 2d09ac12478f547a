// The UI messages the character client broadcasts (FrameBroadcast). Payloads: words in braces
// are pointer-sized words whose address goes in wparam with their count in lparam (texts and
// lists inside them as pointers, valid during the broadcast); a bare value goes in wparam itself
// with lparam 0; "none" is (0, 0).
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    UI_MSG_CHAR_VIEW_CREATED = 0x10000007,  // agent id
    UI_MSG_AGENT_NAMED_TEXT = 0x1000000c,  // {agent, name, text, 0, u8}
    UI_MSG_CHAR_RESET = 0x10000013,  // none
    UI_MSG_AGENT_TEXT = 0x10000017,  // {agent, text, 0, 0}
    UI_MSG_AGENT_NAME_CHANGED = 0x1000001e,  // {agent, name}
    UI_MSG_AGENT_VALUE_EVENT = 0x10000025,  // {agent, value}
    UI_MSG_SERVER_STRING = 0x10000028,  // the string
    UI_MSG_SERVER_TEXT_PAIR = 0x10000029,  // {first text or null, second text or null, u8, -1.0, u32}
    UI_MSG_ACCT_NAME_CREATED = 0x1000002a,  // the acctNameData record
    UI_MSG_ACCT_NAME_RENAMED = 0x1000002b,  // the acctNameData record
    UI_MSG_ACCT_NAME_VALUES = 0x1000002c,  // the acctNameData record
    UI_MSG_BUNDLE_TAKEN = 0x10000031,  // {agent, item}
    UI_MSG_BUNDLE_DROPPED = 0x10000032,  // {agent}
    UI_MSG_SERVER_FRACTION = 0x10000034,  // {u32, u8 / 5.0 as f32}
    UI_MSG_CHAR_SETTING_CHANGED = 0x10000035,  // {value}
    UI_MSG_AGENT_MARK_ADDED = 0x10000036,  // {agent}
    UI_MSG_AGENT_MARK_REMOVED = 0x10000037,  // {agent}
    UI_MSG_AGENT_EVENT_0 = 0x10000040,  // {agent, value AND 1, value AND 2}
    UI_MSG_AGENT_EVENT_1 = 0x10000041,  // {agent}
    UI_MSG_AGENT_EVENT_2 = 0x10000042,  // {agent, value}
    UI_MSG_AGENT_EVENT_3 = 0x10000043,  // none
    UI_MSG_AGENT_EVENT_4 = 0x10000044,  // none
    UI_MSG_AGENT_EVENT_5 = 0x10000045,  // none
    UI_MSG_KEY_VALUE_SET = 0x10000046,  // {key, value}
    UI_MSG_PLAYER_LINK_CHANGED = 0x10000048,  // player id
    UI_MSG_INT_LISTS = 0x10000052,  // {count 1, list 1, count 0, list 0}
    UI_MSG_SERVER_SIGNAL = 0x10000053,  // none
    UI_MSG_SKILL_REPLACED = 0x10000054,  // target skill
    UI_MSG_SKILL_BAR_RESET = 0x10000061,  // value
    UI_MSG_PLAYER_VALUE_CHANGED = 0x10000064,  // {player id, value}
    UI_MSG_TITLE_CHANGED = 0x10000065,  // title index
    UI_MSG_STAT_CHANGED = 0x10000066,  // stat index
    UI_MSG_CHAR_COUNTER_A = 0x10000067,  // none
    UI_MSG_CHAR_COUNTER_B = 0x10000068,  // none
    UI_MSG_CHAR_COUNTER_C = 0x10000069,  // none
    UI_MSG_CHAR_COUNTER_D = 0x1000006a,  // none
    UI_MSG_STAT_VIS_CHANGED = 0x1000006b,  // {mask, new bit set}
    UI_MSG_CHAR_PAIR_CHANGED = 0x1000006c,  // {u32, u32}
    UI_MSG_NAMED_VALUE = 0x1000006d,  // {u8, text}
    UI_MSG_CAMERA_SHAKE_ALL = 0x10000070,  // {magnitude, duration} (f32)
    UI_MSG_CAMERA_SHAKE = 0x10000072,  // {magnitude, duration, agent}
    UI_MSG_CAMERA_SHAKE_AT = 0x10000073,  // {magnitude, duration, location} (f32, f32)
    UI_MSG_CHAT_TEXT = 0x1000007e,  // {type, coded text}
    UI_MSG_CHAT_AGENT_TEXT = 0x1000007f,  // {u8, text, tag text, agent, 0}
    UI_MSG_CHAT_NAMED_TEXT = 0x10000080,  // {u8, text, sender name, tag text}
    UI_MSG_CHAT_PLAYER_TEXT = 0x10000081,  // {u8, text, player id}
    UI_MSG_MAP_EXPLORED = 0x1000008e,  // none
    UI_MSG_MARKER_CHANGED = 0x1000008f,  // marker id
    UI_MSG_MAP_DRAWING = 0x1000009c,  // {u16, u32, knot count, knots}
    UI_MSG_MAP_PING = 0x1000009d,  // {x, y, u32}
    UI_MSG_TRACKED_LOCATION_CHANGED = 0x1000009f,  // {location}
    UI_MSG_SERVER_NOTICE_TEXT = 0x100000a1,  // {u8, text, u32, u32}
    UI_MSG_SKILL_BIT = 0x100000a3,  // {skill, agent, skill learned (1 or 0)}
    UI_MSG_NOTICE_TEXT = 0x100000a4,  // {1, agent, text or null}
    UI_MSG_INTERACT_OPEN = 0x100000b3,  // {kind, partner agent, value or 0, partner-valid flag, ...}
    UI_MSG_INTERACT_VALUE = 0x100000b4,  // {u8, u32}
    UI_MSG_ENTRY_LIST = 0x100000b5,  // {u8, entry count, entries}
    UI_MSG_INT_LIST = 0x100000b6,  // {u8, count, list 0}
    UI_MSG_INT_LIST_PAIR = 0x100000b7,  // {u8, count, list 0, list 1}
    UI_MSG_INT_LISTS_TAGGED = 0x100000b8,  // {u8, count 0, list 0, count 1, list 1}
    UI_MSG_SERVER_BYTE = 0x100000b9,  // {u8}
    UI_MSG_INTERACT_OPEN_LIST = 0x100000ba,  // {15, u32, u32}
    UI_MSG_SERVER_PAIR = 0x100000bb,  // {u32, u32}
    UI_MSG_MISSION_BIT_SET = 0x100000c0,  // {bit, u8}
    UI_MSG_MISSION_BITS_CHANGED = 0x100000c5,  // none
    UI_MSG_HINT = 0x100000df,  // {hint id, text, fourth field, duration ms (third field × 1000 + 500), fifth field}
    UI_MSG_HINT_CLEAR = 0x100000e0,  // {value}
    UI_MSG_DIALOG_OPEN = 0x10000146,  // {0, 0, 1}
    UI_MSG_DIALOG_TEXT_ADDED = 0x10000147,  // {text, value}
    UI_MSG_DIALOG_TEXTS_CLEARED = 0x10000148,  // none
    UI_MSG_CHALLENGE_ADDED = 0x10000149,  // {id, location, map id, flags}
    UI_MSG_CHALLENGE_DESC = 0x1000014a,  // {id, location, map-id position not filled, flags}
    UI_MSG_CHALLENGE_ACTIVE_CLEARED = 0x1000014b,  // none
    UI_MSG_CHALLENGE_LOCATION = 0x1000014c,  // {id, location, map id, flags}
    UI_MSG_CHALLENGE_REMOVED = 0x1000014d,  // {id}
    UI_MSG_CHALLENGE_ACTIVATED = 0x1000014e,  // {id, location, map id, flags}
    UI_MSG_CHALLENGE_MARKED = 0x1000014f,  // {id, location, map id, flags}
    UI_MSG_CHALLENGE_NOTICE = 0x10000150,  // {0, list count, list, 4, first value, third value, second value}
    UI_MSG_SERVER_NOTICE = 0x10000151,  // {0, list count, list, 4, first value, third value, second value}
    UI_MSG_RECORD_LIST = 0x10000152,  // {text, record count, records, u8}
    UI_MSG_SERVER_NOTICE_FLAGS = 0x10000153,  // {0, list count, list, two flag words, 4, three values}
    UI_MSG_ACCOUNT_BIT_SET = 0x10000154,  // {0, 1, list, 4, u32, 0, u32}
    UI_MSG_DIALOG_OPTION_ADDED = 0x10000155,  // {id, text, flags}
    UI_MSG_DIALOG_OPTION_FLAGGED = 0x10000156,  // {id}
    UI_MSG_DIALOG_OPTION_TEXT = 0x10000157,  // {id}
    UI_MSG_SERVER_TEXTS = 0x10000158,  // {u32, text, u32, text, u32}
    UI_MSG_SCORE_LOADED = 0x10000159,  // none
    UI_MSG_SCORE_SLICE = 0x1000015a,  // {score state value}
    UI_MSG_CHAR_STOPPED = 0x1000004f,  // none
    UI_MSG_CHAR_CONTROLLED = 0x10000021,  // player id
    // Attributes.
    UI_MSG_ATTRIB_REMOVED = 0x1000002d,        // {agent, attribute id}
    UI_MSG_ATTRIB_POINTS = 0x1000002e,         // {agent, unspent points}
    UI_MSG_ATTRIB_POINTS_TOTAL = 0x1000002f,   // {agent, total}
    UI_MSG_ATTRIB_CHANGED = 0x10000030,        // {agent, the attribute's CharCliAttribEntry}
    // Professions.
    UI_MSG_PROFESSION_BITS = 0x1000004d,  // {agent, bits}
    UI_MSG_PROFESSIONS = 0x1000004e,      // {agent, primary, secondary}
    // The skill inventory.
    UI_MSG_SKILL_INVENTORY_ADD = 0x10000051,     // {skill, copy, 0xFFFFFFFF}
    UI_MSG_SKILL_INVENTORY = 0x1000005f,         // none
    UI_MSG_SKILL_INVENTORY_REMOVE = 0x10000060,  // {skill, copy}
    // Buffs.
    UI_MSG_BUFF_TARGET_ADD = 0x10000055,     // {agent, the CharCliBuffTarget}
    UI_MSG_BUFF_TARGET_EXTEND = 0x10000056,  // {buffId, value, duration (f32)}
    UI_MSG_BUFF_TARGET_REMOVE = 0x10000057,  // buff id
    UI_MSG_BUFF_SOURCE_ADD = 0x10000062,     // {agent, the CharCliBuffSource}
    UI_MSG_BUFF_SOURCE_REMOVE = 0x10000063,  // {agent, buffId}
    // Heroes (the payload is the record's address), pets and morale.
    UI_MSG_HERO_ACTIVATE = 0x10000038,       // the active record
    UI_MSG_HERO_DATA_ADD = 0x10000039,       // the pool record
    UI_MSG_HERO_AI_MODE = 0x1000003a,        // the active record
    UI_MSG_HERO_DEACTIVATE = 0x1000003b,     // a copy of the removed active record
    UI_MSG_HERO_DISABLE = 0x1000003c,        // the pool record
    UI_MSG_HERO_ENABLE = 0x1000003d,         // the pool record
    UI_MSG_HERO_DATA_CHANGED = 0x1000003e,   // the pool record
    UI_MSG_HERO_TARGET = 0x1000003f,         // the active record
    UI_MSG_HERO_COMMAND_POINT = 0x1000009e,  // {agent, the point's four words}
    UI_MSG_PET_ADD = 0x10000049,             // {agent, aiMode}
    UI_MSG_PET_REMOVE = 0x1000004a,          // agent id
    UI_MSG_PET_AI_MODE = 0x1000004b,         // {agent, aiMode}
    UI_MSG_PET_TARGET = 0x1000004c,          // {agent, target}
    UI_MSG_PET_RENAME = 0x100000ab,          // agent id
    UI_MSG_MORALE = 0x10000047,              // {agent, value}
    // Skills and the skill bar.
    UI_MSG_SKILL_ADRENALINE_GAIN = 0x10000058,  // {agent, 25.0 (f32)}
    UI_MSG_SKILL_ADRENALINE = 0x10000059,       // {agent}
    UI_MSG_SKILL_DISABLED = 0x1000005a,         // {agent, hot key, 0 or 1}
    UI_MSG_SKILL_PENDING = 0x1000005b,          // {agent, skill, copy, 1 became pending / 0 no longer}
    UI_MSG_SKILL_ACTIVE = 0x1000005c,           // {agent, skill, copy, 1 became active / 0 no longer}
    UI_MSG_SKILL_RECHARGE = 0x1000005d,         // {agent, skill, copy, remaining s (f32), total s (f32)}
    UI_MSG_SKILL_BAR = 0x1000005e,              // {agent}
    // Observer mode.
    UI_MSG_OBSERVER_TEAMS = 0x1000010c,  // {count, address of count team tokens, best first}
};

// The first and last ids above, for recorders.
constexpr u32 UI_MSG_CHAR_FIRST = 0x10000007;
constexpr u32 UI_MSG_CHAR_LAST = 0x1000015a;
