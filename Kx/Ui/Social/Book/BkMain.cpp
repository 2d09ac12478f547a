// The book window: the context of the open book, one content frame by the book's type, the
// item client's book requests for its notifications, and closing when the book item leaves the
// bags or the server closes the book. Opening the open book again closes it.
#include "Base/Rtl/Log.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Book/BkInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Each message registered here has its own case in BkMainProc; a new entry needs one there too, or
// it falls through to the default handling.
constexpr u32 SUBSCRIPTIONS[] = {UI_MSG_ITEM_ADDED, UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_NOTICE_135,
                                 UI_MSG_ITEM_CHANGED, UI_MSG_PREF_FLAG_CHANGED};
// BkOpen indexes this table with the type in the book context, so the order of the entries must
// follow the book type values.
constexpr FrameProc CONTENT_PROCS[ITEM_BOOK_TYPES] = {BkTurningBookProc, BkDeviceBookProc, BkAlbumProc,
                                                      BkLetterProc};
// A voice of a book's opening or closing does not play over the character's last one.
constexpr u32 VOICE_FLAGS = 4;
constexpr u32 NO_SLOT = 0xFFFFFFFF;

// Broadcasts carry a pointer to an array of words in wparam and the number of words in lparam. The
// result is null, with a log line, when the pointer is null or the array is too short: needing 2
// and getting 1 logs "1 of its 2 words". Callers must test the result before reading from it.
const uintptr_t* Words(uintptr_t wparam, uintptr_t lparam, u32 needed, const char* what) {
    if (!wparam || lparam < needed) {
        LogMsg(2, "Book: %s came with %u of its %u words; ignored", what, (u32)lparam, needed);
        return nullptr;
    }
    return reinterpret_cast<const uintptr_t*>(wparam);
}

void PlayVoice(u32 fileId) {
    // A file id of 0 means no voice; ItemChanged relies on this to refill the book silently.
    if (!fileId)
        return;
    const GmUiProcs& p = GmProcs();
    if (const u32 agent = p.charGetControlledAgent())
        p.charPlayVoice(agent, fileId, VOICE_FLAGS);
}

class CBookWindow final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        // The context must exist before any other handler runs, as they read it through
        // BkContextGet without a test. No content frame is made here: its type is unknown until
        // BkOpen has filled the context.
        BkContextCreate();
        for (u32 msg : SUBSCRIPTIONS)
            FrameRegisterBroadcast(m_frameId, msg);
        UiCtlDlgSetCloseKey(m_frameId, true, true);
        FrameSetMouseFlags(m_frameId, 0, BK_ALL_MOUSE_FLAGS);
    }
    void OnDestroy() override {
        BkArtDestroy();
        BkContextDestroy();
    }
    void OnKeyDown(const FrameKeyMsg& key) override {
        if (key.key == UI_CTL_DLG_CLOSE_KEY)
            FrameClose(m_frameId);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        if (const FrameId content = Content())
            FrameSetRect(content, {0, 0}, {layout.clientWidth, layout.clientHeight});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        // Before the first successful opening there is no content, and the answer is left as it
        // came in.
        if (const FrameId content = Content()) {
            const FrameVec2 size = FrameMeasure(content, {measure.maxWidth, measure.maxHeight});
            measure.answer[0] = size.x;
            measure.answer[1] = size.y;
        }
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != BK_CHILD_CONTENT)
            return;
        const BookContext* c = BkContextGet();
        switch (n.notifyId) {
            case BK_NOTIFY_CLOSE:
                FrameClose(m_frameId);
                break;
            case BK_NOTIFY_ACTION:
                ItemCliSendItemAction(c->itemId);
                break;
            case BK_NOTIFY_REMOVE:
                // Pages are counted one higher in the window than in the request, so page 3 is
                // sent as 2. PageOfRequest has already refused a page outside the book.
                if (PageOfRequest(n.data, "take out"))
                    ItemCliSendPageToBag(c->itemId, (u32)n.data - 1, -1, NO_SLOT);
                break;
            case BK_NOTIFY_PLACE:
                if (PageOfRequest(n.data, "place")) {
                    const u32 pageItem = BkGetPageItem((u32)n.data);
                    // Placing needs both ends: a carried item that fits this page, and a book item
                    // that still validates. If either fails, nothing is sent.
                    if (pageItem && ItemCliValidate(c->itemId))
                        ItemCliSendItemOnItem(c->itemId, pageItem, (u32)n.data - 1);
                }
                break;
            default:
                break;
        }
    }

    // Opens the item's book; toggling the open one closes the window.
    void BkOpen(u32 itemId, bool toggle, u32 voiceFileId) {
        BookContext* c = BkContextGet();
        // The test of c->itemId against 0 keeps an item id of 0 from matching a context that holds
        // no book yet. This return also comes before the voice, so closing by toggling plays
        // nothing.
        if (toggle && c->itemId && itemId == c->itemId) {
            FrameClose(m_frameId);
            return;
        }
        PlayVoice(voiceFileId);
        // Everything below relies on a filled context, above all the type used as a table index,
        // so a failed fill ends the window here.
        if (!BkContextFill(itemId)) {
            FrameClose(m_frameId);
            return;
        }
        const FrameProc proc = CONTENT_PROCS[c->type];
        FrameId content = Content();
        // A content frame is kept as long as the next book uses the same procedure. Going from a
        // letter to an album destroys it, and it must be gone before the new one is created under
        // the same child code.
        if (content && m_contentProc != proc) {
            FrameDestroy(content);
            content = 0;
        }
        if (!content) {
            content = FrameCreate(m_frameId, BK_CONTENT_STYLE, BK_CHILD_CONTENT, proc, 0, nullptr);
            // This must be set together with the frame, because the comparison above trusts it to
            // describe the content that exists.
            m_contentProc = proc;
        }
        // The content can tell a fresh opening from a refill of the same book by the message it
        // gets.
        FrameSendMessage(content, toggle ? BK_MSG_OPEN : BK_MSG_CHANGED, 0, 0);
        FrameInvalidateLayout(m_frameId);
    }
    void ItemAdded() { Refresh(); }
    void ItemRemoved(u32 itemId) {
        // Losing the book itself closes the window; any other item may have been a page for it, so
        // the content looks again.
        if (itemId == BkContextGet()->itemId)
            FrameClose(m_frameId);
        else
            Refresh();
    }
    void ServerClosed(u32 voiceFileId) {
        PlayVoice(voiceFileId);
        FrameClose(m_frameId);
    }
    void ItemChanged(u32 itemId) {
        const BookContext* c = BkContextGet();
        // Passing toggle as false is what makes this a refill: with true, BkOpen would see its own
        // open item and close the window.
        if (c->itemId && itemId == c->itemId)
            BkOpen(itemId, false, 0);
    }
    void PrefChanged(u32 pref) {
        // The close key is set up again with the same arguments as in OnCreate when this one
        // preference changes.
        if (pref == PREF_FLAG_WINDOW_DISABLE_CLOSE)
            UiCtlDlgSetCloseKey(m_frameId, true, true);
    }

