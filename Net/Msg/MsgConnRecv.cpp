/*
 * Takes the raw bytes of a connection as they arrive, first as handshake records, then as
 * enciphered messages, and lays each message out in a fixed memory form for its handler.
 * MsgConnReceive splits records until the mode is encrypted, then deciphers the rest and passes it
 * to MsgConnParse, which walks the descriptor of the current message field by field. A read may
 * end anywhere, so the row, command, output position, field offset and bit rack stay in CMsgConn
 * between calls. Data must therefore be handed in strictly in stream order.
 */
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Net/Msg/MsgConnInternal.h"

namespace {

// Reads bits (8, 16 or 32) into out; false when the input ends first (the rack keeps what
// was read, and the next receive completes the value).
bool ReadBits(CMsgConn* mc, u32 bits, u32* out) {
    // Whole values straight from the input; the rack only carries values cut by a read.
    if (!mc->rackBits && (u32)(mc->inEnd - mc->inNext) >= bits / 8) {
        const u8* p = mc->inNext;
        *out = bits == 8 ? p[0] : bits == 16 ? LoadLe16(p) : bits == 24 ? (LoadLe16(p) | (u32)p[2] << 16) : LoadLe32(p);
        mc->inNext += bits / 8;
        return true;
    }
    // The caller asks for the same width again after a cut, so the rack ends up empty once the
    // value is whole. A 32-bit value cut after 3 bytes leaves rackBits at 24; the next receive
    // adds the fourth byte at shift 24.
    while (mc->rackBits < bits) {
        if (mc->inNext == mc->inEnd)
            return false;
        mc->rack |= (u32)*mc->inNext++ << mc->rackBits;
        mc->rackBits += 8;
    }
    *out = bits == 32 ? mc->rack : (mc->rack & ((1u << bits) - 1));
    // Shifting a 32-bit value by 32 is undefined in C++, so the full width is a case of its own
    // here and in the mask above.
    mc->rack = bits == 32 ? 0 : mc->rack >> bits;
    mc->rackBits -= bits;
    return true;
}

// Copies the rest of a byte field; recvFieldOffset counts what arrived. False when the input
// ends first.
bool ReadBlock(CMsgConn* mc, u8* dst, u32 bytes) {
    // With 20 bytes wanted, 12 already here and 5 in the input, this copies 5, moves the offset to
    // 17 and returns false. A field of 0 bytes is complete at once. The rack is not looked at,
    // because it is empty between whole values.
    u32 want = bytes - mc->recvFieldOffset;
    u32 have = (u32)(mc->inEnd - mc->inNext);
    u32 n = want < have ? want : have;
    memcpy(dst + mc->recvFieldOffset, mc->inNext, n);
    mc->inNext += n;
    mc->recvFieldOffset += n;
    return mc->recvFieldOffset == bytes;
}

// Keeps the error for the log line of MsgConnReceive; returning false lets the parser fail in one
// statement.
bool Fail(CMsgConn* mc, u32 error) {
    mc->lastError = error;
    return false;
}

// Every block-like field must end with this: the next one resumes from recvFieldOffset, and a
// string takes a non-zero recvFieldMaxBytes to mean that its length was already read.
void ClearField(CMsgConn* mc) {
    mc->recvFieldOffset = 0;
    mc->recvFieldBytes = 0;
    mc->recvFieldMaxBytes = 0;
}

// ---- Handshake --------------------------------------------------------------------------

// Returns non-zero to go on.
u32 KeyRecord(CMsgConn* mc, void* userArg, const u8* rec) {
    // The length must match exactly, since the loop below reads MSG_KEY_BYTES after the two header
    // bytes.
    if (mc->mode != MSGCONN_MODE_HANDSHAKE || rec[1] != MSG_HS_KEY_RECORD_BYTES)
        return 0;
    u8 sessionKey[MSG_KEY_BYTES];
    for (u32 k = 0; k < MSG_KEY_BYTES; ++k)
        sessionKey[k] = rec[2 + k] ^ mc->keyMaterial[k];
    MsgConnKeyed(mc, sessionKey);
    memset(sessionKey, 0, sizeof(sessionKey));
    // The callback gets 0 for success and runs after keying; its result decides whether receiving
    // goes on. Without a callback it does.
    return mc->callback ? mc->callback(userArg, 0) : 1;
}

// The code is read only when the record has room for it: 2 header bytes and 4 of code make 6. The
// result is 0 in every case, so an error record ends the receive call.
u32 ErrorRecord(CMsgConn* mc, void* userArg, const u8* rec) {
    if (mc->mode == MSGCONN_MODE_HANDSHAKE && rec[1] >= 6 && mc->callback)
        mc->callback(userArg, LoadLe32(rec + 2));
    return 0;
}

// Records are a type byte, a length byte that counts both header bytes, then the body. A result of
// 0 makes MsgConnReceive give up.
u32 HandleRecord(CMsgConn* mc, void* userArg, const u8* rec) {
    if (rec[1] < 2)
        return 0;
    switch (rec[0]) {
        case MSG_HS_KEY:
            return KeyRecord(mc, userArg, rec);
        case MSG_HS_ERROR:
            return ErrorRecord(mc, userArg, rec);
        default:
            return 0;  // a public value sent to us, or an unknown type
    }
}

}  // namespace

