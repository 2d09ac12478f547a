// The quest log under whatever the server hands the character client: quests added, marked,
// activated, described and removed with any ids (near 0 and near and past the ids the list can
// hold), any flags and texts of any units (coded or not), map ids near and past the table;
// objectives added, completed and reworded; between the player's clicks on entries, group
// headers, the abandon button and its confirmation, layouts and the window closed and opened
// again; and the task lines of any objectives text. Nothing may assert or crash.
//
// Input: operations of a byte each with their values, until the input runs out.
#include <cstring>
#include <vector>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Frame/FrameInt.h"
#include "Engine/Text/Text.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrPass.h"
#include "Engine/Gr/GrDevice.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Controls/UiCtlGroupHeader.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Quest/GmQuest.h"
#include "Tests/Support/GrFake.h"

namespace {

constexpr u32 MAX_OPS = 200;
u32 s_mapKind = 0, s_mapId = 0;

u32 QuestId(FuzzReader& r) {
    const u8 k = r.Get<uint8_t>();
    if (k < 200)
        return k % 8;
    return GM_QUEST_ID_LIMIT - 2 + k % 6;  // near and past the list's ids, and the end marker
}

void Put32(std::vector<u8>* out, u32 v) {
    const size_t at = out->size();
    out->resize(at + 4);
    memcpy(out->data() + at, &v, 4);
}

// A text field of `units`: a coded text the input names, or units of the input as they come.
void PutText(FuzzReader& r, u32 units, std::vector<u8>* out) {
    std::u16string text;
    const u8 kind = r.Get<uint8_t>();
    if (kind < 96) {
        std::u16string literal;
        const u32 n = r.Get<uint8_t>() % 24;
        const char16_t pieces[] = u"{sS}c{x ab";
        for (u32 i = 0; i < n; ++i)
            literal += pieces[r.Get<uint8_t>() % (sizeof pieces / 2 - 1)];
        if (literal.empty())
            literal = u"q";
        text = TextEncode(8, TEXT_PARAM_LITERAL1, literal.c_str(), 0u);
    } else {
        const u32 n = r.Get<uint8_t>() % (units + 1);
        for (u32 i = 0; i < n; ++i)
            text += (char16_t)r.Get<uint16_t>();
    }
    for (u32 i = 0; i < units; ++i) {
        const char16_t c = i < text.size() ? text[i] : 0;
        out->push_back((u8)c);
        out->push_back((u8)(c >> 8));
    }
}

void Deliver(const std::vector<u8>& record) {
    u32 id;
    memcpy(&id, record.data(), 4);
    u32 count = 0;
    const ProtoHandler* handlers = CharCliGetHandlers(&count);
    std::vector<u8> padded = record;
    padded.resize(padded.size() + 16, 0);
    for (u32 i = 0; i < count; ++i)
        if (handlers[i].id == id)
            handlers[i].handler(padded.data(), nullptr);
}

void Location(FuzzReader& r, std::vector<u8>* out) {
    const u8 k = r.Get<uint8_t>();
    const f32 inf = __builtin_inff();
    const f32 x = k < 128 ? (f32)r.Get<int16_t>() : inf, y = k < 128 ? (f32)r.Get<int16_t>() : inf;
    u32 bits;
    memcpy(&bits, &x, 4);
    Put32(out, bits);
    memcpy(&bits, &y, 4);
    Put32(out, bits);
    Put32(out, 0);
}

// The frames of an open log: its list's entries, found by walking the frame tree.
FrameId AnyFrame(FrameId root, FuzzReader& r, u32 depth) {
    FrameId f = root;
    for (u32 d = 0; d < depth; ++d) {
        FrameId child = FrameEnumChildren(f, FRAME_REL_FIRST_CHILD, 0);
        for (u32 skip = r.Get<uint8_t>() % 4; child && skip; --skip) {
            const FrameId next = FrameEnumChildren(f, FRAME_REL_NEXT_CHILD, child);
            if (!next)
                break;
            child = next;
        }
        if (!child)
            break;
        f = child;
    }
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
    GmUiProcs procs{};
    procs.missionGetMapKind = [] { return s_mapKind; };
    procs.missionGetMapId = [] { return s_mapId; };
    GmSetUiProcs(&procs);
    FrameSetUiSize(1024, 768);
    const FrameId root = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
    FrameId log = 0;
    std::vector<u8> rec;
    for (u32 op = 0; op < MAX_OPS && !r.Done(); ++op) {
        rec.clear();
        switch (r.Get<uint8_t>() % 16) {
            case 0:
            case 1:  // 0x4f: a quest without a marker
                Put32(&rec, 0x4f);
                Put32(&rec, QuestId(r));
                Put32(&rec, r.Get<uint8_t>() & 0x7E);
                PutText(r, 8, &rec);
                PutText(r, 8, &rec);
                PutText(r, 8, &rec);
                Put32(&rec, r.Get<uint8_t>() < 200 ? r.Get<uint8_t>() % 8 : 870 + r.Get<uint8_t>() % 20);
                Deliver(rec);
                break;
            case 2:  // 0x48: a quest with a marker, made active
                Put32(&rec, 0x48);
                Put32(&rec, QuestId(r));
                Location(r, &rec);
                Put32(&rec, r.Get<uint16_t>() % 900);
                Put32(&rec, r.Get<uint8_t>());
                PutText(r, 8, &rec);
                PutText(r, 8, &rec);
                PutText(r, 8, &rec);
                Put32(&rec, r.Get<uint16_t>() % 900);
                Deliver(rec);
                break;
            case 3:  // 0x4b: the details, 0x53: the objectives again
                Put32(&rec, r.Get<uint8_t>() & 1 ? 0x4b : 0x53);
                Put32(&rec, QuestId(r));
                PutText(r, 128, &rec);
                PutText(r, 128, &rec);
                Deliver(rec);
                break;
            case 4:  // removed, completed, marked, activated
            {
                const u32 ids[] = {0x51, 0x49, 0x4c, 0x52, 0x50};
                Put32(&rec, ids[r.Get<uint8_t>() % 5]);
                Put32(&rec, QuestId(r));
                Location(r, &rec);
                Put32(&rec, r.Get<uint16_t>() % 900);
                Deliver(rec);
                break;
            }
            case 5:  // objectives: added, completed, reworded
            {
                const u32 id = 0xba + r.Get<uint8_t>() % 3;
                Put32(&rec, id);
                Put32(&rec, r.Get<uint8_t>() % 6);
                if (id == 0xba)
                    Put32(&rec, r.Get<uint8_t>() % 4);
                if (id != 0xbb)
                    PutText(r, 128, &rec);
                Deliver(rec);
                break;
            }
            case 6:
                if (log)
                    FrameDestroy(log);
                log = FrameCreate(root, 0, 40, GmQuestLogProc, 0, u"Quest");
                FrameSetRect(log, {0, 0}, {(float)(r.Get<uint8_t>() * 3), (float)(r.Get<uint8_t>() * 3)});
                break;
            case 7:
                if (log)
                    FrameDestroy(log);
                log = 0;
                break;
            case 8: {  // a press on some frame of the log
                if (!log)
                    break;
                FrameMouseMsg mouse{};
                mouse.over = 1;
                FrameMsgSend(FrameFromId(AnyFrame(log, r, 2 + r.Get<uint8_t>() % 8)), FRAME_MSG_MOUSE_DOWN,
                             (uintptr_t)&mouse, 0);
                break;
            }
            case 9:  // a group header toggled, as the header tells its group
                if (log) {
                    const FrameId groups = FrameGetChild(CtlViewGetPage(FrameGetChild(log, GM_QUEST_CHILD_LIST)),
                                                         GM_QUEST_LIST_CHILD_GROUPS);
                    FrameId group = groups ? FrameEnumChildren(groups, FRAME_REL_FIRST_CHILD, 0) : 0;
                    for (u32 skip = r.Get<uint8_t>() % 4; group && skip; --skip)
                        group = FrameEnumChildren(groups, FRAME_REL_NEXT_CHILD, group);
                    if (const FrameId header = group ? FrameGetChild(group, GM_QUEST_GROUP_CHILD_HEADER) : 0)
                        FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_TOGGLED, r.Get<uint8_t>() & 1, 0);
                }
                break;
            case 10:  // the abandon button, and the confirmation's answer
                if (log) {
                    FrameNotifyParent(FrameGetChild(log, GM_QUEST_CHILD_ABANDON), CTL_BTN_NOTIFY_CLICKED, 0, 0);
                    if (const FrameId box = FrameGetChild(log, GM_QUEST_CHILD_CONFIRM))
                        if (r.Get<uint8_t>() & 1)
                            FrameNotifyParent(box, DLGMSG_NOTIFY_BTN5, 0, 0);
                }
                break;
            case 11: s_mapKind = r.Get<uint8_t>() % 3; break;
            case 12: s_mapId = r.Get<uint8_t>() < 200 ? r.Get<uint8_t>() % 8 : 870 + r.Get<uint8_t>() % 20; break;
            case 13: FrameLayoutPass(); break;
            case 14: {  // the task lines of any text
                std::u16string text;
                const u32 n = r.Get<uint8_t>();
                for (u32 i = 0; i < n; ++i) {
                    const u8 c = r.Get<uint8_t>();
                    text += c < 128 ? (char16_t)"{}sScC x"[c % 8] : (char16_t)r.Get<uint16_t>();
                }
                for (const GmQuestTask& t : GmQuestSplitTasks(text.c_str()))
                    if (t.line.empty())
                        __builtin_trap();  // a line is never empty
                break;
            }
            default: CharCliMapReset(); break;
        }
    }
    FrameLayoutPass();
    if (log)
        FrameDestroy(log);
    FrameDestroy(root);
    FrameShutdown();
    FrameFlushArtCache();
    FrameResetGlobals();
    GrFake::DeviceDestroy(device);
    CharCliMapReset();
    GmQuestGroupStatesReset();
    GmSetUiProcs(nullptr);
    TextBufferRecycle();
    PropContextSet(nullptr);
    PropContextDestroy(prop);
    return 0;
}
