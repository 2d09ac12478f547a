// The mission client's server messages for tests of the windows that read its state: a message
// built from its fields as the transport decodes it and given to the client's own handler, so a
// window sees the player's flags or instance the way the game server sets them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Kx/Mission/Mission.h"
#include "Kx/Mission/MissionMsgTables.h"
#include "Tests/Support/MsgRecord.h"

namespace TestSupport {

inline void MissionServerSays(u32 id, const std::vector<MsgArg>& args) {
    const std::vector<u8> record = MsgRecord(MissionMsgReplies(), id, args);
    u32 count = 0;
    const ProtoHandler* handlers = MissionCliGetHandlers(&count);
    for (u32 i = 0; i < count; ++i) {
        if (handlers[i].id == id) {
            EXPECT_EQ(handlers[i].handler(record.data(), nullptr), 1u) << std::hex << id;
            return;
        }
    }
    ADD_FAILURE() << "the mission client has no handler for message " << std::hex << id;
}

// The player's flags (message 0x16d, one byte): 4 makes the player a game master.
inline void MissionPlayerFlags(u32 flags) {
    MissionServerSays(0x16d, {flags});
}

// The instance (message 0x198): player 5 on the map of the kind (0 an outpost, 1 a game), in
// district 2 with language 3, watching it as an observer or playing.
inline void MissionInstance(u32 mapId, u32 kind, bool observer) {
    MissionServerSays(0x198, {5u, mapId, kind, 2u, 3u, observer ? 1u : 0u});
}

}  // namespace TestSupport
