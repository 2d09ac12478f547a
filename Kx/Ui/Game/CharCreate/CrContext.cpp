/*
 * Keeps the choices of one character creation and paces the server requests they cause. Setters
 * store the new value first and broadcast afterwards, so listeners read the new state. One mark,
 * m_netRequestPending, covers professions and colours alike: SetWaiting raises it before a send,
 * and ItemAdded, ItemRemoved or SetProfession lowers it. Choices made in the meantime are parked
 * in m_pendingProfession or m_deferredMask until a later Flush sends them, so Flush must be called
 * regularly. Code that changes an input of IsReady calls TellReady afterwards.
 */
#include "Kx/Ui/Game/CharCreate/CrContext.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Random.h"
#include "Engine/Sound/SndMain.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Common/UiIcon.h"

namespace {

// Creation slot to item slot; the last two creation slots have no item slot.
constexpr u32 SLOT_ITEM_SLOTS[CR_SLOTS] = {4, 2, 3, 6, 5, 0, 1, CR_ITEM_SLOT_NONE, CR_ITEM_SLOT_NONE};
constexpr u32 PROFESSION_DEBOUNCE_MS = 50, COLOUR_QUIET_MS = 500;
constexpr u32 LAST_PROFESSION = 10;
// The per-character flags creation sets: 14 the PvP kind, 13, 15 and 16 their starting values.
constexpr u32 PREF_CHAR_FLAG_13 = 13, PREF_CHAR_FLAG_PVP = 14, PREF_CHAR_FLAG_15 = 15, PREF_CHAR_FLAG_16 = 16;
// The music of the profession step, by profession 1..10.
constexpr u32 MUSIC_KEY = 4;
constexpr u32 PROFESSION_THEMES[LAST_PROFESSION] = {0xbd8403a2, 0xbfc032e8, 0x84342cb6, 0x4362d1c8, 0xc7b94686,
                                                    0x57339eec, 0xa068cdb1, 0xd22a5138, 0xbd6a64dc, 0xbec4444d};

void Broadcast(u32 msg, uintptr_t wparam = 0) {
    FrameBroadcast(msg, wparam, 0);
}

// Milliseconds since a clock reading, through the clock's wrap.
u32 Since(u32 then) {
    // Unsigned subtraction gives the right span across the wrap: from 0xfffffff0 to 0x10 is 32 ms.
    return TimeGetMs() - then;
}

}  // namespace

const u32 CR_DYE_COLOUR_IDS[CR_DYE_COLOURS] = {9, 2, 3, 4, 5, 6, 7, 8};

u32 CrSlotItemSlot(u32 slot) {
    return slot < CR_SLOTS ? SLOT_ITEM_SLOTS[slot] : CR_ITEM_SLOT_NONE;
}

CrContext::CrContext(FrameId viewFrame) : m_viewFrame(viewFrame) {
    PrefSetFlag(PREF_CHAR_FLAG_13, 1);
    PrefSetFlag(PREF_CHAR_FLAG_15, 0);
    PrefSetFlag(PREF_CHAR_FLAG_16, 0);
    m_sex = RandomU32() & 1;
    TextSetFemale(m_sex != 0);
    // The words for profession 0 come back as 0. The others are drawn up front, so each
    // combination keeps its own look when the player switches away and back.
    for (u32 race = 0; race < CR_RACES; ++race)
        for (u32 sex = 0; sex < CR_SEXES; ++sex)
            for (u32 profession = 0; profession < CR_PROFESSIONS; ++profession)
                m_appearance[race][sex][profession] = CrRandomAppearance(race, profession, sex);
    const u32 colour = CR_DYE_COLOUR_IDS[RandomU32() % CR_DYE_COLOURS];
    for (u32& c : m_colour)
        c = colour;
    // Records the starting value without a broadcast, so the first CR_MSG_READY marks a real
    // change.
    m_toldReady = IsReady();
}

void CrContext::SetPvp(bool pvp) {
    if (pvp)
        m_flags |= CR_FLAG_PVP;
    else
        m_flags &= ~CR_FLAG_PVP;
    // Both flags are written before SetState, so a listener to its broadcast already sees the new
    // kind.
    PrefSetFlag(PREF_CHAR_FLAG_PVP, pvp ? 1 : 0);
    SetState(CR_STATE_CHAPTER);
}

void CrContext::SetState(u32 state) {
    ASSERTMSG(state < CR_STATES, "state < CREATE_STATES");
    // The initial CR_STATES value is not a valid argument, so the first call always gets past this
    // test.
    if (state == m_state)
        return;
    m_state = state;
    Broadcast(CR_MSG_STATE);
    if (state == CR_STATE_PROFESSION)
        MusicForProfession();
}

