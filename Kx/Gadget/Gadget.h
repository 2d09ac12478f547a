// The gadget client: the gadgets of the map (doors, chests, levers and other usable objects, the
// agents of definition 2). It keeps the table of gadget types the game server defines, gives
// each gadget agent its view through the agent views, names gadgets for the windows, and takes
// the server's messages that act on gadgets, on map props (animations, tints, team textures,
// path and sight blockers) and on gadget texts.
//
// Its state lives in the event thread's property context (PROP_SLOT_GADGET). Every server
// message is checked here: an unknown agent or type, a refused team token or an index past its
// table is logged and dropped, and the connection goes on.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Gr/GrTexture.h"
#include "Net/Proto/Proto.h"

constexpr u32 KX_AGENTDEF_GADGET = 2;
constexpr u32 KX_AGENTDEF_GADGET_NULL = 3;
// Bit 0 of a type's value word (and a gadget's flags): its agents get no view.
constexpr u32 GADGET_FLAG_NO_VIEW = 0x1;
// The animations message 0x10d names by index (index 0 has no key).
constexpr u32 GADGET_ANIMATION_KEYS = 26;
// The most UTF-16 units the long gadget text collects (the terminator included).
constexpr u32 GADGET_LONG_TEXT_UNITS = 4096;

// A gadget type as the server defined it (zeros until then).
struct GadgetCliType {
    u32 modelFileId;
    u32 value;       // the value word: bit 0 no view; the views read the rest
    u32 percentage;  // the model's scale in percent (100 neutral)
    const char16_t* name;  // the type's name as a coded text, or null
};

// The neighbours the gadget client calls (Kx/Main/MainWireClients.cpp); a null member does nothing
// (answers 0 or null).
struct GadgetCliProcs {
    // ---- The gadget views ----
    void (*viewCreate)(u32 agent, u32 typeIndex);
    void (*viewDestroy)(u32 agent);
    // The activation sequence (state bit 0 set), else back to idle with the state's bits.
    void (*viewActivate)(u32 agent, u32 state);
    void (*viewSetIdle)(u32 agent, u32 state);
    void (*viewSetDisabled)(u32 agent, bool disabled);
    void (*viewSetPartyColor)(u32 agent, u32 teamToken);
    void (*viewSetTeamColor)(u32 agent, u32 colorIndex);
    // ---- The current map's props, their path blockers and their sight state ----
    void (*propPlaySequence)(u32 prop, u32 sequenceKey, u32 mode);
    void (*propSetColor)(u32 prop, const f32 values[5]);
    void (*propResetBlitTexture)(u32 prop, u32 slot);
    void (*propSetTextureCallback)(u32 prop, u32 user, void (*callback)(HGrTexture texture, u32 user, u32 slot2));
    void (*propSetPathing)(u32 prop, u32 layer, bool passable);
    void (*propSetSightState)(u32 prop, u32 state);
    // ---- The mission client's teams and the composites' emblems ----
    bool (*missionValidateTeam)(u32 teamToken);
    u32 (*missionFindGame)(u32 teamToken, u32 n);
    u32 (*missionTeamGetColor)(u32 party);
    const u32* (*missionTeamGetEmblem)(u32 party);
    void (*blitEmblem)(HGrTexture texture, const u32* emblem, u32 colorId);
};
void GadgetCliSetProcs(const GadgetCliProcs* procs);

// The entry of a type index; null past the table (a server's index, logged by the caller).
const GadgetCliType* GadgetCliGetEntry(u32 index);
u32 GadgetCliTypeCount();
// The gadget's own name when the server renamed it, else its type's; an empty text for an
// agent that is not a gadget (logged) or has no name.
const char16_t* GadgetCliGetName(u32 agent);
// The last state of message 0x114 (0 for an agent that is no gadget).
u32 GadgetCliGetState(u32 agent);
// A prop's team texture painted for the team token given as user: the team's emblem on the
// second blit texture (slot2) when the team has one, else the team's colour as a tint.
void GadgetTeamTextureCallback(HGrTexture texture, u32 teamToken, u32 slot2);

// The handlers of the family's server messages (Kx/Gadget/GadgetMsgTables.h).
const ProtoHandler* GadgetCliGetHandlers(u32* count);
