// The account's character list and the four character requests: delete, play, save the
// summary, rename.
#include <cstring>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Kx/Net/Cli/GcAuthTables.h"

namespace {

// Keeps the account's characters in one shared list and runs the requests that change it. Each
// request function hands GcRunNew a transaction that holds its own record: SendRequest sends it,
// and Complete copies the error into the record, updates the list on success and posts the record.
// The server's entries arrive through GcRecvCharacterEntry while a login or character-entry
// transaction is waiting. Entries are found by name, and a delete only marks its entry, so the
// count drops only when GcClearCharacters empties the list.
constexpr u32 STATUS_DELETED = 3600;

TArray<GcCharacterEntry> s_characters;

// Searches the list from the start. With add set, a missing name gets a zeroed entry, which
// already reads as live (status 0) before the caller fills it; without add the result is null.
// Callers here use the pointer at once and do not keep it across another add.
GcCharacterEntry* FindOrAdd(const char16_t* name, bool add) {
    for (GcCharacterEntry& e : s_characters) {
        if (!StrCmp(e.name, name, GC_NAME_UNITS))
            return &e;
    }
    if (!add)
        return nullptr;
    GcCharacterEntry* e = s_characters.New();
    memset(e, 0, sizeof(*e));
    GcCopyText(e->name, name, GC_NAME_UNITS);
    return e;
}

bool IsCurrent(const char16_t* name) {
    char16_t current[GC_NAME_UNITS];
    GcGetCharacterName(current);
    return !StrCmp(current, name, GC_NAME_UNITS);
}

class CDeleteTrans : public CGcTransaction {
public:
    explicit CDeleteTrans(const char16_t* name) : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_DELETE_CHARACTER, GC_PROTOCOL_AUTH) {
        GcCopyText(m_rec.name, name, GC_NAME_UNITS);
    }
    void SendRequest() override {
        CGcSlots(7).Add(m_transId).Ptr(m_rec.name).SendAuth();
        // Only deleting the character in use touches the session: its name is emptied and the
        // session-state bit joins the transaction's type.
        if (IsCurrent(m_rec.name)) {
            GcSetCurrentCharacter(u"", nullptr);
            m_type |= GC_TYPE_SESSION_STATE;
        }
    }
    void Complete() override {
        m_rec.result = m_error;
        // The entry stays in the list with status 3600, and a name not listed yet is added just to
        // carry the mark. A later entry message or summary save for the same name sets the status
        // back to 0.
        if (!m_error)
            FindOrAdd(m_rec.name, true)->status = STATUS_DELETED;
        GcPostRecord(GC_APP_DELETE_CHARACTER, m_rec);
    }

private:
    GcDeleteRecord m_rec{};
};

class CPlayTrans : public CGcTransaction {
public:
    explicit CPlayTrans(const char16_t* name) : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_PLAY_CHARACTER, GC_PROTOCOL_AUTH) {
        GcCopyText(m_rec.name, name, GC_NAME_UNITS);
    }
    void SendRequest() override {
        CGcSlots(10).Add(m_transId).Ptr(m_rec.name).SendAuth();
        // The current character is dropped at sending, not at the reply, and Complete does not put
        // it back when the request fails.
        GcSetCurrentCharacter(u"", nullptr);
        m_type |= GC_TYPE_SESSION_STATE;
    }
    // Only stores the address reply; it reaches the user interface in the record that Complete
    // posts.
    void OnAddress(const NetAddress& address, u32 value) override {
        m_rec.address = address;
        m_rec.value = value;
    }
    void Complete() override {
        m_rec.result = m_error;
        if (!m_error) {
            char16_t name[GC_NAME_UNITS];
            GcGetCharacterName(name);
            GcSetCurrentCharacter(name, m_rec.id);
        }
        GcPostRecord(GC_APP_PLAY_CHARACTER, m_rec);
    }
    // Public because GcPlaySetCharacterId writes the id straight into it.
    GcPlayRecord m_rec{};
};

class CSaveSummaryTrans : public CGcTransaction {
public:
    // Requires bytes to be at most GC_SUMMARY_BYTES, which GcSaveCharacterSummary asserts. The
    // record starts zeroed, so the part of the summary past bytes stays zero.
    CSaveSummaryTrans(const char16_t* name, const u8* id, u32 bytes, const void* summary)
        : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_SAVE_SUMMARY, GC_PROTOCOL_AUTH) {
        GcCopyText(m_rec.name, name, GC_NAME_UNITS);
        memcpy(m_rec.id, id, GC_ID_BYTES);
        m_rec.bytes = bytes;
        memcpy(m_rec.summary, summary, bytes);
    }
    void SendRequest() override {
        CGcSlots(9).Add(m_transId).Ptr(m_rec.name).Add(m_rec.bytes).Ptr(m_rec.summary).SendAuth();
    }
    void Complete() override {
        m_rec.result = m_error;
        if (!m_error) {
            GcCharacterEntry* e = FindOrAdd(m_rec.name, true);
            e->status = 0;
            e->summaryBytes = m_rec.bytes;
            memcpy(e->id, m_rec.id, GC_ID_BYTES);
            // Copies the full 64 bytes: with the record's zero tail, a 40-byte summary replacing a
            // 60-byte one leaves nothing of the old one in bytes 40 to 59.
            memcpy(e->summary, m_rec.summary, GC_SUMMARY_BYTES);
        }
        GcPostRecord(GC_APP_SAVE_SUMMARY, m_rec);
    }