void CrContext::MusicForProfession() const {
    if (m_profession >= 1 && m_profession <= LAST_PROFESSION)
        SndSetMusicParams(MUSIC_KEY, (i32)PROFESSION_THEMES[m_profession - 1]);
}

// Chapter 0 means none, and chapters 1 to 3 select races 0 to 2.
void CrContext::SetChapter(u32 chapter) {
    ASSERTMSG(chapter <= CR_RACES, "chapter != CHAPTER_4");
    m_chapter = chapter;
    if (chapter) {
        m_race = chapter - 1;
        // A word left at 0 by an empty choice list carries no race yet, so the race is written in
        // here.
        u32& word = m_appearance[m_race][m_sex][m_profession];
        word = CrWordWith(word, CR_PROP_RACE, m_race);
        const u32 own = ConstCharGetProfessionChapter(m_profession);
        // A profession stays if its own chapter is 1 or the chosen one, otherwise profession 1
        // replaces it. One whose own chapter is 3 is thus dropped on choosing chapter 2.
        const u32 profession = own == 1 || own == chapter ? m_profession : 1;
        if (m_created || m_netRequestPending) {
            m_pendingProfession = profession;
            m_professionTime = TimeGetMs();
        } else {
            RequestProfession(profession);
        }
    } else {
        m_pendingProfession = CR_NO_PROFESSION;
    }
    TellReady();
    Broadcast(CR_MSG_CHAPTER, chapter);
}

void CrContext::QueueProfession(u32 profession) {
    // Each parked choice replaces the one before and restarts the 50 ms, so only the last of a
    // quick series is sent. With choices parked at 30 and 60 ms, Flush sends the second at 110 ms
    // or later.
    if (m_created || m_netRequestPending || Since(m_professionTime) < PROFESSION_DEBOUNCE_MS) {
        m_pendingProfession = profession;
        m_professionTime = TimeGetMs();
        TellReady();
        return;
    }
    RequestProfession(profession);
}

// Callers must have checked that no request is waiting, as SetWaiting asserts it. The parked
// profession is cleared first, so the ready value told there no longer depends on it.
void CrContext::RequestProfession(u32 profession) {
    m_pendingProfession = CR_NO_PROFESSION;
    m_professionTime = TimeGetMs();
    SetWaiting();
    CharCliSend5f(IsPvp() ? 0 : m_chapter, profession);
    // The colours follow the profession under the same waiting mark and do not enter
    // m_pendingMask.
    for (u32 slot = 0; slot < CR_SLOTS; ++slot)
        if (SLOT_ITEM_SLOTS[slot] != CR_ITEM_SLOT_NONE)
            ItemCliSendDyeSlot(SLOT_ITEM_SLOTS[slot], m_colour[slot]);
}

void CrContext::SetWaiting() {
    ASSERTMSG(!m_netRequestPending, "!m_netRequestPending");
    m_netRequestPending = true;
    TellReady();
}

void CrContext::SetProfession(u32 profession) {
    if (profession < 1 || profession > LAST_PROFESSION) {
        LogMsg(2, "Character creation: the server's profession %u is no profession; ignored", profession);
        return;
    }
    m_profession = profession;
    Broadcast(CR_MSG_PROFESSION);
    // The profession selects which appearance word is current, so the look changes along with it.
    Broadcast(CR_MSG_APPEARANCE, CR_PROP_PROFESSION);
    m_netRequestPending = false;
    TellReady();
    if (m_state == CR_STATE_PROFESSION)
        MusicForProfession();
}

void CrContext::SetSex(u32 sex) {
    sex &= 1;
    if (sex == m_sex)
        return;
    // Only the selector changes; the other sex's word stays stored and returns when the player
    // switches back.
    m_sex = sex;
    TextSetFemale(sex != 0);
    Broadcast(CR_MSG_SEX);
}

void CrContext::SetProperty(u32 property, u32 choice) {
    ASSERTMSG(property < CR_PROPS, "property < CHAR_APPEARANCES");
    ASSERTMSG(property != CR_PROP_PROFESSION && property != CR_PROP_SEX && property != CR_PROP_RACE,
              "property is not profession, sex or race");
    const u32 value = CrChoiceToValue(property, choice, m_race, m_sex, m_profession);
    u32& word = m_appearance[m_race][m_sex][m_profession];
    // Comparing whole words after masking keeps a choice that changes no stored bit from causing a
    // broadcast.
    const u32 changed = CrWordWith(word, property, value);
    if (changed == word)
        return;
    word = changed;
    Broadcast(CR_MSG_APPEARANCE, property);
}

