// The account requests: create the account, change its e-mail or password, password reset,
// another validation e-mail, the account data upload and the account code.
//
// A request never keeps a password: creation keeps the digest it sends, the two change
// requests keep the digest the server holds and the one it is to hold, and make the proof from
// the session's challenge when they send. Digests and proofs are wiped once sent and when the
// request goes.
#include "Kx/Net/Cli/GcAccount.h"

#include <algorithm>
#include <cstring>

#include "Base/Crypt/CryptWipe.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Kx/Net/Cli/GcInternal.h"
#include "Net/Msg/MsgCipher.h"
#include "Net/Services/DmrEncrypt.h"

namespace {

constexpr u32 DIGEST_BYTES = 20;

// A copy of an e-mail of at most 64 units, lower-cased.
void LowerEmail(char16_t dest[GC_EMAIL_UNITS], const char16_t* email) {
    GcCopyText(dest, email, GC_EMAIL_UNITS);
    StrLower(dest, GC_EMAIL_UNITS);
}

// The request that carries a proof of the password the server holds (change e-mail, change
// password): the digest the server holds and the digest it is to hold, nothing else.
class CProofTrans : public CGcTransaction {
public:
    CProofTrans(u32 kind, const char16_t* heldEmail, const char16_t* password, const char16_t* newEmail,
                const char16_t* newPassword)
        : CGcTransaction(GC_TYPE_ACCOUNT | kind, GC_PROTOCOL_AUTH) {
        GmCredentialDigest(heldEmail, password, m_heldDigest);
        GmCredentialDigest(newEmail, newPassword, m_newDigest);
    }
    ~CProofTrans() override { Wipe(); }

protected:
    // Sends the message: id, transaction, a fresh random value, the proof, the new digest, then
    // the extra slot when given.
    void SendProof(u32 message, const char16_t* extraText) {
        u32 random = 0;
        EntropyPoolGet(sizeof(random), &random);
        u8 proof[DIGEST_BYTES];
        GmLoginProof(random, GcAuthGetChallenge(), m_heldDigest, proof);
        CGcSlots slots(message);
        slots.Add(m_transId).Add(random).Ptr(proof).Ptr(m_newDigest);
        if (extraText)
            slots.Ptr(extraText);
        slots.SendAuth();
        CryptWipe(proof);
        Wipe();
    }

private:
    void Wipe() {
        CryptWipe(m_heldDigest);
        CryptWipe(m_newDigest);
    }

    u8 m_heldDigest[DIGEST_BYTES];
    u8 m_newDigest[DIGEST_BYTES];
};

class CCreateAccountTrans : public CGcTransaction {
public:
    CCreateAccountTrans(const char16_t* email, const char16_t* password)
        : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_CREATE_ACCOUNT, GC_PROTOCOL_AUTH) {
        LowerEmail(m_rec.email, email);
        GmCredentialDigest(m_rec.email, password, m_digest);
    }
    ~CCreateAccountTrans() override { CryptWipe(m_digest); }

    bool Connect() override {
        GcAuthConnectList0();
        return true;
    }
    void SendRequest() override {
        CGcSlots(3).Add(m_transId).Ptr(m_rec.email).Ptr(m_digest).SendAuth();
        CryptWipe(m_digest);
        GcResetSession();
        m_type |= GC_TYPE_SESSION_STATE;
    }
    void OnText(const char16_t* text) override { GcCopyText(m_rec.email, text, GC_EMAIL_UNITS); }
    void OnAddress(const NetAddress& address, u32 value) override {
        m_rec.address = address;
        m_rec.addressValue = value;
    }
    void Complete() override {
        m_rec.result = m_error;
        GcPostRecord(GC_APP_CREATE_ACCOUNT, m_rec);
        if (m_error == GC_RESULT_CANCELLED)
            GcAuthCancelConnections();
    }

    GcCreateAccountRecord m_rec{};

private:
    u8 m_digest[DIGEST_BYTES];
};

class CChangeEmailTrans : public CProofTrans {
public:
    CChangeEmailTrans(const char16_t* currentEmail, const char16_t* newEmail, const char16_t* password)
        : CProofTrans(GC_KIND_CHANGE_EMAIL, currentEmail, password, newEmail, password) {
        LowerEmail(m_rec.newEmail, newEmail);
        LowerEmail(m_rec.oldEmail, currentEmail);
    }
    void SendRequest() override {
        // An unchanged e-mail goes as an empty text (only the password changes its digest).
        const bool same = !StrCmp(m_rec.newEmail, m_rec.oldEmail, GC_EMAIL_UNITS);
        SendProof(5, same ? u"" : m_rec.newEmail);
    }
    void Complete() override {
        m_rec.result = m_error;
        const u32 emailStatus = GcGetEmailStatus();
        if (!m_error && (emailStatus == 2 || emailStatus == 3))
            GcSetAccountEmail(m_rec.newEmail);
        GcPostRecord(GC_APP_CHANGE_EMAIL, m_rec);
    }

private:
    GcChangeEmailRecord m_rec{};
};

class CChangePasswordTrans : public CProofTrans {
public:
    CChangePasswordTrans(const char16_t* email, const char16_t* oldPassword, const char16_t* newPassword)
        : CProofTrans(GC_KIND_CHANGE_PASSWORD, email, oldPassword, email, newPassword) {}
    void SendRequest() override { SendProof(25, nullptr); }
    void Complete() override { GcPostRecord(GC_APP_CHANGE_PASSWORD, m_error); }
};

