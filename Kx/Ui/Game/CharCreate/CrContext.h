// The state of one character creation, shared by the creation window and its pages: the packed
// appearance word of every race, sex and profession, the chapter, profession and sex chosen, the
// creation state, and the items the game server put on the character with their dye colours.
//
// The game server is connected while the player creates: a profession choice (request 0x5f)
// and a dye colour (0x83) go to it at once, debounced (one profession per 50 ms, one colour slot
// per 500 ms of quiet) and never while another waits for the server's item update, and the
// server answers by equipping the character. Every change is broadcast as one of the CR_MSG_*
// messages below to the frames that registered for them. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    CR_STATES = 6,
    CR_SLOTS = 9,         // creation equipment slots
    CR_RACES = 3,
    CR_SEXES = 2,
    CR_PROFESSIONS = 11,  // 0 (none) and 1..10
    CR_NO_PROFESSION = 11,
    CR_ITEM_SLOT_NONE = 9,
    CR_DYE_COLOURS = 8,
};

enum : u32 {
    CR_STATE_CHAPTER = 0,
    CR_STATE_PROFESSION = 1,
    CR_STATE_SEX = 2,
    CR_STATE_APPEARANCE = 3,
    CR_STATE_BODY = 4,
    CR_STATE_NAME = 5,
};

// The window's local messages, broadcast with FrameBroadcast (wparam as given, lparam 0).
enum : u32 {
    CR_MSG_APPEARANCE = 0x20000000,  // wparam: the property number that changed
    CR_MSG_SEX = 0x20000001,
    CR_MSG_CHAPTER = 0x20000002,     // wparam: the chapter
    CR_MSG_READY = 0x20000003,       // the ready value changed
    CR_MSG_EQUIPMENT = 0x20000004,   // wparam: the creation slot whose item changed
    CR_MSG_FLAGS = 0x20000005,
    CR_MSG_PROFESSION = 0x20000006,  // the server confirmed a profession
    CR_MSG_STATE = 0x20000008,
};

enum : u32 {
    CR_FLAG_SHOW_HEAD = 0x1,
    CR_FLAG_PVP = 0x2,
};

// The appearance word's properties (the character client's packed appearance).
enum : u32 {
    CR_PROP_FACE = 0,
    CR_PROP_HAIR_COLOR = 1,
    CR_PROP_HAIR_STYLE = 2,
    CR_PROP_PROFESSION = 3,
    CR_PROP_RACE = 4,
    CR_PROP_BODY_SCALE = 5,
    CR_PROP_SEX = 6,
    CR_PROP_SKIN_COLOR = 7,
    CR_PROPS = 8,
};

// The item equipment slot of a creation slot (CR_ITEM_SLOT_NONE for slots 7 and 8).
u32 CrSlotItemSlot(u32 slot);
// The dye colours a player can choose, in the pickers' order.
extern const u32 CR_DYE_COLOUR_IDS[CR_DYE_COLOURS];

class CrContext {
public:
    // The initial values: state 6 (none), profession 1, no chapter, a random sex, random words
    // and one random selectable dye colour for every slot; per-character flags 13 = 1, 15 and
    // 16 = 0.
    explicit CrContext(FrameId viewFrame);

    // The character's kind: PvP (flags bit 1, per-character flag 14 = 1) or PvE; the state then
    // becomes 0.
    void SetPvp(bool pvp);
    void SetState(u32 state);
    void SetChapter(u32 chapter);
    void QueueProfession(u32 profession);
    // The server confirmed a profession (its agent's primary profession, 1..10).
    void SetProfession(u32 profession);
    void SetSex(u32 sex);
    // A picker's choice index of a property (not profession, sex or race) as its stored value.
    void SetProperty(u32 property, u32 choice);
    void SetColour(u32 slot, u32 colour);
    void SetFlag(u32 bits);
    void ClearFlag(u32 bits);
    void SetNameValid(bool valid);
    // The game server created the character: nothing more is sent.
    void SetCreated();
    void ItemAdded(u32 itemId);
    void ItemRemoved(u32 itemId);
    // Every render: the pending profession once 50 ms passed, else the lowest deferred colour
    // once 500 ms of quiet passed; nothing while created or waiting for the server.
    void Flush();

    u32 Appearance() const { return m_appearance[m_race][m_sex][m_profession]; }
    u32 AppearanceOf(u32 sex) const { return m_appearance[m_race][sex & 1][m_profession]; }
    u32 Property(u32 property) const;
    u32 Race() const { return m_race; }
    u32 Sex() const { return m_sex; }
    u32 State() const { return m_state; }
    u32 Chapter() const { return m_chapter; }
    u32 Profession() const { return m_profession; }
    u32 PendingProfession() const { return m_pendingProfession; }
    FrameId ViewFrame() const { return m_viewFrame; }
    u32 Flags() const { return m_flags; }
    bool IsPvp() const { return m_flags & CR_FLAG_PVP; }
    bool IsCreated() const { return m_created; }
    bool IsWaiting() const { return m_netRequestPending; }
    u32 Item(u32 slot) const;
    u32 Colour(u32 slot) const;
    bool IsSlotPending(u32 slot) const;
    bool IsSlotDeferred(u32 slot) const;
    bool IsReady() const;

private:
    void RequestProfession(u32 profession);
    void SendColour(u32 slot);
    void SetWaiting();
    // Broadcasts CR_MSG_READY when the ready value differs from the one last told.
    void TellReady();
    void MusicForProfession() const;

    u32 m_appearance[CR_RACES][CR_SEXES][CR_PROFESSIONS] = {};
    bool m_nameValid = false;
    bool m_created = false;
    bool m_netRequestPending = false;
    bool m_toldReady = false;
    u32 m_flags = 0;
    u32 m_race = 0;
    FrameId m_viewFrame = 0;
    u32 m_sex = 0;
    u32 m_state = CR_STATES;
    u32 m_item[CR_SLOTS] = {};
    u32 m_colour[CR_SLOTS] = {};
    u32 m_pendingMask = 0;
    u32 m_deferredMask = 0;
    u32 m_colourTime = 0;
    u32 m_chapter = 0;
    u32 m_profession = 1;
    u32 m_professionTime = 0;
    u32 m_pendingProfession = CR_NO_PROFESSION;
};

// ---- Choices of the appearance pickers ----
// The number of choices of a property for a race, sex and profession (face, hair style, hair
// colour and skin colour; 0 for the others and for profession 0).
u32 CrChoiceCount(u32 property, u32 race, u32 sex, u32 profession);
// A choice index as the value the word stores, and back (a value no choice gives comes back as
// itself).
u32 CrChoiceToValue(u32 property, u32 choice, u32 race, u32 sex, u32 profession);
u32 CrValueToChoice(u32 property, u32 value, u32 race, u32 sex, u32 profession);
// A random appearance word of the race, profession and sex; 0 when a list is empty (and for
// profession 0).
u32 CrRandomAppearance(u32 race, u32 profession, u32 sex);
// A property of a word, and the word with a property replaced (the value masked to its bits).
u32 CrWordGet(u32 word, u32 property);
u32 CrWordWith(u32 word, u32 property, u32 value);
// The signed body scale (-8..7) of a word.
i32 CrBodyScale(u32 word);
