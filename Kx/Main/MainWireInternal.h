// The wiring's own procedures, one a table or a few tables of one concern, shared by the files
// MainWire*.cpp: MainWireInstall (MainWire.cpp) runs them in the order the program starts them.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Kx/Main/MainWire.h"

DECLARE_HANDLE(HGrTexture);

// MainWireEngine.cpp: the platform and the engine.
void WireDownload();
void WireGraphics();
void WireInputMethods();
void WireCrashReport();
void WireFrames();
void WireSound();
void WireModelSounds();

// MainWireMap.cpp: the world map and the program's map build.
void WireMap();
void WireMapBuild();

// MainWireClients.cpp: the game's clients.
void WirePreferences();
void WireGameConnection();
void WireMission();
void WireGadgets();
void WireCinematics();
void WireItems();
void WireComposites();
void WireAccount();
void WireCharacters();
void WireParty();
void WireChat();
// A guild's emblem (its tabard record's words, as the mission client keeps them) drawn onto a
// model's emblem texture in the team colour: the gadget client's and the gadget views' one way.
void WireBlitEmblem(HGrTexture texture, const u32* emblem, u32 colorId);

// MainWireAgents.cpp: the agent engine, the agent views and the character views.
void WireAgents();
void WireAgentViews();
void WireCharacterViews();

// MainWireUi.cpp: the game UI, the interface shell and the store's pages.
void WireGameUi();
void WireInterface();
