// Friend requests, the notices the authentication server pushes, and stored messages.
#include <cstring>

#include "Base/Os/Linux/OsTimeConv.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Kx/Net/Cli/GcAuthTables.h"

namespace {

constexpr u32 TEXT_UNITS = 256;
constexpr u32 PAIR_UNITS = 512;

// Entries stay until GcClearStoredMessages; neither the end message nor a lookup removes them, so
// a second batch adds to the first.
TArray<GcStoredMessage> s_stored;

// One class serves two wire messages, chosen by m_byId: 12 names the friend by id, 26 by two
// names. m_rec is both the source of the request's fields and the record posted at completion, so
// what a caller fills in comes back with the result.
class CFriendTrans : public CGcTransaction {
public:
    explicit CFriendTrans(bool byId) : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_FRIEND_REQUEST, GC_PROTOCOL_AUTH), m_byId(byId) {}
    void SendRequest() override {
        if (m_byId)
            CGcSlots(12).Add(m_transId).Add(m_rec.value).Ptr(m_rec.id).SendAuth();
        else
            CGcSlots(26).Add(m_transId).Add(m_rec.value).Ptr(m_rec.characterName).Ptr(m_rec.friendName).SendAuth();
    }
    // An empty text leaves the name the caller gave, whereas the rename transaction takes an empty
    // text as it comes.
    void OnText(const char16_t* text) override {
        if (text[0])
            GcCopyText(m_rec.friendName, text, GC_NAME_UNITS);
    }
    void Complete() override {
        m_rec.result = m_error;
        GcPostRecord(GC_APP_FRIEND_REQUEST, m_rec);
    }
    bool m_byId;
    // Starts zeroed, so a request by name posts an empty id and a request by id an empty
    // characterName.
    GcFriendRecord m_rec{};
};

class CFriendRenameTrans : public CGcTransaction {
public:
    CFriendRenameTrans() : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_FRIEND_RENAME, GC_PROTOCOL_AUTH) {}
    void SendRequest() override { CGcSlots(27).Add(m_transId).Ptr(m_rec.id).Ptr(m_rec.name).SendAuth(); }
    void OnText(const char16_t* text) override { GcCopyText(m_rec.name, text, GC_NAME_UNITS); }
    void Complete() override {
        m_rec.result = m_error;
        GcPostRecord(GC_APP_FRIEND_RENAME, m_rec);
    }
    GcFriendRenameRecord m_rec{};
};

}  // namespace

// The transaction queues itself when constructed, so the pointer is not kept here. The record has
// to be filled before GcRunTransactions, since running the queue is what may send it.
void GcFriendRequestByName(const char16_t* characterName, const char16_t* friendName, u32 value) {
    auto* t = new CFriendTrans(false);
    t->m_rec.value = value;
    GcCopyText(t->m_rec.characterName, characterName, GC_NAME_UNITS);
    GcCopyText(t->m_rec.friendName, friendName, GC_NAME_UNITS);
    GcRunTransactions();
}

void GcFriendRequestById(const u8 id[GC_ID_BYTES], const char16_t* name, u32 value) {
    auto* t = new CFriendTrans(true);
    t->m_rec.value = value;
    memcpy(t->m_rec.id, id, GC_ID_BYTES);
    GcCopyText(t->m_rec.friendName, name, GC_NAME_UNITS);
    GcRunTransactions();
}

void GcFriendRename(const u8 id[GC_ID_BYTES], const char16_t* name) {
    auto* t = new CFriendRenameTrans;
    memcpy(t->m_rec.id, id, GC_ID_BYTES);
    GcCopyText(t->m_rec.name, name, GC_NAME_UNITS);
    GcRunTransactions();
}

// Posts an interim record for a request that still waits. The transaction is neither changed nor
// finished, so its own Complete posts GC_APP_FRIEND_REQUEST again later; here the result stays 0.
// A notice for a request no longer waiting is consumed without effect.
u32 GcRecvFriendNotice(const void* msg, void*) {
    CMsgReader r(msg);
    if (!GcTransFindWaiting(r.U32(), GC_KIND_FRIEND_REQUEST))
        return 1;
    GcFriendRecord rec{};
    rec.value = r.U32();
    memcpy(rec.id, r.Block(GC_ID_BYTES), GC_ID_BYTES);
    r.Text(GC_NAME_UNITS, rec.friendName, GC_NAME_UNITS);
    GcPostRecord(GC_APP_FRIEND_REQUEST, rec);
    return 1;
}

