// The world map of the instance the player enters: built when the mission client broadcasts the
// map load, released when the game is left. The interface shell's UiGame frame runs both through
// its module procedures (UiModuleProcs mapBuild, mapRelease).
#pragma once

struct UiMapLoadMsg;

// Makes the message's map file the current map under its id, hands its rectangle to the agents
// and its kind and record to the agent views, and points the model view from the start point
// along the facing. False (nothing kept) when the agents refuse the map's rectangle.
bool MainMapBuild(const UiMapLoadMsg* msg);
// The agent views' map data and the map go; without a map nothing happens.
void MainMapRelease();
