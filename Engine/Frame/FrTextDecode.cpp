// Coded strings decoded for frames: one pending request per frame and key, answered with
// FRAME_MSG_TEXT_DECODED, cancelled when the frame goes or the key is reused.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteHash.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"

namespace {

// Tracks text decodes in flight. FrameDecodeText puts a heap-allocated request in the pending
// table and hands its pointer to the decoder. The request leaves either through Arrived, which
// sends the text to the frame, or through Cancel, and both unlink it before deleting it.
struct DecodeRequest {
    FrameId frameId;
    u32 key;
    CHashLink link;
};

THashTable<DecodeRequest>& Pending() {
    static THashTable<DecodeRequest> table{LINK_OFFSET(DecodeRequest, link)};
    return table;
}

u32 HashOf(FrameId frameId, u32 key) {
    const u32 words[2] = {frameId, key};
    return HashBytes(BYTE_HASH_SEED, words, sizeof words);
}

void Arrived(void* param, const char16_t* text) {
    auto* r = static_cast<DecodeRequest*>(param);
    const FrameId frameId = r->frameId;
    FrameTextDecoded record{r->key, text};
    // Gone before the send, so a handler can ask again with the same key without meeting this
    // entry.
    Pending().Unlink(r);
    delete r;
    if (FrameIsValid(frameId))
        FrameMsgSend(FrameFromId(frameId), FRAME_MSG_TEXT_DECODED, (uintptr_t)&record, 0);
}

void Cancel(DecodeRequest* r) {
    TextDecodeCancel(Arrived, r);
    Pending().Unlink(r);
    delete r;
}

}  // namespace

void FrameDecodeText(FrameId frameId, const char16_t* codedString, u32 key, u32 flags) {
    ASSERTMSG(codedString, "string");
    ASSERTMSG(frameId, "frameId");
    const u32 hash = HashOf(frameId, key);
    if (DecodeRequest* old = Pending().Find(
            hash, [frameId, key](const DecodeRequest* r) { return r->frameId == frameId && r->key == key; }))
        Cancel(old);
    auto* r = new DecodeRequest{frameId, key, {}};
    // Linked before the decoder is called, so an answer arriving inside that call finds the entry;
    // r is not touched afterwards.
    Pending().Add(r, hash);
    TextDecodeEx(codedString, flags, Arrived, r);
}

// Walks the whole table, since the hash mixes frame and key and cannot find a frame alone.
void FrameTextCancelRequests(FrameId frameId) {
    THashTable<DecodeRequest>& table = Pending();
    for (DecodeRequest* r = table.Head(); r;) {
        DecodeRequest* next = table.Next(r);
        if (r->frameId == frameId)
            Cancel(r);
        r = next;
    }
}

u32 FrameTextPendingCount() {
    return Pending().Count();
}
