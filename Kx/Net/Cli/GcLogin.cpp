// The login transaction (kind 1) that presents the portal's game token to the authentication
// server, the replies it collects (login reply, e-mail status, account data, extra data,
// final result), the account unlock sets that arrive at any time, and logout.
#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Kx/Net/Cli/GcAuthTables.h"
#include "Kx/Net/Cli/GcPortal.h"

namespace {

constexpr u32 PLAYER_STATUS_ONLINE = 1;

// Set by GcSetAccountDataProc; called with each accepted account data block, with a null pointer
// when the block is empty.
void (*s_accountDataProc)(u32 bytes, const void* data);

// A 64-bit set of 8 bytes as received.
u64 LoadSet(const u8* p) {
    // The low word comes first: bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001. The cast
    // widens the high word before the shift, which would otherwise push it out of 32 bits.
    return LoadLe32(p) | (u64)LoadLe32(p + 4) << 32;
}

// Gathers the replies of one login in m_rec and m_items. The login reply's values become the
// session's only in TakeOver, after success, so a failed login leaves none of them behind.
class CLoginTrans : public CGcTransaction {
public:
    CLoginTrans(const u8 userId[GC_ID_BYTES], const u8 token[GC_ID_BYTES], bool noCharacterName,
                const char16_t* characterName)
        : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_LOGIN, GC_PROTOCOL_AUTH), m_noCharacterName(noCharacterName) {
        // Both ids are copied because the request may be sent long after the caller's arrays are
        // gone; the destructor wipes the copies.
        memcpy(m_userId, userId, GC_ID_BYTES);
        memcpy(m_token, token, GC_ID_BYTES);
        GcCopyText(m_rec.characterName, characterName, GC_NAME_UNITS);
    }
    ~CLoginTrans() override {
        CryptWipe(m_token);
        CryptWipe(m_userId);
    }

    bool Connect() override {
        GcAuthConnectList0();
        return true;
    }

    void SendRequest() override {
        // Taken from the portal at sending time, so the address stored for the account is the one
        // the token was asked for with.
        GcCopyText(m_rec.email, GcPortalGetAccountName(), GC_EMAIL_UNITS);
        CGcSlots(56).Add(m_transId).Ptr(m_userId).Ptr(m_token).Ptr(m_rec.characterName).SendAuth();
        GcResetSession();
        // Added only once the request has gone out, so a login that ends earlier completes without
        // this flag.
        m_type |= GC_TYPE_SESSION_STATE;
    }

    void OnAddress(const NetAddress& address, u32 value) override {
        m_rec.address = address;
        m_rec.territory = value;
    }

    void OnLoginReply(const GcLoginReply& reply) override {
        // Replaces the territory that OnAddress may have stored earlier.
        m_rec.territory = reply.territory;
        m_rec.second = reply.second;
        m_rec.unlockA = LoadSet(reply.unlockA);
        m_rec.unlockB = LoadSet(reply.unlockB);
        memcpy(m_rec.accountId, reply.accountId, GC_ID_BYTES);
        memcpy(m_rec.characterId, reply.characterId, GC_ID_BYTES);
        m_rec.accountValue = reply.accountValue;
        m_itemCount = reply.itemCount;
        // The reply's itemCount must not exceed GC_ITEMS_MAX, the size of both arrays; the copy
        // does not check it.
        memcpy(m_items, reply.items, reply.itemCount * sizeof(u32));
        m_rec.replyByte = reply.replyByte;
        m_rec.slots = reply.slots;
    }

    // The result is posted on success, failure and cancellation alike. TakeOver runs before the
    // post because it may fill in the character name that the record carries. Only a cancelled
    // login drops the authentication connections; other errors leave them open.
    void Complete() override {
        m_rec.result = m_error;
        if (!m_error)
            TakeOver();
        else if (m_error == GC_RESULT_CANCELLED)
            GcAuthCancelConnections();
        GcPostRecord(GC_APP_LOGIN, m_rec);
    }

    GcLoginRecord m_rec{};

private:
    // A successful login's account state becomes the session's.
    void TakeOver() {
        GcSetLoginTerritory(m_rec.territory);
        GcSetTerritory(m_rec.territory);
        GcSetAccountId(m_rec.accountId);
        GcSetAccountValue(m_rec.accountValue);
        GcSetCharacterSlots(m_rec.slots);
        // The reply's second value is the count of paid renames used.
        GcSetRenameCount(m_rec.second);
        GcSetAccountMasks(m_rec.unlockA, m_rec.unlockB);
        GcSetAccountItems(m_items, m_itemCount);
        GcSetAccountEmail(m_rec.email);
        GcCharacterEntry first;
        // Without a name the first character in the list is taken. This must come before
        // GcSetCurrentCharacter, which uses the name; an account without characters keeps it
        // empty.
        if (!m_rec.characterName[0] && GcGetCharacterByIndex(0, &first))
            memcpy(m_rec.characterName, first.name, sizeof(m_rec.characterName));
        GcSetCurrentCharacter(m_rec.characterName, m_rec.characterId);
        if (m_noCharacterName && GcCheckSession() == 0)
            GcSetPlayerStatus(PLAYER_STATUS_ONLINE);
    }

