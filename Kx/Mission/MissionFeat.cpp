// Feat lists and named values. Feat lists are keyed by two numbers and hold entries by index,
// each with a text and up to eight player names; a list marked complete is asked again only
// after a minute. Named values are integers and texts the server sets by a narrow name; they
// belong to the account and survive a map change.
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Kx/Mission/MissionInt.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Msg/MsgReader.h"

using namespace MissionClient;

namespace {

constexpr u32 FEAT_TEXT_UNITS = 64;
constexpr u32 FEAT_NAME_UNITS = 20;
constexpr u32 FEAT_REASK_MS = 60000;
constexpr u32 NAME_UNITS = 128;
constexpr u32 NAMED_TEXT_UNITS = 256;
// A name of 128 UTF-16 units in the narrow code page (UTF-8): at most three bytes a unit.
constexpr u32 NARROW_NAME_BYTES = NAME_UNITS * 3 + 1;

u32 FeatKey(u32 a, u32 c) {
    return (a << 16) | c;
}

FeatList* FindList(u32 a, u32 c) {
    auto& feats = Ctx()->feats;
    const auto it = feats.find(FeatKey(a, c));
    return it == feats.end() ? nullptr : &it->second;
}

u32 OnFeatEntry(const void* msg, void*) {  // 0x191
    CMsgReader r(msg);
    auto e = std::make_unique<MissionFeatEntry>();
    e->a = r.U32();
    e->b = r.U32();
    e->c = r.U32();
    e->index = r.U32();
    e->value = r.U32();
    char16_t text[FEAT_TEXT_UNITS];
    r.Text(FEAT_TEXT_UNITS, text, FEAT_TEXT_UNITS);
    if (text[0])
        e->text = TextAcceptServerCoded(text, FEAT_TEXT_UNITS);
    e->nameCount = std::min<u32>(r.U32(), MISSION_FEAT_NAMES);
    for (u32 i = 0; i < e->nameCount; ++i) {
        char16_t name[FEAT_NAME_UNITS];
        r.Text(FEAT_NAME_UNITS, name, FEAT_NAME_UNITS);
        e->names[i] = name;
    }
    FeatList& list = Ctx()->feats[FeatKey(e->a, e->c)];
    if (list.complete) {
        list.entries.clear();
        list.complete = false;
    }
    if (list.entries.size() <= e->index)
        list.entries.resize(e->index + 1);
    list.entries[e->index] = std::move(e);
    return 1;
}

u32 OnFeatsComplete(const void* msg, void*) {  // 0x192
    CMsgReader r(msg);
    const u32 a = r.U32();
    const u32 c = r.U32();
    FeatList* list = FindList(a, c);
    if (!list)
        return 1;
    if (list->complete)
        list->entries.clear();
    list->complete = true;
    list->completedMs = TimeGetMs();
    Broadcast(UI_MSG_FEATS_CHANGED, {a, c});
    return 1;
}

// The narrow form of a name field.
std::string NarrowName(CMsgReader& r) {
    char16_t name[NAME_UNITS];
    r.Text(NAME_UNITS, name, NAME_UNITS);
    char narrow[NARROW_NAME_BYTES];
    StrToUtf8(narrow, name, sizeof narrow);
    return narrow;
}

u32 OnNamedInt(const void* msg, void*) {  // 0x182
    CMsgReader r(msg);
    const std::string name = NarrowName(r);
    Ctx()->namedInts[name] = r.U32();
    return 1;
}

u32 OnNamedText(const void* msg, void*) {  // 0x183
    CMsgReader r(msg);
    const std::string name = NarrowName(r);
    char16_t text[NAMED_TEXT_UNITS];
    r.Text(NAMED_TEXT_UNITS, text, NAMED_TEXT_UNITS);
    Ctx()->namedTexts[name] = text;
    return 1;
}

u32 OnNamedSetting(const void* msg, void*) {  // 0x184
    CMsgReader r(msg);
    const std::string name = NarrowName(r);
    Ctx()->namedSettings[name] = r.U32();
    return 1;
}

}  // namespace

namespace MissionClient {

const ProtoHandler FEAT_HANDLERS[] = {
    {0x182, OnNamedInt}, {0x183, OnNamedText}, {0x184, OnNamedSetting}, {0x191, OnFeatEntry}, {0x192, OnFeatsComplete},
};
const u32 FEAT_HANDLER_COUNT = (u32)std::size(FEAT_HANDLERS);

}  // namespace MissionClient

const MissionFeatEntry* MissionCliFeatGet(u32 a, u32 c, u32 index) {
    const FeatList* list = FindList(a, c);
    return list && index < list->entries.size() ? list->entries[index].get() : nullptr;
}

void MissionCliFeatRequest(u32 a, u32 c) {
    const FeatList* list = FindList(a, c);
    if (list && list->complete && TimeGetMs() - list->completedMs < FEAT_REASK_MS) {
        Broadcast(UI_MSG_FEATS_CHANGED, {a, c});
        return;
    }
    Send({0x8c, a, c});
}

u32 MsCliGetNamedValue(const char* name, u32 fallback) {
    const auto& values = Ctx()->namedSettings;
    const auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
}
