/*
 * Answers account requests on a sandbox connection from an in-memory map of accounts keyed by
 * lower-cased e-mail. The setup methods fill that map and the expectations beside it, and Answer
 * decodes a request, changes the map or the session and sends the result with the request's own
 * trans value. One mutex guards both maps, so setup calls and several connections can overlap. The
 * session carries what must outlast a single request: the e-mail it speaks for, the challenge that
 * proofs are bound to and a partly received upload.
 */
#include "Tools/Sandbox/SbAccount.h"

#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Net/Msg/MsgReader.h"
#include "Net/Services/DmrEncrypt.h"
#include "Tools/Sandbox/SbGc.h"

namespace {

void Result(CSbGcConn& conn, u32 trans, u32 result) {
    const uintptr_t slots[] = {3, trans, result};
    conn.SendFields(slots, 3);
}

// The proof of a change request: SHA-1 of the random value, the challenge and the held digest.
bool ProofHolds(const SbAccount& account, u32 challenge, u32 random, const u8* proof) {
    u8 expected[20];
    GmLoginProof(random, challenge, account.digest, expected);
    return !memcmp(expected, proof, 20);
}

}  // namespace

// The buffer starts zeroed and c_str() adds a terminator, so the length scan stops at the first
// zero or at units at the latest. The result holds no trailing zeros, which matters because it is
// used as a map key.
std::u16string SbReadText(CMsgReader& r, u32 units) {
    std::u16string text(units, u'\0');
    r.Text(units, text.data(), units);
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

// Folds only A to Z, so 'A' (65) becomes 'a' (97) while accented letters stay as they are. Each
// map key must pass through here, or lookups miss.
std::u16string SbLower(const std::u16string& text) {
    std::u16string lower = text;
    for (char16_t& c : lower)
        c = c >= u'A' && c <= u'Z' ? (char16_t)(c + 32) : c;
    return lower;
}

// Adding a known e-mail replaces its digest but keeps its data, counters and codes.
void CSbAccounts::Add(const std::u16string& email, const u8 digest[20]) {
    std::lock_guard<std::mutex> lock(m_lock);
    SbAccount& a = m_accounts[SbLower(email)];
    a.email = SbLower(email);
    memcpy(a.digest, digest, 20);
}

void CSbAccounts::ExpectCreate(const std::u16string& email, const u8 digest[20]) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The explicit length keeps zero bytes inside the digest; Answer later compares all 20.
    m_expected[SbLower(email)] = std::string((const char*)digest, 20);
}

// Hands out a copy made under the lock, so the caller can read it while connections go on changing
// the account.
bool CSbAccounts::Get(const std::u16string& email, SbAccount* out) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_accounts.find(SbLower(email));
    if (it == m_accounts.end())
        return false;
    *out = it->second;
    return true;
}

std::string CSbAccounts::Data(const std::u16string& email) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_accounts.find(SbLower(email));
    return it == m_accounts.end() ? std::string() : it->second.data;
}

// Takes no lock itself: std::mutex is not recursive, so locking again under SetData, Ensure or
// ExpectCode would deadlock. Use the returned reference only while the lock is held.
SbAccount& CSbAccounts::EnsureLocked(const std::u16string& email) {
    const std::u16string key = SbLower(email);
    SbAccount& account = m_accounts[key];
    account.email = key;
    return account;
}

void CSbAccounts::SetData(const std::u16string& email, const std::string& data) {
    std::lock_guard<std::mutex> lock(m_lock);
    EnsureLocked(email).data = data;
}

void CSbAccounts::Ensure(const std::u16string& email) {
    std::lock_guard<std::mutex> lock(m_lock);
    EnsureLocked(email);
}

void CSbAccounts::ExpectCode(const std::u16string& email, const std::u16string& code) {
    std::lock_guard<std::mutex> lock(m_lock);
    EnsureLocked(email).expectedCode = code;
}

