/*
 * Plays the server end of a keyed message connection. CSbMsgSession::Feed drives it: until m_conn
 * exists it gathers the client's public value in m_pending, answers with a session key masked by
 * the shared secret and creates the connection; after that it passes bytes straight to
 * MsgConnReceive. The handshake and the connection's sink both write through m_output. m_ended is
 * a one-way latch, after which Feed returns false. The keys are held by pointer, so they must
 * outlive the session.
 */
#include "Tools/Sandbox/SbMsg.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Net/Msg/MsgCipher.h"
#include "Net/Msg/MsgConnInternal.h"
#include "Tools/ContentBuilder/CbSign.h"

std::string SbKeysDefaultPath() {
    return CbSourcePath("Tools/Sandbox/SbKeys.txt");
}

bool SbKeysLoad(const char* path, SbKeys* keys) {
    bool ok = CbReadKeyFile(path, [keys](const char* name) {
        std::string n = name;
        return n == "dh.y"    ? &keys->dhY
               : n == "dh.p"  ? &keys->dhP
               : n == "rsa.n" ? &keys->rsaN
               : n == "rsa.d" ? &keys->rsaD
               : n == "rsa.p" ? &keys->rsaP
               : n == "rsa.q" ? &keys->rsaQ
                              : nullptr;
    });
    // Just dh.y and rsa.d are required here; a file that lacks the other names still loads.
    return ok && keys->dhY.Count() && keys->rsaD.Count();
}

CSbMsgSession::CSbMsgSession(const SbMsgConfig& config, const SbKeys* keys, Output output)
    : m_config(config), m_keys(keys), m_output(std::move(output)) {}

CSbMsgSession::~CSbMsgSession() {
    if (m_conn)
        MsgConnDestroy(m_conn, 0, 0);
}

bool CSbMsgSession::Feed(const void* data, u32 bytes) {
    if (m_ended)
        return false;
    const u8* p = (const u8*)data;
    if (!m_conn) {
        m_pending.Add(p, bytes);
        // Byte 1 holds the length of the whole record, its two header bytes included, so nothing
        // is parsed until that many bytes are in. The record may arrive in pieces.
        if (m_pending.Count() < 2 || m_pending.Count() < m_pending[1])
            return true;
        u32 length = m_pending[1];
        u32 xBytes = length - 2;
        // A length of 0 or 1 makes xBytes wrap, but length < 6 rejects it first. Values come in
        // whole 32-bit words: length 6 carries 4 bytes and passes, length 7 would carry 5 and is
        // refused.
        if (m_pending[0] != MSG_HS_PUBLIC || length < 6 || xBytes > MSG_DH_VALUE_BYTES || (xBytes & 3)) {
            LogMsg(1, "Sandbox transport: bad public-value record");
            m_ended = true;
            return false;
        }
        u32 paramBytes;
        const u8* params = MsgDhGetParams(&paramBytes);
        TArray<u8> shared;
        MsgDhServerShared(params, m_keys->dhY.Ptr(), m_keys->dhY.Count(), m_pending.Ptr() + 2, xBytes, &shared);
        // Zero-filled, so a shared secret shorter than the key leaves its last mask bytes zero.
        // XOR with the same mask gives the session key back.
        u8 k[MSG_KEY_BYTES] = {};
        memcpy(k, shared.Ptr(), shared.Count() < MSG_KEY_BYTES ? shared.Count() : MSG_KEY_BYTES);
        if (m_config.deterministic)
            memcpy(m_sessionKey, m_config.sessionKey, MSG_KEY_BYTES);
        else if (getrandom(m_sessionKey, MSG_KEY_BYTES, 0) != (ssize_t)MSG_KEY_BYTES)
            return m_ended = true, false;
        u8 rec[32] = {};
        u32 recBytes = MSG_HS_KEY_RECORD_BYTES;
        rec[0] = MSG_HS_KEY;
        for (u32 i = 0; i < MSG_KEY_BYTES; ++i)
            rec[2 + i] = m_sessionKey[i] ^ k[i];
        switch (m_config.fault) {
            case SB_MSG_FAULT_TYPE0:
                rec[0] = MSG_HS_PUBLIC;
                break;
            case SB_MSG_FAULT_KEY21:
                recBytes = 21;
                break;
            case SB_MSG_FAULT_KEY23:
                recBytes = 23;
                break;
            // The code goes out low byte first: 0x1234567 becomes 67 45 23 01. The 5-byte variant
            // cuts off the final 01.
            case SB_MSG_FAULT_ERROR5:
            case SB_MSG_FAULT_ERROR6:
                rec[0] = MSG_HS_ERROR;
                recBytes = m_config.fault == SB_MSG_FAULT_ERROR5 ? 5 : 6;
                rec[2] = (u8)SB_MSG_ERROR_CODE;
                rec[3] = (u8)(SB_MSG_ERROR_CODE >> 8);
                rec[4] = (u8)(SB_MSG_ERROR_CODE >> 16);
                rec[5] = (u8)(SB_MSG_ERROR_CODE >> 24);
                break;
            default:
                break;
        }
        // Written after the switch, so the length byte agrees with the size a fault has chosen.
        rec[1] = (u8)recBytes;
        m_output(rec, recBytes);
        if (m_config.fault != SB_MSG_FAULT_NONE && m_config.fault != SB_MSG_FAULT_GARBAGE)
            return true;  // the client refuses; it closes
        if (m_config.fault == SB_MSG_FAULT_GARBAGE) {
            u8 garbage[64];
            for (u32 i = 0; i < sizeof(garbage); ++i)
                garbage[i] = (u8)(i * 37 + 11);
            m_output(garbage, sizeof(garbage));
        }
        m_conn = MsgConnCreateRole(nullptr, m_config.channelKey, m_config.owner, true, nullptr);
        if (!m_conn) {
            LogMsg(1, "Sandbox transport: channel %d not registered", m_config.channelKey);
            return m_ended = true, false;
        }
        // The sink is set before onKeyed runs, so messages sent from that callback already reach
        // m_output.
        MsgConnSetSink(
            m_conn, [](void* context, const void* out, u32 n) { ((CSbMsgSession*)context)->m_output(out, n); },
            this);
        MsgConnKeyed(m_conn, m_sessionKey);
        if (m_config.onKeyed)
            m_config.onKeyed(this);
        // The client may send messages right behind its public value. They are copied out before
        // m_pending is cleared, and the nested Feed takes the m_conn path, so it recurses just
        // once.
        TArray<u8> rest;
        rest.Add(m_pending.Ptr() + length, m_pending.Count() - length);
        m_pending.Clear();
        if (!rest.Count())
            return true;
        return Feed(rest.Ptr(), rest.Count());
    }
    if (!MsgConnReceive(m_conn, p, bytes, m_config.userArg)) {
        m_ended = true;
        return false;
    }
    return true;
}

void CSbMsgSession::Send(u32 bytes, const void* record) {
    MsgConnSend(m_conn, bytes, record);
    MsgConnFlush(m_conn);
}

void CSbMsgSession::SendFields(const uintptr_t* slots, u32 count) {
    MsgConnSendFields(m_conn, slots, count);
    MsgConnFlush(m_conn);
}

CSbMsgConn::CSbMsgConn(const SbMsgConfig& config, const SbKeys* keys)
    : m_session(config, keys, [this](const void* data, u32 bytes) { Send(data, bytes); }) {}

void CSbMsgConn::OnData(const u8* data, u32 bytes) {
    if (!m_session.Feed(data, bytes))
        Close();
}
