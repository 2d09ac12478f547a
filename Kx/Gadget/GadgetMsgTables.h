// The gadget client's messages on the game channel, as descriptors only: this file calls
// nothing, so the sandbox mirrors the family without taking the gadget client along.
#pragma once

#include "Net/Proto/Proto.h"

// No requests; server messages 0x106..0x114.
ProtoTable GadgetMsgRequests();
ProtoTable GadgetMsgReplies();