bool CSbAccounts::Answer(CSbGcConn& conn, SbAccountSession& session, const SbGcRequest& q) {
    CMsgReader r(q.msg.data());
    const u32 trans = r.U32();
    std::lock_guard<std::mutex> lock(m_lock);
    // The session's e-mail is used as a key unchanged, so whoever sets it must store it
    // lower-cased. A null account means the session speaks for none, and each case that needs one
    // checks for that.
    auto it = m_accounts.find(session.email);
    SbAccount* account = it == m_accounts.end() ? nullptr : &it->second;
    switch (q.id) {
        case 3: {  // create: e-mail, digest
            const std::u16string email = SbLower(SbReadText(r, 64));
            const u8* digest = r.Block(20);
            auto expected = m_expected.find(email);
            // Existence is tested first, so a taken e-mail gives 201 even when the digest is wrong
            // too. An e-mail with no expectation is accepted with any digest.
            if (m_accounts.count(email)) {
                Result(conn, trans, SB_ACCOUNT_EXISTS);
            } else if (expected != m_expected.end() && memcmp(expected->second.data(), digest, 20)) {
                LogMsg(1, "Sandbox: account creation with a wrong digest");
                Result(conn, trans, SB_ACCOUNT_BAD_DIGEST);
            } else {
                SbAccount& a = m_accounts[email];
                a.email = email;
                memcpy(a.digest, digest, 20);
                session.email = email;
                // The new account's unlock sets, in a login reply.
                u8 sets[16];
                // Low half first makes each set a little-endian 64-bit value: SB_ACCOUNT_UNLOCK_A
                // is laid out as 08 07 06 05 04 03 02 01.
                StoreLe32(sets, (u32)SB_ACCOUNT_UNLOCK_A);
                StoreLe32(sets + 4, (u32)(SB_ACCOUNT_UNLOCK_A >> 32));
                StoreLe32(sets + 8, (u32)SB_ACCOUNT_UNLOCK_B);
                StoreLe32(sets + 12, (u32)(SB_ACCOUNT_UNLOCK_B >> 32));
                static const u8 zero[16] = {};
                const uintptr_t reply[] = {17, trans, 0, 0, (uintptr_t)sets, (uintptr_t)(sets + 8), (uintptr_t)zero,
                                           (uintptr_t)zero, 0, 0, (uintptr_t)zero, 0, 0};
                conn.SendFields(reply, (u32)std::size(reply));
                Result(conn, trans, 0);
            }
            return true;
        }
        case 5:     // change e-mail: random, proof, new digest, new e-mail or empty
        case 25: {  // change password: random, proof, new digest
            const u32 random = r.U32();
            const u8* proof = r.Block(20);
            const u8* newDigest = r.Block(20);
            // Request 25 carries no e-mail, so newEmail stays empty and the steps below change
            // only the digest.
            const std::u16string newEmail = q.id == 5 ? SbLower(SbReadText(r, 64)) : std::u16string();
            if (!account) {
                Result(conn, trans, SB_ACCOUNT_NO_ACCOUNT);
            } else if (!ProofHolds(*account, session.challenge, random, proof)) {
                LogMsg(1, "Sandbox: change request with a wrong proof");
                Result(conn, trans, SB_ACCOUNT_BAD_PROOF);
            } else if (!newEmail.empty() && newEmail != session.email && m_accounts.count(newEmail)) {
                Result(conn, trans, SB_ACCOUNT_EXISTS);
            } else {
                // Set before the move below, so that the copy under the new key carries the new
                // digest.
                memcpy(account->digest, newDigest, 20);
                if (!newEmail.empty() && newEmail != session.email) {
                    // The copy must come before the erase, which invalidates both it and account;
                    // neither may be used afterwards. Data, counters and codes move along with the
                    // account.
                    SbAccount moved = *account;
                    moved.email = newEmail;
                    m_accounts.erase(it);
                    m_accounts[newEmail] = moved;
                    session.email = newEmail;
                }
                Result(conn, trans, 0);
            }
            return true;
        }
        case 23:  // another validation e-mail
            if (account)
                ++account->validations;
            Result(conn, trans, account ? 0 : SB_ACCOUNT_NO_ACCOUNT);
            return true;
        case 24: {  // password reset: e-mail
            auto found = m_accounts.find(SbLower(SbReadText(r, 64)));
            if (found != m_accounts.end())
                ++found->second.resets;
            Result(conn, trans, found != m_accounts.end() ? 0 : SB_ACCOUNT_UNKNOWN_EMAIL);
            return true;
        }
        case 33: {  // upload begins: total
            const u32 total = r.U32();
            // A total of 2048 is accepted and 2049 refused. An accepted start sends nothing, as
            // the result follows the last piece; a new start drops any partial upload.
            session.uploading = total <= SB_ACCOUNT_DATA_MAX;
            session.uploadTrans = trans;
            session.uploadTotal = total;
            session.upload.clear();
            if (!session.uploading)
                Result(conn, trans, SB_ACCOUNT_BAD_UPLOAD);
            return true;
        }
        case 32: {  // upload piece: bytes <= 512
            u32 bytes;
            const u8* piece = r.Var(512, &bytes);
            // With a total of 1000, pieces of 512 and 488 complete the upload, while a second
            // piece of 512 would reach 1024 and is refused. A refusal ends the upload, so further
            // pieces fail until request 33 starts another.
            if (!session.uploading || session.uploadTrans != trans ||
                session.upload.size() + bytes > session.uploadTotal) {
                session.uploading = false;
                Result(conn, trans, SB_ACCOUNT_BAD_UPLOAD);
                return true;
            }
            session.upload.append((const char*)piece, bytes);
            if (session.upload.size() < session.uploadTotal)
                return true;
            session.uploading = false;
            // The account is looked at only once all bytes are in, so a session without one gets
            // its refusal at the end.
            if (account) {
                account->data = session.upload;
                ++account->uploads;
            }
            Result(conn, trans, account ? 0 : SB_ACCOUNT_NO_ACCOUNT);
            return true;
        }
        case 50: {  // account code
            const std::u16string code = SbReadText(r, 10);
            if (account && !code.empty())
                account->codes.push_back(code);
            // The code was recorded above even if it is refused here. An empty code is refused
            // even when no particular code is expected.
            const bool taken =
                account && !code.empty() && (account->expectedCode.empty() || code == account->expectedCode);
            Result(conn, trans, !account ? SB_ACCOUNT_NO_ACCOUNT : taken ? 0 : SB_ACCOUNT_BAD_CODE);
            return true;
        }
        default:
            // Nothing has been sent or changed at this point, so the caller can still handle the
            // request.
            return false;
    }
}
