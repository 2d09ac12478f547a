// The game server's gadget messages: the type table, gadget texts and dialogs, the gadgets'
// states, names and colours, and the current map's props. Each checks what it is given: an
// agent that is no gadget, a type index past the limit, an animation past the table or a team
// token the mission client refuses is logged and dropped, and every handler answers 1.
#include <iterator>
#include <string>

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameWords.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/Programmer/ConstColor.h"
#include "Kx/Gadget/GadgetInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

namespace GadgetClient {

namespace {

// Turns server messages 0x106 to 0x114 into changes of the gadget context and calls to the
// installed procedures. A handler reads its fields in the order they were sent, finds its type or
// gadget through GrowTypes or FindGadget, and skips a procedure that is not installed. A type
// should arrive before its agents, because a record copies the type's flags at creation. The long
// text builds up over several messages, and 0x10b hands it out and empties it.
constexpr u32 NAME_UNITS = 32;
// Both widths match the STR(32) and STR(122) fields of the message tables and include the
// terminator; change them together.
constexpr u32 TEXT_UNITS = 122;
constexpr u32 STATE_DISABLED = 0x20;

// The position is the index sent in 0x10d, so entries must not be reordered or merged; 14 and 15
// hold the same key and both are needed to keep the later ones in place.
constexpr u32 ANIMATION_KEYS[GADGET_ANIMATION_KEYS] = {
    0x00000000, 0x35E6AE29, 0x3D1F8A72, 0x31D3EDC8, 0x30502BC2, 0x30B261B9, 0x311497B0,
    0x3176CDA7, 0x31D9039E, 0x36F05E31, 0xF76334BD, 0xCC893A74, 0x30141DF7, 0x6EBF21C4,
    0x3036B0EC, 0x3036B0EC, 0x303419C9, 0x4AB1F342, 0xB303D4B2, 0x8B83B5DE, 0x33DCAD77,
    0x3CAF86A8, 0x45825FD9, 0x316D40A5, 0x3A4019D6, 0x4312F307,
};

// A text field copied out whole and accepted as a coded text (an invalid one reads as text 0).
struct CodedText {
    // Sized for the longer field, so fieldUnits must not exceed 122. Treat text as valid no longer
    // than this object, since it may point into this buffer.
    char16_t units[TEXT_UNITS];
    const char16_t* text;
    CodedText(CMsgReader& r, u32 fieldUnits) {
        r.Text(fieldUnits, units, fieldUnits);
        text = TextAcceptServerCoded(units, fieldUnits);
    }
};

bool Viewed(const GadgetRecord* g) {
    return !(g->flags & GADGET_FLAG_NO_VIEW);
}

u32 GadgetCliDefineType(const void* msg, void*) {  // 0x106
    CMsgReader r(msg);
    // Declarators in one declaration are evaluated left to right, so the reads follow the message;
    // as arguments of one call their order would be unspecified.
    const u32 index = r.U32(), model = r.U32(), value = r.U32(), percentage = r.U32();
    const CodedText name(r, NAME_UNITS);
    GadgetType* t = GrowTypes(index, 0x106);
    if (!t)
        return 1;
    t->modelFileId = model;
    t->value = value;
    t->percentage = percentage;
    // An empty name keeps the one the type already has.
    if (name.text[0]) {
        t->name = name.text;
        t->hasName = true;
    }
    return 1;
}

u32 GadgetCliHideType(const void* msg, void*) {  // 0x107
    CMsgReader r(msg);
    if (GadgetType* t = GrowTypes(r.U32(), 0x107))
        t->value = GADGET_FLAG_NO_VIEW;
    return 1;
}

u32 GadgetCliPostText(const void* msg, void*) {  // 0x108
    CMsgReader r(msg);
    const u32 a = r.U32();
    const CodedText text(r, TEXT_UNITS);
    // The word carries a pointer that may lead into the local text, so a receiver that needs the
    // text later must copy it.
    FrameBroadcastWords(UI_MSG_GADGET_TEXT, {a, (uintptr_t)text.text});
    return 1;
}

u32 OnDialog(const void* msg, void*) {  // 0x109
    CMsgReader r(msg);
    const u32 a = r.U32();
    // Constructing the text reads its field, so this line has to stay between the reads of a and
    // b.
    const CodedText text(r, TEXT_UNITS);
    const u32 b = r.U32(), c = r.U32();
    CharCliPostGadgetDialog(a, text.text, b, c);
    return 1;
}

u32 OnLongTextPart(const void* msg, void*) {  // 0x10a
    CMsgReader r(msg);
    char16_t units[TEXT_UNITS];
    r.Text(TEXT_UNITS, units, TEXT_UNITS);
    std::u16string& text = Ctx()->longText;
    // Appending never takes the text past the limit less one, so this unsigned subtraction cannot
    // wrap. With 5 units left, a part of 8 gives its first 5 and any further part adds nothing.
    const size_t room = GADGET_LONG_TEXT_UNITS - 1 - text.size();
    const std::u16string_view part(units);
    if (part.size() > room)
        LogMsg(2, "Gadget message 0x10a: the long text is cut at %u units", GADGET_LONG_TEXT_UNITS);
    text.append(part.substr(0, room));
    return 1;
}

u32 GadgetCliPostLongText(const void* msg, void*) {  // 0x10b
    CMsgReader r(msg);
    const u32 a = r.U32();
    // Taken out before the broadcast, so the context is ready for the next text. The clear is
    // needed because a moved-from string has no specified content.
    std::u16string text = std::move(Ctx()->longText);
    Ctx()->longText.clear();
    // The window's notice of a gadget (its source kind 0), joined as the server sent it.
    FrameBroadcastWords(UI_MSG_NOTICE_TEXT, {0, a, text.empty() ? 0 : (uintptr_t)text.c_str()});
    return 1;
}

u32 GadgetCliReset(const void* msg, void*) {  // 0x10c
    CMsgReader r(msg);
    GadgetRecord* g = FindGadget(r.U32(), 0x10c);
    if (!g || !Viewed(g))
        return 1;
    if (Procs().viewSetIdle)
        Procs().viewSetIdle(g->agent, 0);
    // Only bit 0 goes: 0x21 becomes 0x20, so the disabled bit stays for the next 0x114 to compare
    // with.
    g->state &= ~1u;
    return 1;
}

u32 GadgetCliPropAnimate(const void* msg, void*) {  // 0x10d
    CMsgReader r(msg);
    const u32 prop = r.U32(), index = r.U32(), flags = r.U32();
    if (index >= GADGET_ANIMATION_KEYS) {
        LogMsg(2, "Gadget message 0x10d: animation %u past the table, ignored", index);
        return 1;
    }
    // Flags 0, 1, 2 and 3 give modes 0, 3, 4 and 7; higher bits are ignored.
    const u32 mode = (flags & 1 ? 3 : 0) + (flags & 2 ? 4 : 0);
    if (Procs().propPlaySequence)
        Procs().propPlaySequence(prop, ANIMATION_KEYS[index], mode);
    return 1;
}

u32 GadgetCliPropColor(const void* msg, void*) {  // 0x10e
    CMsgReader r(msg);
    const u32 prop = r.U32(), colour = r.U32();
    const GadgetCliProcs& p = Procs();
    // Colour 0 resets blit textures 1 and 2; a colour without a tint changes nothing.
    if (colour) {
        const ColorAdjust* tint = ConstColorGetTeamTint(colour);
        if (tint && p.propSetColor)
            p.propSetColor(prop, tint->c);
    } else if (p.propResetBlitTexture) {
        p.propResetBlitTexture(prop, 1);
        p.propResetBlitTexture(prop, 2);
    }
    return 1;
}

u32 GadgetCliPropTeamTexture(const void* msg, void*) {  // 0x10f
    CMsgReader r(msg);
    const u32 prop = r.U32(), token = r.U32();
    // The token is checked when GadgetTeamTextureCallback runs, not here; token 0 installs a null
    // callback instead.
    if (Procs().propSetTextureCallback)
        Procs().propSetTextureCallback(prop, token, token ? GadgetTeamTextureCallback : nullptr);
    return 1;
}

u32 GadgetCliPropBlockers(const void* msg, void*) {  // 0x110
    CMsgReader r(msg);
    const u32 prop = r.U32(), bits = r.U32(), mask = r.U32();
    const GadgetCliProcs& p = Procs();
    // Only blockers named in the mask are touched. With bits 1 and mask 3, blocker 0 gets pathing
    // off and sight state 2, then blocker 1 gets pathing on and sight state 1.
    for (u32 i = 0; i < 32; ++i) {
        if (!(mask >> i & 1))
            continue;
        const bool blocking = bits >> i & 1;
        if (p.propSetPathing)
            p.propSetPathing(prop, i, !blocking);
        if (p.propSetSightState)
            p.propSetSightState(prop, blocking ? 2 : 1);
    }
    return 1;
}

u32 GadgetCliSetValue(const void* msg, void*) {  // 0x111
    CMsgReader r(msg);
    const u32 agent = r.U32(), value = r.U32();
    GadgetRecord* g = FindGadget(agent, 0x111);
    // The value goes straight to the view and is not kept in the record.
    if (g && Viewed(g) && Procs().viewSetTeamColor)
        Procs().viewSetTeamColor(agent, value);
    return 1;
}

u32 GadgetCliSetName(const void* msg, void*) {  // 0x112
    CMsgReader r(msg);
    const u32 agent = r.U32();
    const CodedText name(r, NAME_UNITS);
    GadgetRecord* g = FindGadget(agent, 0x112);
    // An empty name leaves the earlier one, so this message cannot take a name away.
    if (g && name.text[0]) {
        g->name = name.text;
        g->hasName = true;
    }
    return 1;
}

u32 GadgetCliSetTeam(const void* msg, void*) {  // 0x113
    CMsgReader r(msg);
    const u32 agent = r.U32(), token = r.U32();
    GadgetRecord* g = FindGadget(agent, 0x113);
    if (!g)
        return 1;
    // Without a mission procedure every token is refused. The test precedes the view test, so a
    // refusal is logged for hidden gadgets too.
    if (!Procs().missionValidateTeam || !Procs().missionValidateTeam(token)) {
        LogMsg(2, "Gadget message 0x113: team token %#x refused for gadget %u", token, agent);
        return 1;
    }
    if (Viewed(g) && Procs().viewSetPartyColor)
        Procs().viewSetPartyColor(agent, token);
    return 1;
}

u32 GadgetCliSetState(const void* msg, void*) {  // 0x114
    CMsgReader r(msg);
    const u32 agent = r.U32(), state = r.U32();
    GadgetRecord* g = FindGadget(agent, 0x114);
    if (!g)
        return 1;
    // Read before the store, as the disabled test below needs both states. The new state is kept
    // even for a gadget without a view, so GadgetCliGetState reports it.
    const u32 before = g->state;
    g->state = state;
    if (!Viewed(g))
        return 1;
    const GadgetCliProcs& p = Procs();
    if (state & 1) {
        if (p.viewActivate)
            p.viewActivate(agent, state);
    } else if (p.viewSetIdle) {
        p.viewSetIdle(agent, state);
    }
    // Activate or idle is called for each message, the disabled call only on a change. From 0 to
    // 0x21 activates and disables; from 0x21 to 0x20 only sets idle.
    if (((before ^ state) & STATE_DISABLED) && p.viewSetDisabled)
        p.viewSetDisabled(agent, (state & STATE_DISABLED) != 0);
    return 1;
}

// Each id needs its row in the message tables, whose field order the handler's reads follow.
const ProtoHandler s_handlers[] = {
    {0x106, GadgetCliDefineType},   {0x107, GadgetCliHideType},
    {0x108, GadgetCliPostText},     {0x109, OnDialog},
    {0x10a, OnLongTextPart},        {0x10b, GadgetCliPostLongText},
    {0x10c, GadgetCliReset},        {0x10d, GadgetCliPropAnimate},
    {0x10e, GadgetCliPropColor},    {0x10f, GadgetCliPropTeamTexture},
    {0x110, GadgetCliPropBlockers}, {0x111, GadgetCliSetValue},
    {0x112, GadgetCliSetName},      {0x113, GadgetCliSetTeam},
    {0x114, GadgetCliSetState},
};

}  // namespace

}  // namespace GadgetClient

const ProtoHandler* GadgetCliGetHandlers(u32* count) {
    *count = (u32)std::size(GadgetClient::s_handlers);
    return GadgetClient::s_handlers;
}