    bool m_noCharacterName;
    u8 m_userId[GC_ID_BYTES];
    u8 m_token[GC_ID_BYTES];
    u32 m_itemCount = 0;
    u32 m_items[GC_ITEMS_MAX] = {};
};

// The waiting login the reply names, or null (logged and dropped).
CLoginTrans* WaitingLogin(CMsgReader& r) {
    // Also takes the transaction id off the reader, so callers go on with the next field. The cast
    // holds as long as CLoginTrans is the class that carries GC_KIND_LOGIN.
    return static_cast<CLoginTrans*>(GcTransFindWaiting(r.U32(), GC_KIND_LOGIN));
}

}  // namespace

void GcSetAccountDataProc(void (*proc)(u32 bytes, const void* data)) {
    s_accountDataProc = proc;
}

// Only queues the login; the caller has to run the transactions afterwards, as the portal's token
// notification does.
void GcCreateLogin(const u8 userId[GC_ID_BYTES], const u8 token[GC_ID_BYTES], bool noCharacterName,
                   const char16_t* characterName) {
    new CLoginTrans(userId, token, noCharacterName, characterName);
}

// 20: the account's e-mail status, also told to the user interface at once.
u32 GcRecvEmailStatus(const void* msg, void*) {
    CMsgReader r(msg);
    CLoginTrans* t = WaitingLogin(r);
    const u32 status = r.U32();
    if (!t)
        return 1;
    t->m_rec.emailStatus = status;
    // Applied at once and not in TakeOver, so the session has it before the login's outcome is
    // known.
    GcSetEmailStatus(status);
    GcPostRecord(GC_APP_EMAIL_STATUS, status);
    return 1;
}

// 22: the account data block (the account's stored preferences).
u32 GcRecvAccountData(const void* msg, void*) {
    CMsgReader r(msg);
    CLoginTrans* t = WaitingLogin(r);
    u32 bytes;
    const u8* data = r.Var(GC_AUTH_DATA_MAX, &bytes);
    if (!t)
        return 1;
    // Checked before the bytes are used. Returning 0 marks the message as refused, while a reply
    // for a login no longer waiting is consumed with 1.
    if (bytes > GC_AUTH_DATA_MAX) {
        LogMsg(1, "Account data of %u bytes refused", bytes);
        return 0;
    }
    // The data is stored before the status leaves GC_PENDING, so a reader that sees 0 finds the
    // new block.
    GcAuthDataSet(data, bytes);
    GcAuthDataSetStatus(0);
    if (s_accountDataProc)
        s_accountDataProc(bytes, bytes ? data : nullptr);
    return 1;
}

// 34: extra data of the login.
u32 GcRecvExtraData(const void* msg, void*) {
    CMsgReader r(msg);
    CLoginTrans* t = WaitingLogin(r);
    const u8* extra = r.Block(GC_EXTRA_BYTES);
    if (!t)
        return 1;
    // Tells the receiver that extra was filled, since a login may also finish without this
    // message.
    t->m_rec.extraFlag = 1;
    memcpy(t->m_rec.extra, extra, GC_EXTRA_BYTES);
    return 1;
}

// 27: the login's final result with two values.
u32 GcRecvLoginResult(const void* msg, void*) {
    CMsgReader r(msg);
    CLoginTrans* t = WaitingLogin(r);
    const u32 first = r.U32();
    const u32 second = r.U32();
    const u32 result = r.U32();
    if (!t)
        return 1;
    t->m_rec.final1 = first;
    t->m_rec.final2 = second;
    // Only marks the transaction done with its error. Complete is not called here; it later posts
    // the record with both final values.
    t->m_state = GC_STATE_DONE;
    t->m_error = result;
    return 1;
}

// 24: the account's unlock sets and items changed (any time).
u32 GcRecvAccountUnlocks(const void* msg, void*) {
    CMsgReader r(msg);
    // Skips the first word, which is not used, to reach the sets.
    r.U32();
    const u64 a = LoadSet(r.Block(8));
    const u64 b = LoadSet(r.Block(8));
    u32 bytes;
    const u8* items = r.Var(GC_ITEMS_MAX * 4, &bytes);
    if (bytes > GC_ITEMS_MAX * 4) {
        LogMsg(1, "Account items of %u bytes refused", bytes);
        return 0;
    }
    u32 words[GC_ITEMS_MAX];
    // Loaded word by word, as the wire bytes need not be aligned. A length that is no multiple of
    // 4 loses its tail: 10 bytes give 2 items.
    for (u32 i = 0; i < bytes / 4; ++i)
        words[i] = LoadLe32(items + i * 4);
    GcSetAccountMasks(a, b);
    GcSetAccountItems(words, bytes / 4);
    // Carries no data; the receiver reads the new sets and items from the session, so they are
    // stored first.
    GcPost(GC_APP_ACCOUNT_UNLOCKS, nullptr, 0);
    return 1;
}

// The order matters: requests are cancelled and the queue run before the authentication logout, so
// they finish against the old session. The session is reset before its state is posted, so that
// listeners see the logged-out state.
void GcLogout() {
    GcCancelMatching(0xFFFFFFFFu);
    GcRunTransactions();
    GcAuthLogout();
    GcResetSession();
    GcPostSessionState();
    GcClearCharacters();
    GcSetAccountMasks(0, 0);
}
