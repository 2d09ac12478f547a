// The messages of the two servers the client speaks to: the authentication channel and the
// game channel. The client registers these descriptors with its handlers; the sandbox serves
// their mirror (what the client sends it takes, what the client takes it sends).
#pragma once

#include "Net/Msg/MsgChannel.h"

constexpr i32 PROTO_AUTH_CHANNEL = 3;
constexpr i32 PROTO_GAME_CHANNEL = 0;

// The descriptors of one direction of one family of messages, in ascending ids.
struct ProtoTable {
    const MsgSendRow* rows;
    u32 count;
};

// Authentication channel: client to server, server to client.
ProtoTable ProtoAuthRequests();
ProtoTable ProtoAuthReplies();
// Game channel, the connection's own commands (the game modules add their families).
ProtoTable ProtoGameRequests();
ProtoTable ProtoGameReplies();

// The descriptor of an id in a table, or null.
const MsgSendRow* ProtoFind(const ProtoTable& table, u32 id);

// The receive rows of a table with one handler per id; every id of the table must have one
// (fatal otherwise). Fills `out` (room for table.count rows).
struct ProtoHandler {
    u32 id;
    MsgHandler handler;
};
void ProtoRecvRows(const ProtoTable& table, const ProtoHandler* handlers, u32 handlerCount, MsgRecvRow* out);
