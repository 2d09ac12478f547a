// The one place where the program gives each layer the procedures it takes at start-up. See the
// head of MainWire.cpp for what is wired and how a module wires itself in.
#pragma once

// Brings the window back end up and fills every procedure table; true when a display was
// found (without one the program still runs, its windows unseen). Runs before any thread of
// the program starts.
bool MainWireInstall();
// The tables each event context keeps for itself (the game text's file fetcher), filled on the
// event thread when the context starts.
void MainWireContext();
// The graphics core's tables alone (image readers, the core's module procedures, the materials'
// texture slots, the frames' fonts), without a device back end: MainWireInstall fills them, and
// tests and benchmarks that run the core on a device of their own take the program's tables here.
void MainWireGraphicsCore();
// The interface shell's table (UiModuleProcs) alone, as MainWireInstall fills it: for tests and
// benchmarks that draw the program's own screens on a device of their own.
void MainWireInterface();
// The agent engine's map procedures alone, as MainWireInstall fills them: for tests that move
// agents on a loaded map.
void MainWireAgents();
// The character client's table (CharCliProcs) alone, as MainWireInstall fills it: for tests of
// what it asks the other modules, such as the map's rectangle and altitudes.
void MainWireCharacters();
// The agent views' table (AvModuleProcs) alone, as MainWireInstall fills it: for tests of what
// the views ask the world map.
void MainWireAgentViews();
// Takes down what MainWireInstall brought up, at the program's end.
void MainWireUninstall(bool windows);
