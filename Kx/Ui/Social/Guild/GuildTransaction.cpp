// The guild transaction manager: ids, pending records, the requests of each type through the
// guild client, and the outcome texts of the answers.
#include "Kx/Ui/Social/Guild/GuildTransaction.h"

#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Guild/GuildText.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Tracks guild requests from sending to answer in one global manager, which has to be created
// before the first start. Starting a transaction stores a record under a fresh id and then sends
// the request. The answer comes back as a broadcast to the manager's own frame, which hands id and
// code to GuildTransactionComplete; that removes the record and shows the outcome. The tables
// below turn type and code into text ids.
constexpr u32 TEXT_NONE = 100298;
constexpr u32 TEXT_TIMED_OUT = 71292;  // error 11, whatever the type
constexpr u32 TEXT_GENERIC = 617;      // 10 type name, 8 operand name, 1 code
constexpr u32 CODE_TIMED_OUT = 11;
// Matches whatever code is looked up. Rows are searched in order, so it has to stand last in its
// row or it hides the entries after it.
constexpr u32 CODE_ANY = ~0u;
constexpr u32 RECORDS_GROW = 3;

// Holds a copy of the name but not the operand, so the caller's strings need not outlive the
// start.
struct Record {
    u32 type;
    u32 id;
    char16_t name[GUILD_TRANSACTION_NAME_UNITS];
};

struct Manager {
    // Begins at 1, which leaves 0 free for GuildTransactionStart to mean that nothing is pending.
    u32 nextId = 1;
    std::vector<Record> records;
    FrameId listener = 0;  // hears the answers while the manager lives
};

Manager* s_transactionMgr = nullptr;

// The text naming each type (the generic error's first parameter).
constexpr u32 TYPE_NAMES[GUILD_TRANSACTIONS] = {TEXT_NONE, 595, 596, 605, 593, 592, 599, 594, 607, 598, 600,
                                                 602,       603, 604, 610, 624, 606, 27532, 27533, TEXT_NONE};
// The chat line of a success (0: none; the message of the day shows itself when it arrives).
constexpr u32 SUCCESS_TEXTS[GUILD_TRANSACTIONS] = {0,    1836, 1837, 27934, 1846, 1845,  27935, 27932, 27933, 1840,
                                                   1841, 1847, 1848, 1849,  27936, 27937, 1851, 27938, 27939, 0};

struct ErrorText {
    u32 code;
    u32 text;
};
struct ErrorRow {
    std::initializer_list<u32> types;
    std::initializer_list<ErrorText> texts;
};
// The same code means different things for different types: 25 gives text 619 for type 1 but 622
// for type 2. Types with equal meanings share a row. Type 19 has no row, so its errors fall
// through to the common texts.
const ErrorRow ERROR_ROWS[] = {
    {{1}, {{25, 619}, {26, 620}, {29, 621}}},
    {{2}, {{25, 622}, {26, 623}}},
    {{3}, {{10, 1852}, {19, 643}, {CODE_ANY, 641}}},
    {{4, 7}, {{3, 34372}, {17, 642}}},
    {{5, 8}, {{17, 1835}}},
    {{6},
     {{3, 1842},
      {4, 32230},
      {5, 1843},
      {6, 32926},
      {7, 28236},
      {13, 28234},
      {15, 28235},
      {22, 31698},
      {23, 28237},
      {25, 632}}},
    {{9, 10}, {{12, 629}, {14, 625}, {15, 626}, {16, 628}, {18, 627}, {21, 630}, {23, 631}, {25, 632}, {26, 633}}},
    {{11, 13}, {{19, 643}, {25, 634}, {26, 635}}},
    {{12}, {{13, 28239}, {25, 28238}}},
    {{14}, {{20, 28240}}},
    {{15}, {{19, 643}, {20, 28241}}},
    {{16}, {{25, 637}, {26, 638}, {29, 639}}},
    {{17}, {{17, 1838}, {25, 1839}}},
    {{18}, {{17, 27928}, {25, 27929}}},
};

