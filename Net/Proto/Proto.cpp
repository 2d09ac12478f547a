/*
 * Finds message descriptors by the id in desc[0] and joins a table's descriptors with their
 * handlers into receive rows, which come out in the order of the handlers, not of the table.
 */
#include "Net/Proto/Proto.h"

#include "Base/Rtl/Assert.h"

const MsgSendRow* ProtoFind(const ProtoTable& table, u32 id) {
    for (u32 i = 0; i < table.count; ++i) {
        if (table.rows[i].desc[0] == id)
            return &table.rows[i];
    }
    return nullptr;
}

void ProtoRecvRows(const ProtoTable& table, const ProtoHandler* handlers, u32 handlerCount, MsgRecvRow* out) {
    ASSERTMSG(handlerCount == table.count, "every message has one handler");
    for (u32 i = 0; i < handlerCount; ++i) {
        const MsgSendRow* row = ProtoFind(table, handlers[i].id);
        ASSERTMSG(row, "a handler names a message of the table");
        out[i] = {row->desc, row->count, handlers[i].handler};
    }
}
