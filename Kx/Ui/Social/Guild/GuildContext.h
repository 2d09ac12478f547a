// What the guild window remembers between its openings, for the life of the game UI: the tab
// last chosen and the collapsed categories of the roster and the alliance. The context also
// holds the guild transaction manager, so that answers outlive the window.
#pragma once

#include "Base/Rtl/Types.h"

struct GuildContext {
    u32 m_page;                // the navigation page's last tab (0..3)
    u32 m_allianceCollapsed;   // bit n: alliance category of relation n closed
    u32 m_memberCollapsed;     // bit n: roster category of rank n closed
};

// Created, reset and destroyed with the game UI's context.
void GuildContextCreate();
void GuildContextReset();
void GuildContextDestroy();
GuildContext* GuildContextGet();
