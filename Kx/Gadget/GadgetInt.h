// The gadget client's internal state, shared by its context and its messages.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Base/Services/Deploy.h"
#include "Kx/Gadget/Gadget.h"

namespace GadgetClient {

struct GadgetType {
    u32 modelFileId = 0;
    u32 value = 0;
    u32 percentage = 0;
    std::u16string name;
    bool hasName = false;
    GadgetCliType entry = {};  // the public view, filled when asked
};

// One gadget agent.
struct GadgetRecord {
    u32 agent = 0;
    u32 flags = 0;  // the type's value word at the agent's creation
    u32 typeIndex = 0;
    u32 state = 0;
    std::u16string name;
    bool hasName = false;
};

struct GadgetCliContext {
    std::vector<GadgetType> types;
    std::unordered_map<u32, std::unique_ptr<GadgetRecord>> records;
    std::u16string longText;  // the parts of messages 0x10a, joined
};

GadgetCliContext* Ctx();
const GadgetCliProcs& Procs();
// Definitions 2 and 3 (at the context's creation).
void RegisterDefs();
GadgetRecord* FindRecord(u32 agent);
// The record of an agent of definition 2; null, logged for the message, for any other.
GadgetRecord* FindGadget(u32 agent, u32 msgId);
// The type table grown to cover the index; null, logged, at or past gadget.maxTypes.
GadgetType* GrowTypes(u32 index, u32 msgId);

}  // namespace GadgetClient
