// The combat music: once a second the danger of the characters near the camera (the enemies'
// weights over the allies' levels) decides, with the alert holders and the time since the last
// combat event, whether the music plays its combat setting; and the short-lived music cues that
// players' emote sequences start, seven categories of at most four cues each.
#pragma once

#include "Base/Rtl/Types.h"

constexpr u32 AV_MUSIC_CUES = 28;
constexpr u32 AV_MUSIC_CATEGORIES = 7;
constexpr u32 AV_MUSIC_CUES_A_CATEGORY = 4;

void AvMusicInit();
void AvMusicShutdown();
// The frame's step (the views' frame update calls it).
void AvMusicUpdate(f32 elapsed);
// A combat event of the local player: the combat timer starts again.
void AvMusicCombatEvent();
// A player's sequence started at the position: its category's cue, keyed by the player.
void AvMusicOnSequence(u32 key, u32 sequenceId, const f32 position[3]);
void AvMusicDropCue(u32 key);
// A music cue of the music table: its row becomes the music parameters; cues past the table
// are ignored.
void AvMusicCue(u32 cue);

// ---- Queries (the frame's rules and tests) ----
// An enemy's weight: its level, four times that when it glows, a third of it (integer
// division) beyond 1,200 units of the camera.
u32 AvMusicEnemyWeight(u32 level, bool glowing, f32 distance);
// Whether the music is in combat after a frame: combat ends without alert holders 30 s after the
// last combat event, or at a danger of 0.1 or less 5 s after it; it starts with an alert holder
// within 30 s of a combat event at a danger of 0.5 or more.
bool AvMusicNextInCombat(bool inCombat, bool alert, f32 timer, f32 danger);
bool AvMusicInCombat();
f32 AvMusicDanger();
// The keys of a category's cues, oldest first (at most AV_MUSIC_CUES_A_CATEGORY).
u32 AvMusicCueKeys(u32 category, u32 keys[AV_MUSIC_CUES_A_CATEGORY]);