void CrContext::SetColour(u32 slot, u32 colour) {
    ASSERTMSG(slot < CR_SLOTS, "slot < EQUIPMENT_SLOTS");
    if (m_colour[slot] == colour)
        return;
    m_colour[slot] = colour;
    // A PvP slot without an item has nothing to dye yet: the colour is only remembered, and the
    // next RequestProfession sends it.
    if (m_item[slot] || !IsPvp()) {
        if (m_created || m_netRequestPending || Since(m_colourTime) < COLOUR_QUIET_MS) {
            m_deferredMask |= 1u << slot;
            m_colourTime = TimeGetMs();
        } else {
            SendColour(slot);
        }
    } else {
        m_deferredMask &= ~(1u << slot);
    }
    TellReady();
}

void CrContext::SendColour(u32 slot) {
    // The bit stays set until an item is added to or removed from this slot, and the doll leaves
    // the slot alone until then.
    m_pendingMask |= 1u << slot;
    m_colourTime = TimeGetMs();
    SetWaiting();
    ItemCliSendDyeSlot(SLOT_ITEM_SLOTS[slot], m_colour[slot]);
}

void CrContext::SetFlag(u32 bits) {
    const u32 flags = m_flags | bits;
    if (flags == m_flags)
        return;
    m_flags = flags;
    Broadcast(CR_MSG_FLAGS);
}

void CrContext::ClearFlag(u32 bits) {
    const u32 flags = m_flags & ~bits;
    if (flags == m_flags)
        return;
    m_flags = flags;
    Broadcast(CR_MSG_FLAGS);
}

void CrContext::SetNameValid(bool valid) {
    m_nameValid = valid;
    TellReady();
}

void CrContext::SetCreated() {
    m_created = true;
}

void CrContext::Flush() {
    if (m_created || m_netRequestPending)
        return;
    // A parked profession goes before any colour, and colours are held back even while its 50 ms
    // still run.
    if (m_pendingProfession != CR_NO_PROFESSION) {
        if (Since(m_professionTime) >= PROFESSION_DEBOUNCE_MS)
            RequestProfession(m_pendingProfession);
        return;
    }
    if (m_deferredMask && Since(m_colourTime) > COLOUR_QUIET_MS - 1) {
        u32 slot = 0;
        // Ends because the mask is not 0; a mask of 0b1010 gives slot 1. One slot goes out per
        // call, as sending raises the waiting mark.
        while (!(m_deferredMask & (1u << slot)))
            ++slot;
        m_deferredMask &= ~(1u << slot);
        SendColour(slot);
    }
}

void CrContext::ItemAdded(u32 itemId) {
    UiIconDropItem(itemId);
    const u32 itemSlot = ItemCliGetEquipSlot(itemId);
    // The test for no item slot is needed because creation slots 7 and 8 hold that same value and
    // would match.
    for (u32 slot = 0; slot < CR_SLOTS && itemSlot != CR_ITEM_SLOT_NONE; ++slot) {
        if (SLOT_ITEM_SLOTS[slot] != itemSlot)
            continue;
        m_item[slot] = itemId;
        // Has to be cleared before the broadcast: the doll skips pending slots and would not put
        // the new item on.
        m_pendingMask &= ~(1u << slot);
        Broadcast(CR_MSG_EQUIPMENT, slot);
        break;
    }
    // Any item update ends the wait, even one that matched no creation slot.
    m_netRequestPending = false;
    TellReady();
}

void CrContext::ItemRemoved(u32 itemId) {
    UiIconDropItem(itemId);
    for (u32 slot = 0; slot < CR_SLOTS; ++slot) {
        // 0 marks an empty slot, so an item id of 0 must not match.
        if (m_item[slot] != itemId || !itemId)
            continue;
        m_item[slot] = 0;
        m_pendingMask &= ~(1u << slot);
        Broadcast(CR_MSG_EQUIPMENT, slot);
        break;
    }
    m_netRequestPending = false;
    TellReady();
}

u32 CrContext::Property(u32 property) const {
    return CrWordGet(Appearance(), property);
}

u32 CrContext::Item(u32 slot) const {
    ASSERTMSG(slot < CR_SLOTS, "slot < EQUIPMENT_SLOTS");
    return m_item[slot];
}

u32 CrContext::Colour(u32 slot) const {
    ASSERTMSG(slot < CR_SLOTS, "slot < EQUIPMENT_SLOTS");
    return m_colour[slot];
}

bool CrContext::IsSlotPending(u32 slot) const {
    return slot < CR_SLOTS && (m_pendingMask & (1u << slot));
}

bool CrContext::IsSlotDeferred(u32 slot) const {
    return slot < CR_SLOTS && (m_deferredMask & (1u << slot));
}

bool CrContext::IsReady() const {
    return m_nameValid && !m_netRequestPending && !m_deferredMask && m_pendingProfession == CR_NO_PROFESSION;
}

void CrContext::TellReady() {
    const bool ready = IsReady();
    if (ready == m_toldReady)
        return;
    // Stored before the broadcast, so a listener that leads back here does not get the same value
    // told twice.
    m_toldReady = ready;
    Broadcast(CR_MSG_READY);
}
