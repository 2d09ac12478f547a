// The completion overlay's models, packed here: one file for each model the overlay plays (the
// quest's and the notice's seals, the medals by map category, the party's seal and the mission
// flags' seal), each a disc of 60 units facing the overlay's eye with every sequence the overlay
// plays on it, two seconds each, one after another.
#pragma once

#include <map>
#include <string>

#include "Base/Rtl/Types.h"

// The length of each sequence, in seconds.
constexpr u32 CB_QUEST_MODEL_SEQUENCE_SECONDS = 2;

// Every file by its id.
std::map<u32, std::string> CbQuestCompleteModelFiles();