// Returns true when the input is used up, even in the middle of a field, and false only through
// Fail. On true the state in mc points at the unfinished command, and the next call carries on
// there.
bool MsgConnParse(CMsgConn* mc, const u8* data, u32 bytes, void* userArg) {
    mc->inNext = data;
    mc->inEnd = data + bytes;
    for (;;) {
        if (!mc->recvRow) {
            if (mc->inNext == mc->inEnd && !mc->rackBits)
                return true;
            u32 id;
            if (!ReadBits(mc, 16, &id))
                return true;
            // Stored before the direction bit is stripped, so the log shows the id as it was on
            // the wire.
            mc->lastId = id;
            if (mc->server) {
                // Every id a client sends carries bit 15.
                if (!(id & MSG_ID_SEND_BIT))
                    return Fail(mc, MSG_RECV_ERROR_UNKNOWN_ID);
                id &= ~MSG_ID_SEND_BIT;
            }
            // Messages carry no total length, so one with an unknown id cannot be skipped and the
            // stream ends here.
            const MsgRecvRow* row = MsgChannelGetRecvRow(mc->channel, id);
            if (!row)
                return Fail(mc, MSG_RECV_ERROR_UNKNOWN_ID);
            ASSERTMSG(!mc->recvFieldOffset, "!mc->recvFieldOffset");
            ASSERTMSG(!mc->recvFieldBytes, "!mc->recvFieldBytes");
            ASSERTMSG(!mc->recvFieldMaxBytes, "!mc->recvFieldMaxBytes");
            ASSERTMSG(!mc->recvStructCount, "!mc->recvStructCount");
            mc->recvRow = row;
            // desc[0] is the id itself, so the fields start at desc[1]; row->count includes that
            // first entry.
            mc->recvCmd = row->desc + 1;
            StoreLe32(mc->msgBuffer, id);
            mc->outPos = mc->msgBuffer + 4;
        }
        const u32* cmdEnd = mc->recvRow->desc + mc->recvRow->count;
        while (mc->recvCmd < cmdEnd) {
            u32 cmd = *mc->recvCmd;
            u32 count = MSG_FIELD_COUNT_GET(cmd);
            u32 value;
            switch (MSG_FIELD_TYPE_GET(cmd)) {
                case MSG_FIELD_DWORD:
                    if (!ReadBits(mc, 32, &value))
                        return true;
                    StoreLe32(mc->outPos, value);
                    mc->outPos += 4;
                    break;
                case MSG_FIELD_FLOAT:
                case MSG_FIELD_DWORD2:
                case MSG_FIELD_DWORD3: {
                    // The numeric value of the field type doubles as the number of 32-bit words,
                    // so these constants cannot be renumbered freely.
                    u32 words = MSG_FIELD_TYPE_GET(cmd);
                    // recvFieldOffset counts the words already read.
                    while (mc->recvFieldOffset < words) {
                        if (!ReadBits(mc, 32, &value))
                            return true;
                        StoreLe32(mc->outPos, value);
                        mc->outPos += 4;
                        ++mc->recvFieldOffset;
                    }
                    mc->recvFieldOffset = 0;
                    break;
                }
                case MSG_FIELD_UINT:
                case MSG_FIELD_UINT_ALT:
                    // The count is the width in bytes on the wire; in memory the value always
                    // takes 4.
                    if (!ReadBits(mc, count * 8, &value))
                        return true;
                    StoreLe32(mc->outPos, value);
                    mc->outPos += 4;
                    break;
                case MSG_FIELD_BLOCK:
                case MSG_FIELD_BLOCK_ALT:
                    if (!ReadBlock(mc, mc->outPos, count))
                        return true;
                    mc->outPos += count;
                    ClearField(mc);
                    break;
                case MSG_FIELD_ARRAY_COUNT:
                    if (!ReadBits(mc, 16, &value))
                        return true;
                    if (value > count)
                        return Fail(mc, MSG_RECV_ERROR_COUNT);
                    StoreLe32(mc->outPos, value);
                    mc->outPos += 4;
                    // The index is a shift from elements to bytes. With an index of 2 and a limit
                    // of 128, a count of 3 gives 12 bytes to read and 512 to reserve. The block
                    // command that follows uses both.
                    mc->recvFieldBytes = value << MSG_FIELD_INDEX_GET(cmd);
                    mc->recvFieldMaxBytes = count << MSG_FIELD_INDEX_GET(cmd);
                    break;
                case MSG_FIELD_VARBLOCK:
                case MSG_FIELD_VARBLOCK_ALT:
                    if (!ReadBlock(mc, mc->outPos, mc->recvFieldBytes))
                        return true;
                    // Moves on by the full capacity, not by what arrived, so later fields keep
                    // fixed offsets.
                    mc->outPos += mc->recvFieldMaxBytes;
                    ClearField(mc);
                    break;
                case MSG_FIELD_WSTRING:
                    // Zero means the length is still to be read; after a cut inside the text this
                    // step is skipped.
                    if (!mc->recvFieldMaxBytes) {
                        if (!ReadBits(mc, 16, &value))
                            return true;
                        // An equal count is refused too, because one unit is kept for the
                        // terminator: a limit of 20 admits 19 units.
                        if (value >= count)
                            return Fail(mc, MSG_RECV_ERROR_COUNT);
                        mc->recvFieldBytes = value * 2;
                        mc->recvFieldMaxBytes = count * 2;
                    }
                    if (!ReadBlock(mc, mc->outPos, mc->recvFieldBytes))
                        return true;
                    ASSERTMSG(mc->recvFieldOffset + sizeof(char16_t) <= mc->recvFieldMaxBytes,
                              "mc->recvFieldOffset + sizeof(wchar) <= mc->recvFieldMaxBytes");
                    // The terminator, and nothing of earlier messages after it.
                    memset(mc->outPos + mc->recvFieldOffset, 0, mc->recvFieldMaxBytes - mc->recvFieldOffset);
                    mc->outPos += mc->recvFieldMaxBytes;
                    ClearField(mc);
                    break;
                case MSG_FIELD_STRUCT_ARRAY:
                    if (!ReadBits(mc, 8, &value))
                        return true;
                    if (value > count)
                        return Fail(mc, MSG_RECV_ERROR_COUNT);
                    // The commands after this one describe one element. Jumping to cmdEnd leaves
                    // the loop, and the code below it starts the passes, so a count of 0 skips the
                    // element's fields altogether.
                    mc->recvStructCmd = mc->recvCmd + 1;
                    StoreLe32(mc->outPos, value);
                    mc->outPos += 4;
                    mc->recvStructCount = value;
                    mc->recvCmd = cmdEnd;
                    continue;
                default:
                    ErrAssert("No valid case for switch variable 'MsgField'", __FILE__, __LINE__);
            }
            ++mc->recvCmd;
        }
        // Each element is one more pass over the same commands: a count of 3 runs them three
        // times, packed one after another in msgBuffer.
        if (mc->recvStructCount) {
            --mc->recvStructCount;
            mc->recvCmd = mc->recvStructCmd;
            continue;
        }
        const MsgRecvRow* row = mc->recvRow;
        mc->recvRow = nullptr;
        if (!row->handler(mc->msgBuffer, userArg))
            return Fail(mc, MSG_RECV_ERROR_REFUSED);
    }
}

