// The skill fuzzers' skill ids: mostly ids of the table, sometimes any (past it, near the top
// of the id space), as skill bars, offers and records from servers can hold them.
#pragma once

#include "Fuzz/FuzzReader.h"
#include "Kx/Const/ConstSkill.h"

inline u32 FuzzSkillId(FuzzReader& r) {
    switch (r.Get<uint8_t>() % 4) {
        case 0: return r.Get<uint32_t>();
        case 1: return SKILLS - 2 + r.Get<uint8_t>() % 4;
        default: return r.Get<uint16_t>() % SKILLS;
    }
}