private:
    GcSaveSummaryRecord m_rec{};
};

class CRenameTrans : public CGcTransaction {
public:
    CRenameTrans(u32 message, const char16_t* oldName, const char16_t* newName)
        : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_RENAME_CHARACTER, GC_PROTOCOL_AUTH), m_message(message) {
        GcCopyText(m_rec.oldName, oldName, GC_NAME_UNITS);
        GcCopyText(m_rec.newName, newName, GC_NAME_UNITS);
    }
    void SendRequest() override {
        CGcSlots(m_message).Add(m_transId).Ptr(m_rec.oldName).Ptr(m_rec.newName).SendAuth();
    }
    void Complete() override {
        m_rec.result = m_error;
        if (!m_error) {
            // The entry is renamed in place, so it keeps its index, id and summary; if the old
            // name is not listed, the added entry takes the new name.
            GcCharacterEntry* e = FindOrAdd(m_rec.oldName, true);
            memcpy(e->name, m_rec.newName, sizeof(e->name));
            e->value = 0;
        }
        // The message number also picks the completion: 55 posts GC_APP_RENAME, and the alternate
        // request's 42 posts GC_APP_RENAME_ALT.
        GcPostRecord(m_message == 55 ? GC_APP_RENAME : GC_APP_RENAME_ALT, m_rec);
    }

private:
    u32 m_message;
    GcRenameRecord m_rec{};
};

}  // namespace

// The cast is unchecked, so t must be a play transaction. The id has to arrive before Complete,
// which passes it on to the session.
void GcPlaySetCharacterId(CGcTransaction* t, const u8 id[GC_ID_BYTES]) {
    memcpy(static_cast<CPlayTrans*>(t)->m_rec.id, id, GC_ID_BYTES);
}

u32 GcRecvCharacterEntry(const void* msg, void*) {
    CMsgReader r(msg);
    CGcTransaction* t = GcTransFind(r.U32());
    // An entry whose transaction is gone, no longer waiting or of another kind is dropped without
    // touching the list.
    if (!t || t->m_state != GC_STATE_WAITING || (t->Kind() != GC_KIND_LOGIN && t->Kind() != GC_KIND_CHARACTER_ENTRY))
        return 1;
    const u8* id = r.Block(GC_ID_BYTES);
    const u32 value = r.U32();
    char16_t name[GC_NAME_UNITS];
    r.Text(GC_NAME_UNITS, name, GC_NAME_UNITS);
    u32 bytes;
    const u8* summary = r.Var(GC_SUMMARY_BYTES, &bytes);
    GcCharacterEntry* e = FindOrAdd(name, true);
    e->status = 0;
    e->summaryBytes = bytes;
    memcpy(e->id, id, GC_ID_BYTES);
    // Cleared first because a resent entry may carry a shorter summary than the stored one.
    memset(e->summary, 0, GC_SUMMARY_BYTES);
    memcpy(e->summary, summary, bytes);
    e->value = value;
    return 1;
}

bool GcGetCharacterByIndex(u32 index, GcCharacterEntry* entry) {
    if (index >= s_characters.Count()) {
        memset(entry, 0, sizeof(*entry));
        return false;
    }
    *entry = s_characters[index];
    return true;
}

// An unknown name leaves the entry all zero, and there is no return value to tell it apart. A null
// name means the current character.
void GcGetCharacterEntry(const char16_t* name, GcCharacterEntry* entry) {
    memset(entry, 0, sizeof(*entry));
    char16_t current[GC_NAME_UNITS];
    if (!name) {
        GcGetCharacterName(current);
        name = current;
    }
    if (const GcCharacterEntry* e = FindOrAdd(name, false))
        *entry = *e;
}

u32 GcGetCharacterCount() {
    return s_characters.Count();
}

void GcClearCharacters() {
    s_characters.Clear();
}

void GcDeleteCharacter(const char16_t* name) {
    GcRunNew<CDeleteTrans>(name);
}

void GcPlayCharacter(const char16_t* name) {
    GcRunNew<CPlayTrans>(name);
}

void GcSaveCharacterSummary(const char16_t* name, const u8 id[GC_ID_BYTES], u32 bytes, const void* summary) {
    // Checked before the transaction copies the summary into its 64-byte array: 64 passes, 65
    // trips the assertion.
    ASSERTMSG(bytes <= GC_SUMMARY_BYTES, "charSummaryBytes <= sizeof(trans->m_event.inCharacterData)");
    GcRunNew<CSaveSummaryTrans>(name, id, bytes, summary);
}

void GcRenameCharacter(const char16_t* oldName, const char16_t* newName) {
    GcRunNew<CRenameTrans>(55, oldName, newName);
}

void GcRenameCharacterAlt(const char16_t* oldName, const char16_t* newName) {
    GcRunNew<CRenameTrans>(42, oldName, newName);
}
