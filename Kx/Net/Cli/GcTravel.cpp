// Travel requests, district counts and the game-server connect (the travel group).
#include <cstring>

#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Kx/Net/Cli/GcAuthTables.h"

namespace {

// Runs travel, district-count and game-connect requests as transactions. A request function fills
// a new transaction's record and calls GcRunTransactions; the transaction then sends its message
// from SendRequest, or in the game-server case from Connect. The receive functions find the
// transaction by the id at the front of the reply, copy the reply into its record and mark it
// done. Complete posts the record, with the error code as its result. Travel and game-connect
// requests first cancel earlier travel transactions, while district requests leave them running.
constexpr u32 TERRITORY_CURRENT = (u32)-3;
constexpr u32 KEYED_GAME_TYPE = 2;
constexpr u32 DEFAULT_GAME_TYPE = 11;
constexpr u32 DISTRICT_ITEMS = 11;

class CTravelTrans : public CGcTransaction {
public:
    CTravelTrans() : CGcTransaction(GC_TYPE_ACCOUNT | GC_TYPE_TRAVEL | GC_KIND_TRAVEL, GC_PROTOCOL_AUTH) {}
    void SendRequest() override {
        const i32 gameType = (i32)m_rec.r1;
        // The low five bits select the keyed form, but only for a non-negative type: 2 and 34
        // (0x22) send request 37 with the key, while -30 also has low bits 2 and still sends
        // request 41 with p5.
        if (gameType >= 0 && (gameType & 0x1F) == KEYED_GAME_TYPE)
            CGcSlots(37).Add(m_transId).Add(m_rec.r1).Add(m_rec.r2).Add(m_rec.p3).Add(m_rec.territory).Ptr(m_rec.key).SendAuth();
        else
            CGcSlots(41).Add(m_transId).Add(m_rec.r1).Add(m_rec.r2).Add(m_rec.p3).Add(m_rec.territory).Add(m_rec.p5).SendAuth();
    }
    // The value received here replaces the requested territory, so Complete passes this one to
    // GcSetTerritory.
    void OnAddress(const NetAddress& address, u32 value) override {
        m_rec.address = address;
        m_rec.territory = value;
    }
    void Complete() override {
        m_rec.result = m_error;
        // A failed travel leaves the current territory as it was.
        if (!m_error)
            GcSetTerritory(m_rec.territory);
        GcPostRecord(GC_APP_TRAVEL, m_rec);
        m_type |= GC_TYPE_SESSION_STATE;
    }
    GcTravelRecord m_rec{};
};

class CDistrictTrans : public CGcTransaction {
public:
    CDistrictTrans() : CGcTransaction(GC_TYPE_ACCOUNT | GC_TYPE_TRAVEL | GC_KIND_DISTRICT_COUNTS, GC_PROTOCOL_AUTH) {}
    void SendRequest() override { CGcSlots(11).Add(m_transId).Add(m_rec.p1).Add(m_rec.p2).Add(m_rec.p3).SendAuth(); }
    void Complete() override {
        m_rec.result = m_error;
        GcPostRecord(GC_APP_DISTRICT_COUNTS, m_rec);
    }
    GcDistrictRecord m_rec{};
};

bool IsGameAddress(const NetAddress& a) {
    return a.family == NET_ADDRESS_FAMILY_IPV4 && a.addr != 0;
}

class CGameConnectTrans : public CGcTransaction {
public:
    CGameConnectTrans() : CGcTransaction(GC_TYPE_ACCOUNT | GC_TYPE_TRAVEL | GC_KIND_GAME_CONNECT, GC_PROTOCOL_GAME) {}
    bool Connect() override {
        // Checked before the pending test, so an unusable address fails at once instead of waiting
        // behind another connect.
        if (!IsGameAddress(m_rec.address)) {
            LogMsg(1, "Game server address of family %u refused", m_rec.address.family);
            m_error = GC_RESULT_GAME_CONNECT_FAILED;
            return true;
        }
        // Returning false here leaves the record, the latency and the connection untouched, so
        // Connect can be called again later.
        if (GcIsGameConnectPending())
            return false;
        GcClearLatency();
        // Six words fill bytes 0 to 23, the two ids start at 24 and 40 with 16 bytes each, and two
        // words at 56 and 60 end the block at 64. The words are little-endian on any host.
        u8 preamble[GC_GAME_PREAMBLE_BYTES];
        StoreLe32(preamble, GC_BUILD_GAME_PREAMBLE);
        StoreLe32(preamble + 4, ProgramGetBuild());
        StoreLe32(preamble + 8, 1);
        StoreLe32(preamble + 12, m_rec.q1);
        StoreLe32(preamble + 16, m_rec.q2);
        StoreLe32(preamble + 20, m_rec.q3);
        GcGetAccountId(preamble + 24);
        GcGetCharacterId(preamble + 40);
        StoreLe32(preamble + 56, m_rec.q4);
        StoreLe32(preamble + 60, m_rec.q5);
        GcGameConnect(m_transId, &m_rec.address, sizeof(preamble), preamble);
        return true;
    }
    // Empty because the preamble handed to GcGameConnect already carries the record's fields.
    void SendRequest() override {}
    void Complete() override {
        m_rec.result = m_error;
        GcPostRecord(GC_APP_GAME_CONNECT, m_rec);
    }
    GcGameConnectRecord m_rec{};
};

}  // namespace