// The text of the type's own row for the code, 0 when the row has none.
u32 OwnErrorText(u32 type, u32 code) {
    // For type 3, code 10 finds its own entry and gives 1852, while code 12 matches nothing before
    // CODE_ANY and gives 641. For type 1, code 12 finds nothing and the answer is 0.
    for (const ErrorRow& row : ERROR_ROWS) {
        bool ofType = false;
        for (u32 t : row.types)
            ofType |= t == type;
        if (!ofType)
            continue;
        for (const ErrorText& e : row.texts) {
            if (e.code == code || e.code == CODE_ANY)
                return e.text;
        }
    }
    return 0;
}

bool TakesOperand(u32 type) {
    return type != GUILD_TRANSACTION_DISBAND && type != GUILD_TRANSACTION_ALLIANCE_LEAVE &&
           type != GUILD_TRANSACTION_LEAVE;
}

// The operand is read both as a string pointer and as an index, and only the reading that fits the
// type is passed on. A caller that gives an index to a type taking a name would have it used as a
// pointer.
void Send(u32 type, u32 id, uintptr_t operand) {
    const char16_t* name = (const char16_t*)operand;
    const u32 index = (u32)operand;
    switch (type) {
        case GUILD_TRANSACTION_DEMOTE: GuildCliSendB2(id, name); break;
        case GUILD_TRANSACTION_HAND_OVER: GuildCliSendB3(id, name); break;
        case GUILD_TRANSACTION_DISBAND:
        // Disbanding and leaving send the same request. They stay separate types so that their
        // outcomes read differently, 27934 against 27937 on success.
        case GUILD_TRANSACTION_LEAVE: GuildCliSendBA(id); break;
        case GUILD_TRANSACTION_ALLIANCE_ACCEPT:
        case GUILD_TRANSACTION_JOIN_ACCEPT: GuildCliSendB5(id, index); break;
        case GUILD_TRANSACTION_ALLIANCE_INVITE: GuildCliSendB4(id, name, 0); break;
        case GUILD_TRANSACTION_DECLINE:
        case GUILD_TRANSACTION_JOIN_DECLINE: GuildCliSendB6(id, index); break;
        case GUILD_TRANSACTION_GUEST_INVITE: GuildCliSendB4(id, name, 1); break;
        case GUILD_TRANSACTION_MEMBER_INVITE: GuildCliSendB4(id, name, 2); break;
        case GUILD_TRANSACTION_GUEST_REMOVE: GuildCliSendB7(id, name); break;
        case GUILD_TRANSACTION_ALLIANCE_REMOVE: GuildCliSendB8(id, index); break;
        case GUILD_TRANSACTION_KICK: GuildCliSendB9(id, name); break;
        case GUILD_TRANSACTION_ALLIANCE_LEAVE: GuildCliSendBB(id); break;
        case GUILD_TRANSACTION_PROMOTE: GuildCliSendBC(id, name); break;
        case GUILD_TRANSACTION_ALLIANCE_CANCEL: GuildCliSendBE(id, name, 0); break;
        case GUILD_TRANSACTION_MEMBER_CANCEL: GuildCliSendBE(id, name, 2); break;
        case GUILD_TRANSACTION_ANNOUNCEMENT: GuildCliSendBD(id, name); break;
        default: ASSERT_SWITCH(type);
    }
}

// The pointer leads into the vector and holds only until a record is added or removed.
Record* Find(u32 id) {
    if (!s_transactionMgr)
        return nullptr;
    for (Record& r : s_transactionMgr->records) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

// The answers reach the manager through a frame of its own, which lives with the manager and
// not with any window.
i32 ListenerProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_GUILD_RESULT) {
        const uintptr_t* words = (const uintptr_t*)wparam;
        // The words are the id and the code; a shorter message is ignored but still answered with
        // 1.
        if (words && lparam >= 2)
            GuildTransactionComplete((u32)words[0], (u32)words[1]);
        return 1;
    }
    return FrameDefProc(hdr, wparam, lparam);
}

// Creates the frame on the first start, and again if the old one is no longer valid. The caller
// must have a manager.
void EnsureListener() {
    Manager* m = s_transactionMgr;
    if (m->listener && FrameIsValid(m->listener))
        return;
    m->listener = FrameCreate(0, 0, 0, ListenerProc, 0, nullptr);
    FrameRegisterBroadcast(m->listener, UI_MSG_GUILD_RESULT);
}

}  // namespace

