// The text context of each property context, and the per-thread coded-string buffers.
#include "Engine/Text/TextContext.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"

namespace {

// Cap on the free list, applied only when buffers are recycled.
constexpr u32 TEXT_FREE_BUFFERS_KEPT = 16;

void* TextContextCreate() {
    return new TextContext;
}

void TextContextDestroy(void* state) {
    delete (TextContext*)state;
}

const u32 s_slotCreate = PropRegisterCreate(PROP_SLOT_TEXT, TextContextCreate);
const u32 s_slotDestroy = PropRegisterDestroy(PROP_SLOT_TEXT, TextContextDestroy);

void FreeBuffers(TList<TextBufferNode>* list) {
    while (TextBufferNode* node = list->Head()) {
        list->Unlink(node);
        delete node;
    }
}

}  // namespace

TextContext::TextContext()
    : usedList(LINK_OFFSET(TextBufferNode, link)),
      freeList(LINK_OFFSET(TextBufferNode, link)),
      readyList(LINK_OFFSET(TextStringEntry, readyLink)),
      stringTable(LINK_OFFSET(TextStringEntry, hashLink)),
      loadingList(LINK_OFFSET(TextFileEntry, loadLink)),
      requestFree(LINK_OFFSET(TextDecodeRequest, link)),
      requestLive(LINK_OFFSET(TextDecodeRequest, link)),
      requestTable(LINK_OFFSET(TextDecodeRequest, hashLink)) {}

// The body runs before the members are destroyed, so the lists and tables are still usable by the
// two destroy calls.
TextContext::~TextContext() {
    TextDecodeDestroy(this);
    TextCacheDestroy(this);
    FreeBuffers(&usedList);
    FreeBuffers(&freeList);
}

TextContext* TextContextGet() {
    // The slot is read through its registration so that this file is always linked.
    TextContext* context = (TextContext*)PropGet(s_slotCreate);
    if (!context) {
        // The default context's slots are empty until first used.
        context = new TextContext;
        // Without this store, each later call would find the slot empty and make another context.
        PropSet(s_slotCreate, context);
    }
    return context;
}

// The buffer stays owned by the context: the pointer holds until TextBufferRecycle, after which
// the buffer may be handed out again or deleted.
TextBuffer* TextBufferGet() {
    TextContext* context = TextContextGet();
    TextBufferNode* node = context->freeList.Head();
    if (node) {
        ASSERTMSG(context->freeCount, "m_freeCount");
        --context->freeCount;
    } else {
        node = new TextBufferNode;
    }
    // A reused node is still on freeList here; linking it to usedList is what moves it across.
    context->usedList.LinkTail(node);
    ++context->usedCount;
    node->words.SetCount(0);
    return &node->words;
}

// Ends the use of all buffers handed out on this context. With 20 used and 3 free, the free count
// becomes 23 and 7 nodes are deleted.
void TextBufferRecycle() {
    TextContext* context = TextContextGet();
    ListSplice(&context->freeList, &context->usedList, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    context->freeCount += context->usedCount;
    context->usedCount = 0;
    while (context->freeCount > TEXT_FREE_BUFFERS_KEPT) {
        TextBufferNode* node = context->freeList.Head();
        context->freeList.Unlink(node);
        delete node;
        --context->freeCount;
    }
}

void TextLogWords(const char16_t* title, const char16_t* words, u32 count) {
    // The title goes through "%s" so that a percent sign in it is not read as a format.
    LogMsgW(2, u"%s", title);
    // Eight groups of four digits and a space, plus the terminator: 41 characters.
    char16_t line[8 * 5 + 1];
    for (u32 i = 0; i < count; i += 8) {
        // The last line may be short: 10 words give lines of 8 and 2.
        u32 n = count - i < 8 ? count - i : 8;
        // Each group's terminator is overwritten by the next group, so the line ends after the
        // last one written.
        for (u32 j = 0; j < n; ++j)
            StrPrintf(line + 5 * j, 6, u"%04x ", (u32)words[i + j]);
        LogMsgW(2, u"%s", line);
    }
    LogMsgW(2, u"");
}