// A request whose completion is the result alone: message, kind, completion, one text.
class CPlainTrans : public CGcTransaction {
public:
    CPlainTrans(u32 kind, u32 message, u32 completion, const char16_t* text = nullptr, u32 textUnits = 0)
        : CGcTransaction(GC_TYPE_ACCOUNT | kind, GC_PROTOCOL_AUTH), m_message(message), m_completion(completion) {
        if (text)
            GcCopyText(m_text, text, textUnits);
        m_hasText = text != nullptr;
    }
    void SendRequest() override {
        CGcSlots slots(m_message);
        slots.Add(m_transId);
        if (m_hasText)
            slots.Ptr(m_text);
        slots.SendAuth();
    }
    void Complete() override { GcPostRecord(m_completion, m_error); }

private:
    u32 m_message;
    u32 m_completion;
    bool m_hasText;
    char16_t m_text[GC_ACCOUNT_CODE_UNITS] = {};
};

class CPasswordResetTrans : public CGcTransaction {
public:
    explicit CPasswordResetTrans(const char16_t* email)
        : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_PASSWORD_RESET, GC_PROTOCOL_AUTH) {
        LowerEmail(m_rec.email, email);
    }
    void SendRequest() override { CGcSlots(24).Add(m_transId).Ptr(m_rec.email).SendAuth(); }
    void Complete() override {
        m_rec.result = m_error;
        GcPostRecord(GC_APP_PASSWORD_RESET, m_rec);
    }

private:
    GcPasswordResetRecord m_rec{};
};

// The upload: message 33 with the total, then the block in pieces of at most 512 bytes (an
// empty block goes as one empty piece). Its result becomes the block's status.
class CUploadTrans : public CGcTransaction {
public:
    CUploadTrans(u32 bytes, const void* data)
        : CGcTransaction(GC_TYPE_ACCOUNT | GC_KIND_UPLOAD_ACCOUNT_DATA, GC_PROTOCOL_AUTH), m_bytes(bytes) {
        if (bytes)
            memcpy(m_data, data, bytes);
    }
    void SendRequest() override {
        CGcSlots(33).Add(m_transId).Add(m_bytes).SendAuth();
        u32 at = 0;
        do {
            const u32 piece = std::min(GC_AUTH_DATA_PIECE, m_bytes - at);
            CGcSlots(32).Add(m_transId).Add(piece).Ptr(m_data + at).SendAuth();
            at += piece;
        } while (at < m_bytes);
    }
    void Complete() override {
        GcAuthDataSetStatus((i32)m_error);
        GcPostRecord(GC_APP_UPLOAD_ACCOUNT_DATA, m_error);
    }

private:
    u32 m_bytes;
    u8 m_data[GC_AUTH_DATA_MAX];
};

}  // namespace

void GcCreateAccountSetUnlocks(CGcTransaction* t, u64 unlockA, u64 unlockB) {
    auto* create = static_cast<CCreateAccountTrans*>(t);
    create->m_rec.unlockA = unlockA;
    create->m_rec.unlockB = unlockB;
}

void GcCreateAccount(const char16_t* email, const char16_t* password) {
    GcCancelMatching(0xFFFFFFFFu);
    GcRunNew<CCreateAccountTrans>(email, password);
}

void GcChangeEmail(const char16_t* newEmail, const char16_t* password) {
    char16_t current[GC_EMAIL_UNITS];
    GcGetAccountEmail(current, GC_EMAIL_UNITS);
    GcRunNew<CChangeEmailTrans>((const char16_t*)current, newEmail, password);
}

void GcResendValidationEmail() {
    GcRunNew<CPlainTrans>(GC_KIND_RESEND_VALIDATION, 23u, (u32)GC_APP_RESEND_VALIDATION);
}

void GcRequestPasswordReset(const char16_t* email) {
    GcRunNew<CPasswordResetTrans>(email);
}

void GcChangePassword(const char16_t* oldPassword, const char16_t* newPassword) {
    char16_t current[GC_EMAIL_UNITS];
    GcGetAccountEmail(current, GC_EMAIL_UNITS);
    GcRunNew<CChangePasswordTrans>((const char16_t*)current, oldPassword, newPassword);
}

bool GcUploadAccountData(u32 bytes, const void* data) {
    ASSERTMSG(bytes <= GC_AUTH_DATA_MAX, "bytes <= sizeof(trans->m_authData)");
    const i32 status = GcAuthDataStatus();
    if (status == GC_PENDING)
        return false;
    u32 held;
    const u8* block = GcAuthDataGet(&held);
    if (status == 0 && held == bytes && (!bytes || !memcmp(block, data, bytes)))
        return true;
    GcAuthDataSet(data, bytes);
    GcAuthDataSetStatus(GC_PENDING);
    GcRunNew<CUploadTrans>(bytes, data);
    return true;
}

void GcGetAccountData(TArray<u8>* data) {
    ASSERTMSG(data, "data");
    ASSERTMSG(GcAuthDataStatus() != GC_PENDING, "s_authDataError != NET_PENDING");
    u32 bytes;
    const u8* block = GcAuthDataGet(&bytes);
    data->Clear();
    data->Add(block, bytes);
}

void GcAcceptEula(u32 version) {
    const uintptr_t slots[] = {38, version & 0xFF};
    GcAuthSend(slots, 2);
}

void GcSendAccountCode(const char16_t* code) {
    GcRunNew<CPlainTrans>(GC_KIND_ACCOUNT_CODE, 50u, (u32)GC_APP_ACCOUNT_CODE, code, GC_ACCOUNT_CODE_UNITS);
}