void GcRequestTravel(i32 gameType, u32 p2, u32 p3, u32 territory, const char16_t* characterName,
                     const u8 characterId[GC_ID_BYTES], const u8 key[GC_ID_BYTES], u32 p5) {
    if (territory == TERRITORY_CURRENT)
        territory = GcGetTerritory();
    // Must come before the new transaction is made, since that one carries GC_TYPE_TRAVEL too.
    GcCancelMatching(GC_TYPE_TRAVEL);
    GcSetCurrentCharacter(characterName, characterId);
    auto* t = new CTravelTrans;
    t->m_rec.r1 = (u32)gameType;
    t->m_rec.r2 = p2;
    t->m_rec.p3 = p3;
    t->m_rec.territory = territory;
    t->m_rec.p5 = p5;
    // The id and the key are optional; without them the record keeps the zeros it was initialised
    // with.
    if (characterId)
        memcpy(t->m_rec.characterId, characterId, GC_ID_BYTES);
    if (key)
        memcpy(t->m_rec.key, key, GC_ID_BYTES);
    GcRunTransactions();
}

void GcRequestTravelDefault() {
    GcCancelMatching(GC_TYPE_TRAVEL);
    auto* t = new CTravelTrans;
    // Type 11 is not the keyed type, so this goes out as request 41, with the unset fields zero.
    t->m_rec.r1 = DEFAULT_GAME_TYPE;
    t->m_rec.territory = GcGetTerritory();
    GcRunTransactions();
}

void GcConnectGameServer(u32 q1, u32 q2, const NetAddress* address, u32 q3, u32 q4, u32 q5) {
    GcCancelMatching(GC_TYPE_TRAVEL | GC_TYPE_LEAVE_GAME);
    auto* t = new CGameConnectTrans;
    t->m_rec.q1 = q1;
    t->m_rec.q2 = q2;
    t->m_rec.address = *address;
    t->m_rec.q3 = q3;
    t->m_rec.q4 = q4;
    t->m_rec.q5 = q5;
    GcRunTransactions();
}

void GcRequestDistrictCounts(u32 p1, u32 p2, u32 p3) {
    auto* t = new CDistrictTrans;
    t->m_rec.p1 = p1;
    t->m_rec.p2 = p2;
    t->m_rec.p3 = p3;
    GcRunTransactions();
}

u32 GcRecvTravel(const void* msg, void*) {
    CMsgReader r(msg);
    const u32 transId = r.U32();
    CGcTransaction* t = GcTransFind(transId);
    // The lookup goes by id alone, so the kind must be checked before the cast to CTravelTrans.
    if (!t || t->Kind() != GC_KIND_TRAVEL) {
        LogMsg(2, "Travel reply for transaction %u has no travel request", transId);
        return 1;
    }
    GcTravelRecord& rec = static_cast<CTravelTrans*>(t)->m_rec;
    rec.r1 = r.U32();
    rec.r2 = r.U32();
    memcpy(&rec.address, r.Block(sizeof(NetAddress)), sizeof(NetAddress));
    rec.r3 = r.U32();
    t->m_state = GC_STATE_DONE;
    return 1;
}

u32 GcRecvDistrictCounts(const void* msg, void*) {
    CMsgReader r(msg);
    CGcTransaction* t = GcTransFindWaiting(r.U32(), GC_KIND_DISTRICT_COUNTS);
    if (!t)
        return 1;
    GcDistrictRecord& rec = static_cast<CDistrictTrans*>(t)->m_rec;
    const u32 items = r.U32();
    // At most 11 items are read, whatever count the message gives. The total takes in every item
    // read, even one whose kind has no slot: 5 of kind 0 and 3 of a kind past the table give a
    // total of 8 and counts[0] of 5.
    for (u32 i = 0; i < items && i < DISTRICT_ITEMS; ++i) {
        const u32 kind = r.U32();
        const u32 count = r.U32();
        rec.total += count;
        if (kind < GC_DISTRICT_KINDS)
            rec.counts[kind] = count;
    }
    t->m_state = GC_STATE_DONE;
    return 1;
}