u32 MsgConnReceive(CMsgConn* mc, const void* data, u32 bytes, void* userArg) {
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_RECV, bytes + 52);
    if (!mc->receiving)
        return 0;
    const u8* p = (const u8*)data;
    const u8* end = p + bytes;
    while (mc->mode != MSGCONN_MODE_ENCRYPTED) {
        if (p == end)
            return 1;
        const u8* rec;
        // Taken when a part is already held, when the two header bytes are not both here, or when
        // the record runs past this read. Otherwise the record is used in place.
        if (mc->hsPartialBytes || end - p < 2 || p[1] > end - p) {
            // TCP may cut a record anywhere: keep the part until the rest arrives.
            while (mc->hsPartialBytes < 2 && p < end)
                mc->hsPartial[mc->hsPartialBytes++] = *p++;
            if (mc->hsPartialBytes < 2)
                return 1;
            u32 length = mc->hsPartial[1];
            // A length below the header size would make the unsigned subtraction below wrap.
            if (length < 2) {
                mc->hsPartialBytes = 0;
                return 0;
            }
            // For a 22-byte record with 5 bytes held and 10 arriving, 17 are missing, 10 are
            // copied and the call waits with 15.
            u32 n = length - mc->hsPartialBytes;
            if (n > (u32)(end - p))
                n = (u32)(end - p);
            memcpy(mc->hsPartial + mc->hsPartialBytes, p, n);
            mc->hsPartialBytes += n;
            p += n;
            if (mc->hsPartialBytes < length)
                return 1;
            mc->hsPartialBytes = 0;
            rec = mc->hsPartial;
        } else {
            rec = p;
            if (rec[1] < 2)
                return 0;
            p += rec[1];
        }
        if (rec[0] >= 3 || !HandleRecord(mc, userArg, rec))
            return 0;
    }
    // Bytes behind the last handshake record of the same read already belong to the enciphered
    // stream.
    u32 rest = (u32)(end - p);
    if (!rest)
        return 1;
    mc->scratch.SetCount(rest);
    MsgCipherApply(&mc->recvCipher, rest, p, mc->scratch.Ptr());
    if (!MsgConnParse(mc, mc->scratch.Ptr(), rest, userArg)) {
        // The parser cannot find the next message after an error, so later calls return 0 at once.
        mc->receiving = 0;
        LogMsg(2, "Message connection: receive error %u (message %u)", mc->lastError, mc->lastId);
        return 0;
    }
    return 1;
}
