// The party fuzzers' server messages: one party server message from the input, laid out as the
// transport decodes it, given to the party client's handler of its id.
#pragma once

#include <vector>

#include "Fuzz/FuzzMsgRecord.h"
#include "Fuzz/FuzzReader.h"
#include "Kx/Party/Party.h"
#include "Kx/Party/PartyMsgTables.h"

inline void FuzzPartyServerMessage(FuzzReader& r, const ProtoHandler* handlers, u32 count) {
    const ProtoTable replies = PartyMsgReplies();
    FuzzMsgInput in;
    in.p = r.data + (r.pos < r.size ? r.pos : r.size);
    in.end = r.data + r.size;
    const uint8_t* start = in.p;
    const MsgSendRow& row = replies.rows[in.Byte() % replies.count];
    const std::vector<u8> record = FuzzMsgRecord(row, &in);
    r.pos += (size_t)(in.p - start);
    for (u32 i = 0; i < count; ++i) {
        if (handlers[i].id == row.desc[0])
            handlers[i].handler(record.data(), nullptr);
    }
}
