// The character family's handler table: every server message of the family gets its handler.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Kx/Char/CharMsgTables.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Char/Cli/ChCliMsg.h"
#include "Net/Msg/MsgReader.h"

namespace CharClient {

// Reads location fields and builds the family's handler table. CharCliGetHandlers lets each
// feature add its handlers to one list, then takes a row for each message that CharMsgReplies
// describes, so the table follows the order of the descriptions and not that of the Add calls.
CharCliLocation ReadLocation(CMsgReader& r) {
    CharCliLocation l{};
    const u32 x = r.U32();
    const u32 y = r.U32();
    memcpy(&l.x, &x, 4);
    memcpy(&l.y, &y, 4);
    l.plane = r.U32();
    return l;
}

}  // namespace CharClient

using namespace CharClient;

const ProtoHandler* CharCliGetHandlers(u32* count) {
    // Built once, on the first call, and never changed, so the returned pointer stays valid.
    static const std::vector<ProtoHandler> s_rows = [] {
        HandlerList list;
        AddQuestHandlers(&list);
        AddAccumHandlers(&list);
        AddStatHandlers(&list);
        AddPlayerHandlers(&list);
        AddSkillHandlers(&list);
        AddBuffHandlers(&list);
        AddAttribHandlers(&list);
        AddCharHandlers(&list);
        AddServerHandlers(&list);
        AddHeroHandlers(&list);
        AddScoreHandlers(&list);
        AddObserverHandlers(&list);
        AddInteractHandlers(&list);
        AddValueHandlers(&list);
        AddChatHandlers(&list);
        AddViewHandlers(&list);
        AddPrefHandlers(&list);
        const ProtoTable replies = CharMsgReplies();
        std::vector<ProtoHandler> rows;
        for (u32 i = 0; i < replies.count; ++i) {
            const u32 id = replies.rows[i].desc[0];
            // The first handler added for an id wins. A handler whose id has no description is
            // left out of the table without notice.
            auto it = std::find_if(list.rows.begin(), list.rows.end(), [id](const ProtoHandler& h) { return h.id == id; });
            ASSERTMSG(it != list.rows.end(), "every server message of the family has its handler");
            rows.push_back({id, it->handler});
        }
        return rows;
    }();
    *count = (u32)s_rows.size();
    return s_rows.data();
}
