// The character family's handler table: every server message of the family gets its handler,
// or the pending one.
#include <algorithm>

#include "Kx/Char/CharMsgTables.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Char/Cli/ChCliMsg.h"

using namespace CharClient;

const ProtoHandler* CharCliGetHandlers(u32* count) {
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
        const ProtoTable replies = CharMsgReplies();
        std::vector<ProtoHandler> rows;
        for (u32 i = 0; i < replies.count; ++i) {
            const u32 id = replies.rows[i].desc[0];
            auto it = std::find_if(list.rows.begin(), list.rows.end(), [id](const ProtoHandler& h) { return h.id == id; });
            rows.push_back({id, it != list.rows.end() ? it->handler : PendingHandler()});
        }
        return rows;
    }();
    *count = (u32)s_rows.size();
    return s_rows.data();
}