private:
    FrameId Content() const { return FrameGetChild(m_frameId, BK_CHILD_CONTENT); }
    void Refresh() {
        if (const FrameId content = Content())
            FrameSendMessage(content, BK_MSG_REFRESH, 0, 0);
    }
    // A page request names a page of the book, never the contents.
    bool PageOfRequest(uintptr_t page, const char* what) const {
        const BookContext* c = BkContextGet();
        // Valid pages run up to pageCount - 1: in a book of 5, page 4 passes and page 5 is logged
        // and refused.
        if (page == BK_PAGE_INDEX_TOC || page >= c->pageCount) {
            LogMsg(2, "Book: a %s request for page %u of a book of %u; not sent", what, (u32)page,
                   c->pageCount);
            return false;
        }
        return true;
    }

    FrameProc m_contentProc = nullptr;
};

}  // namespace

i32 BkMainProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case BK_MSG_OPEN:
            // Word 0 is the item and word 1 the voice to play. This path always toggles.
            if (const uintptr_t* w = Words(wparam, lparam, 2, "an opening"))
                UiCtlInstanceGet<CBookWindow>(hdr)->BkOpen((u32)w[0], true, (u32)w[1]);
            return 0;
        case UI_MSG_ITEM_ADDED:
            UiCtlInstanceGet<CBookWindow>(hdr)->ItemAdded();
            return 0;
        case UI_MSG_ITEM_REMOVED:
            // The item id is the second word here, hence the need for 2 words although the first
            // is not read.
            if (const uintptr_t* w = Words(wparam, lparam, 2, "an item leaving a bag"))
                UiCtlInstanceGet<CBookWindow>(hdr)->ItemRemoved((u32)w[1]);
            return 0;
        case UI_MSG_ITEM_NOTICE_135:
            // The voice is optional: without words the window still closes, with 0 standing for no
            // voice.
            UiCtlInstanceGet<CBookWindow>(hdr)->ServerClosed(
                wparam && lparam ? (u32) * (const uintptr_t*)wparam : 0);
            return 0;
        case UI_MSG_ITEM_CHANGED:
            if (const uintptr_t* w = Words(wparam, lparam, 1, "a changed item"))
                UiCtlInstanceGet<CBookWindow>(hdr)->ItemChanged((u32)w[0]);
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (wparam && lparam)
                UiCtlInstanceGet<CBookWindow>(hdr)->PrefChanged((u32) * (const uintptr_t*)wparam);
            return 0;
        default:
            return UiCtlInstanceProc<CBookWindow>(hdr, wparam, lparam);
    }
}
