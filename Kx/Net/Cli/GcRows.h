// The game channel's message families of the client modules. Each module keeps its descriptors
// in a table file of its own that calls nothing, so that the sandbox can mirror a family without
// linking the module; this list names those tables. GcGameRegister enters every family beside
// the connection's own messages, each time the channel is registered, with the handlers the
// module gave at start-up (Kx/Main/MainWireClients.cpp). A family given no handlers still takes its
// messages: each is logged and dropped, and the connection stays.
#pragma once

#include "Net/Proto/Proto.h"

enum GcRowFamily : u32 {
    GC_ROWS_ITEM = 0,
    GC_ROWS_CHAR = 1,
    GC_ROWS_COMM = 2,
    GC_ROWS_GUILD = 3,
    GC_ROWS_ACCOUNT = 4,
    GC_ROWS_TRADE = 5,
    GC_ROWS_PARTY = 6,
    GC_ROWS_MISSION = 7,
    GC_ROWS_GADGET = 8,
    GC_ROWS_CINEMATIC = 9,
    GC_ROW_FAMILIES,
};

struct GcRowFamilyTables {
    const char* name;
    ProtoTable (*requests)();  // what the client sends
    ProtoTable (*replies)();   // what the client takes
};

// The families, indexed by GcRowFamily.
const GcRowFamilyTables* GcRowsList();

// The handlers of a family: one per message of its replies (fatal otherwise, as ProtoRecvRows
// says); null (count 0) drops them. Taken at the next GcGameRegister; the array must live on.
void GcRowsSetHandlers(u32 family, const ProtoHandler* handlers, u32 count);

// Enters every family on the game channel, the client's way round (GcGameRegister's call).
void GcRowsRegister(i32 key, const void* owner);