// Unlike GcRecvFriendNotice, this message carries no transaction id and needs no waiting request.
u32 GcRecvFriendPush(const void* msg, void*) {
    CMsgReader r(msg);
    GcFriendNoticeRecord rec{};
    rec.value = r.U32();
    memcpy(rec.id, r.Block(GC_ID_BYTES), GC_ID_BYTES);
    r.Text(GC_NAME_UNITS, rec.name1, GC_NAME_UNITS);
    r.Text(GC_NAME_UNITS, rec.name2, GC_NAME_UNITS);
    GcPostRecord(GC_APP_FRIEND_NOTICE, rec);
    return 1;
}

u32 GcRecvTextNotice(const void* msg, void*) {
    CMsgReader r(msg);
    // u32; name (20 units); the text as many units as it has, terminated.
    u8 rec[4 + GC_NAME_UNITS * 2 + TEXT_UNITS * 2];
    const u32 value = r.U32();
    memcpy(rec, &value, 4);
    char16_t name[GC_NAME_UNITS];
    r.Text(GC_NAME_UNITS, name, GC_NAME_UNITS);
    memcpy(rec + 4, name, sizeof(name));
    char16_t text[TEXT_UNITS];
    r.Text(TEXT_UNITS, text, TEXT_UNITS);
    // The loop relies on the reader having terminated the text. Only the used part is posted: with
    // names of 20 units, a text of 5 units gives 4 + 40 + 12 = 56 bytes.
    u32 units = 0;
    while (text[units])
        ++units;
    memcpy(rec + 4 + sizeof(name), text, (units + 1) * 2);
    GcPost(GC_APP_TEXT_NOTICE, rec, 4 + (u32)sizeof(name) + (units + 1) * 2);
    return 1;
}

u32 GcRecvTextPair(const void* msg, void*) {
    CMsgReader r(msg);
    // The record is deleted as soon as the post returns, so the post must be done with its bytes
    // by then.
    auto* rec = new GcTextPairRecord{};
    rec->value1 = r.U32();
    rec->value2 = r.U32();
    r.Text(TEXT_UNITS, rec->text1, PAIR_UNITS);
    r.Text(TEXT_UNITS, rec->text2, PAIR_UNITS);
    GcPostRecord(GC_APP_TEXT_PAIR, *rec);
    delete rec;
    return 1;
}

// Shared by more than one message id, and duplicates are not filtered. Message 18 is announced by
// itself; under another id the entry is only collected, to be announced as a batch by
// GcRecvStoredEnd.
u32 GcRecvStoredMessage(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 id = LoadLe32Msg(msg);
    GcStoredMessage e{};
    e.value = r.U32();
    e.time = OsTimeFromDayMinute(r.U32());
    memcpy(e.id, r.Block(GC_ID_BYTES), GC_ID_BYTES);
    r.Text(GC_NAME_UNITS, e.name1, GC_NAME_UNITS);
    r.Text(GC_NAME_UNITS, e.name2, GC_NAME_UNITS);
    r.Text(TEXT_UNITS, e.text, TEXT_UNITS);
    s_stored.Add(e);
    // Posted after the entry is added, so the receiver can pass this id to GcGetStoredMessage and
    // find it.
    if (id == 18)
        GcPost(GC_APP_STORED_MESSAGE, e.id, GC_ID_BYTES);
    return 1;
}

// A non-zero code is reported as a text pair with empty texts and the code in value1. With code 0
// the number of entries held is posted, including those left from before; an empty list posts
// nothing.
u32 GcRecvStoredEnd(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 code = r.U32();
    if (code) {
        auto* rec = new GcTextPairRecord{};
        rec->value1 = code;
        GcPostRecord(GC_APP_TEXT_PAIR, *rec);
        delete rec;
    } else if (s_stored.Count()) {
        GcPostRecord(GC_APP_STORED_BATCH, s_stored.Count());
    }
    return 1;
}

u32 GcRecvNotice(const void* msg, void*) {
    const u32 id = LoadLe32Msg(msg);
    CMsgReader r(msg);
    GcNoticeRecord rec{};
    rec.value = r.U32();
    rec.half = r.U32();
    rec.byte1 = r.U32();
    rec.byte2 = r.U32();
    r.Text(GC_NAME_UNITS, rec.name, GC_NAME_UNITS);
    GcPostRecord(id == 32 ? GC_APP_NOTICE_A : GC_APP_NOTICE_B, rec);
    return 1;
}

// Searches from the front, so the first entry wins when ids repeat. The entry is copied out and
// outlives a clear; when nothing matches, the caller's entry is left untouched.
bool GcGetStoredMessage(const u8 key[GC_ID_BYTES], GcStoredMessage* entry) {
    for (const GcStoredMessage& e : s_stored) {
        if (!memcmp(e.id, key, GC_ID_BYTES)) {
            *entry = e;
            return true;
        }
    }
    return false;
}

u32 GcGetStoredMessageCount() {
    return s_stored.Count();
}

void GcClearStoredMessages() {
    s_stored.Clear();
}