void GuildTransactionMgrCreate() {
    ASSERTMSG(!s_transactionMgr, "!s_transactionMgr");
    s_transactionMgr = new Manager;
    s_transactionMgr->records.reserve(RECORDS_GROW);
}

void GuildTransactionMgrDestroy() {
    Manager* m = s_transactionMgr;
    if (!m)
        return;
    // Cleared before the frame is destroyed, so an answer handled during the destruction finds no
    // manager and changes nothing.
    s_transactionMgr = nullptr;
    if (m->listener && FrameIsValid(m->listener))
        FrameDestroy(m->listener);
    delete m;
}

u32 GuildTransactionStart(u32 type, uintptr_t operand, const char16_t* name) {
    ASSERTMSG(type > GUILD_TRANSACTION_NONE && type < GUILD_TRANSACTIONS,
              "type > TRANSACTION_NONE && type < TRANSACTIONS");
    ASSERTMSG(TakesOperand(type) || !operand, "!operand");
    ASSERTMSG(s_transactionMgr, "s_transactionMgr");
    Manager* m = s_transactionMgr;
    // Has to precede Send, since the answer may already arrive during that call.
    EnsureListener();
    Record r{type, m->nextId++, {}};
    // A null name becomes an empty one here, and a long name is limited to the record's array.
    StrCopy(r.name, GuildShownName(name).c_str(), GUILD_TRANSACTION_NAME_UNITS);
    // Stored before sending, so that an answer given inside Send finds its record. In that case
    // the record is gone again afterwards and the Find below makes the result 0.
    m->records.push_back(r);
    Send(type, r.id, operand);
    return Find(r.id) ? r.id : 0;
}

void GuildTransactionComplete(u32 id, u32 code) {
    Record* found = Find(id);
    if (!found)
        return;
    // Copied out because the slot is overwritten next. The last record fills the gap, so order is
    // not kept: completing 1 of 1, 2, 3 leaves 3, 2. The removal is finished before anything is
    // shown, and a repeated answer for the id then finds nothing.
    const Record r = *found;
    std::vector<Record>& records = s_transactionMgr->records;
    *found = records.back();
    records.pop_back();
    if (!code) {
        if (const char16_t* line = GuildTransactionSuccessText(r.type, r.name))
            GmProcs().commPostText(GUILD_TRANSACTION_CHAT_CHANNEL, line);
        if (r.type == GUILD_TRANSACTION_JOIN_ACCEPT)
            GmProcs().uiSoundPlay(GUILD_TRANSACTION_JOIN_SOUND);
        return;
    }
    LogMsg(1, "Guild transaction %u of type %u refused with %u", r.id, r.type, code);
    UiDialogCreateError(0, 0, GuildTransactionErrorText(r.type, code, r.name), false, false);
}

const char16_t* GuildTransactionSuccessText(u32 type, const char16_t* name) {
    const u32 text = type < GUILD_TRANSACTIONS ? SUCCESS_TEXTS[type] : 0;
    if (!text)
        return nullptr;
    // Without a name the text is encoded without a parameter.
    if (name && name[0])
        return TextEncode(text, TEXT_PARAM_LITERAL1, name, 0u);
    return TextEncodeId(text);
}

const char16_t* GuildTransactionErrorText(u32 type, u32 code, const char16_t* name) {
    if (!name)
        name = u"";
    // The type's own row comes first, then the common timeout text, then the generic one with type
    // name, operand name and code. Type 19 with code 11 gives 71292; with code 5 it gives the
    // generic text.
    u32 text = OwnErrorText(type, code);
    if (!text && code == CODE_TIMED_OUT)
        text = TEXT_TIMED_OUT;
    if (text)
        return TextEncode(text, TEXT_PARAM_LITERAL1, name, 0u);
    const u32 typeName = type < GUILD_TRANSACTIONS ? TYPE_NAMES[type] : TEXT_NONE;
    return TextEncode(TEXT_GENERIC, TEXT_PARAM_SEGMENT1, TextEncodeId(typeName), TEXT_PARAM_LITERAL1 + 1, name,
                      TEXT_PARAM_NUM1, code, 0u);
}

u32 GuildTransactionPendingCount() {
    return s_transactionMgr ? (u32)s_transactionMgr->records.size() : 0;
}

bool GuildTransactionIsPending(u32 id) {
    return Find(id) != nullptr;
}
