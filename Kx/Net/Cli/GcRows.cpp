/*
 * Joins each family's request and reply descriptors with the handlers its module gave, and
 * registers the result on a channel. GcRowsSetHandlers only stores a pointer and a count, which
 * GcRowsRegister reads later, so handlers set after a registration wait for the next one. A family
 * without handlers gets a logging handler for each of its replies.
 */
#include "Kx/Net/Cli/GcRows.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Kx/Account/AccountMsgTables.h"
#include "Kx/Char/CharMsgTables.h"
#include "Kx/Cinematic/CineMsgTables.h"
#include "Kx/Comm/CommMsgTables.h"
#include "Kx/Gadget/GadgetMsgTables.h"
#include "Kx/Guild/GuildMsgTables.h"
#include "Kx/Trade/TradeMsgTables.h"
#include "Kx/Item/ItemMsgTables.h"
#include "Kx/Mission/MissionMsgTables.h"
#include "Kx/Party/PartyMsgTables.h"

namespace {

// Positional: the order must match GcRowFamily, because one index picks the tables here and the
// handlers in s_handlers.
const GcRowFamilyTables s_families[GC_ROW_FAMILIES] = {
    {"item", ItemMsgRequests, ItemMsgReplies},
    {"char", CharMsgRequests, CharMsgReplies},
    {"comm", CommMsgRequests, CommMsgReplies},
    {"guild", GuildMsgRequests, GuildMsgReplies},
    {"account", AccountMsgRequests, AccountMsgReplies},
    {"trade", TradeMsgRequests, TradeMsgReplies},
    {"party", PartyMsgRequests, PartyMsgReplies},
    {"mission", MissionMsgRequests, MissionMsgReplies},
    {"gadget", GadgetMsgRequests, GadgetMsgReplies},
    {"cinematic", CineMsgRequests, CineMsgReplies},
};

struct Handlers {
    const ProtoHandler* rows;
    u32 count;
};
Handlers s_handlers[GC_ROW_FAMILIES];

// The handler of a family whose module is not wired: the message is read and left.
u32 Drop(const void* msg, void*) {
    // The id is the message's first four bytes, copied out so that the buffer's alignment does not
    // matter.
    u32 id;
    memcpy(&id, msg, sizeof(id));
    LogMsg(2, "Game message %#x taken by no module", id);
    return 1;
}

}  // namespace

const GcRowFamilyTables* GcRowsList() {
    return s_families;
}

void GcRowsSetHandlers(u32 family, const ProtoHandler* handlers, u32 count) {
    ASSERT(family < GC_ROW_FAMILIES);
    s_handlers[family] = {handlers, count};
}

void GcRowsRegister(i32 key, const void* owner) {
    for (u32 f = 0; f < GC_ROW_FAMILIES; ++f) {
        const ProtoTable requests = s_families[f].requests();
        const ProtoTable replies = s_families[f].replies();
        // Sized to the reply count up front, because both branches below fill existing rows
        // instead of appending.
        std::vector<MsgRecvRow> recv(replies.count);
        if (s_handlers[f].rows) {
            ProtoRecvRows(replies, s_handlers[f].rows, s_handlers[f].count, recv.data());
        } else {
            for (u32 i = 0; i < replies.count; ++i)
                recv[i] = {replies.rows[i].desc, replies.rows[i].count, Drop};
        }
        MsgChannelRegister(key, owner, requests.rows, requests.count, recv.data(), (u32)recv.size());
    }
}
