// The NPC dialogue under whatever the server and the player hand it: dialogues of either speaker
// with any body text (coded or not), answers of any type, text, dialog id and value (web pages
// near and past the pages, skills near and past the table, the close answer), the body's link
// lists of any length and ids, web-page prompts ending for its page or others, clicks on its
// lines and window buttons, layouts and the dialog replaced. Nothing may assert or crash, and no
// dialogue sends more than one answer (counted where the character client reports a request it
// has no connection for).
//
// Input: operations of a byte each with their values, until the input runs out.
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/GrDevice.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Quest/GmNpcDialog.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Tests/Support/GrFake.h"

namespace {

constexpr u32 MAX_OPS = 200;
u32 s_sent = 0;

void CountSends(u32, const char16_t* text) {
    std::string s;
    for (const char16_t* p = text; *p; ++p)
        s.push_back((char)*p);
    if (s.find("request 0x5a") != std::string::npos || s.find("request 0x52") != std::string::npos)
        ++s_sent;
}

std::u16string Text(FuzzReader& r) {
    const u8 kind = r.Get<uint8_t>();
    std::u16string text;
    if (kind < 160) {
        std::u16string literal;
        for (u32 n = r.Get<uint8_t>() % 12; n; --n)
            literal += (char16_t)(u'a' + r.Get<uint8_t>() % 26);
        return TextEncode(8, TEXT_PARAM_LITERAL1, literal.empty() ? u"x" : literal.c_str(), 0u);
    }
    for (u32 n = r.Get<uint8_t>() % 16; n; --n)
        text += (char16_t)(r.Get<uint16_t>() | 1);  // no NUL inside
    return text;
}

u32 DialogId(FuzzReader& r) {
    const u8 k = r.Get<uint8_t>();
    return k < 64 ? k % 4 : k < 128 ? 126 + k % 6 : r.Get<uint32_t>();
}

FrameId Line(FrameId dialog, FuzzReader& r) {
    const FrameId page = CtlViewGetPage(FrameGetChild(dialog, GM_NPC_CHILD_VIEW));
    FrameId f = page ? FrameEnumChildren(page, FRAME_REL_FIRST_CHILD, 0) : 0;
    for (u32 skip = r.Get<uint8_t>() % 6; f && skip; --skip)
        f = FrameEnumChildren(page, FRAME_REL_NEXT_CHILD, f);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzReader r{data, size};
    PropContext* prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    TimeSetReal(133000000000000000ull, 1000);
    // The lines' images and the texts make their models on a device: the recording back end's.
    const HGrDevice device = GrFake::DeviceCreate();
    GrDeviceSetDefault(device);
    FramePassSetDevice(device);
    UrlSetLanguage(0);
    LogSinkAdd(CountSends);
    GmUiProcs procs{};
    procs.avValidate = [](u32 agent) { return (agent & 1) != 0; };
    procs.charAgentGetName = [](u32) -> const char16_t* { return TextEncodeId(1); };
    GmSetUiProcs(&procs);
    FrameSetUiSize(1024, 768);
    const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    FrameId dialog = 0;
    for (u32 op = 0; op < MAX_OPS && !r.Done(); ++op) {
        switch (r.Get<uint8_t>() % 9) {
            case 0: {  // a new dialogue replaces the open one
                if (dialog && FrameIsValid(dialog))
                    FrameDestroy(dialog);
                s_sent = 0;
                const std::u16string body = Text(r);
                const NpcInteractMsg msg{r.Get<uint8_t>() % 3u, r.Get<uint8_t>(), body.c_str()};
                dialog = FrameCreate(root, 0x20, 43, GmNpcInteractProc, (uintptr_t)&msg, u"NPCInteract");
                FrameSetRect(dialog, {10, 10}, {(float)(r.Get<uint8_t>() * 2), (float)(r.Get<uint8_t>() * 2)});
                break;
            }
            case 1:
            case 2: {  // a server answer
                const std::u16string text = Text(r);
                const u32 type = r.Get<uint8_t>() % 32;
                const u32 dialogId = DialogId(r);
                const u8 v = r.Get<uint8_t>();
                const u32 value = v < 100 ? v % 56 : v < 200 ? 3430 + v % 6 : r.Get<uint32_t>();
                FrameBroadcastWords(UI_MSG_SERVER_NOTICE_TEXT, {type, (uintptr_t)text.c_str(), dialogId, value});
                break;
            }
            case 3: {  // the body's links
                if (!dialog || !FrameIsValid(dialog))
                    break;
                const FrameId page = CtlViewGetPage(FrameGetChild(dialog, GM_NPC_CHILD_VIEW));
                std::vector<std::u16string> texts(r.Get<uint8_t>() % 6);
                std::vector<CtlTextMlLink> links;
                for (std::u16string& t : texts) {
                    for (u32 n = r.Get<uint8_t>() % 8; n; --n)
                        t += (char16_t)(r.Get<uint8_t>() | 0x20);
                    links.push_back({DialogId(r), t.data()});
                }
                const CtlTextMlLinks list{links.empty() ? nullptr : links.data(), (u32)links.size()};
                FrameNotifyParent(FrameGetChild(page, GM_NPC_PAGE_CHILD_BODY), CTLTEXTML_NOTIFY_LINKS, (uintptr_t)&list, 0);
                break;
            }
            case 4: {  // a web page's prompt ended
                char url[256] = {};
                UrlBuildDefault(1 + r.Get<uint8_t>() % (URL_IDS - 1), sizeof url, url);
                FrameBroadcast(r.Get<uint8_t>() & 1 ? UI_MSG_URL_OPENED : UI_MSG_URL_DECLINED, (uintptr_t)url, 0);
                break;
            }
            case 5: {  // a click on a line
                if (!dialog || !FrameIsValid(dialog))
                    break;
                if (const FrameId line = Line(dialog, r)) {
                    FrameMouseMsg mouse{};
                    mouse.over = r.Get<uint8_t>() & 1;
                    FrameMsgSend(FrameFromId(line), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, 0);
                    if (FrameIsValid(line))
                        FrameMsgSend(FrameFromId(line), FRAME_MSG_MOUSE_UP, (uintptr_t)&mouse, 0);
                }
                break;
            }
            case 6:  // a window button pressed
                if (dialog && FrameIsValid(dialog))
                    if (const FrameId button = FrameGetChild(dialog, GM_NPC_CHILD_BUTTON))
                        FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
                break;
            case 7: FrameLayoutPass(); break;
            default:
                if (dialog && FrameIsValid(dialog))
                    FrameDestroy(dialog);
                dialog = 0;
                break;
        }
        if (s_sent > 1)
            __builtin_trap();  // a dialogue sent a second answer
    }
    FrameLayoutPass();
    FrameDestroy(root);
    FrameShutdown();
    FrameFlushArtCache();
    FrameResetGlobals();
    GrFake::DeviceDestroy(device);
    GmSetUiProcs(nullptr);
    LogSinkRemove(CountSends);
    UrlSetLanguage(LANGUAGE_INVALID);
    TextBufferRecycle();
    PropContextSet(nullptr);
    PropContextDestroy(prop);
    return 0;
}
