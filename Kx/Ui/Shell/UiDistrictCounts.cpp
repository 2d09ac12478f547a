/*
 * Keeps the district counts that were asked for, one record per map and key. A query adds the
 * record and sends a request unless one is pending or the last answer is still fresh. The answer
 * arrives as an application message, fills the record with its map and key and is announced by a
 * broadcast. Readers get the last counts even when they are stale. Without a context, queries do
 * nothing and reads find no record.
 */
#include "Kx/Ui/Shell/UiDistrictCounts.h"

#include <cstring>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Event/Evt.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Shell/UiModules.h"

namespace {

constexpr u32 NO_TIME = 0xFFFFFFFFu;

struct QueryRecord {
    u32 mapId;
    u32 key;
    u32 counts[UI_DISTRICT_LANGUAGES];
    u32 hasResult;
    u32 pending;
    u32 answerMs;  // NO_TIME before an answer
};

struct DistrictCounts {
    std::vector<QueryRecord> records;
};
DistrictCounts* s_context = nullptr;

// The pointer goes into the vector, so it is valid only until a record is added or erased.
QueryRecord* Find(u32 mapId, u32 key) {
    if (!s_context)
        return nullptr;
    for (QueryRecord& r : s_context->records)
        if (r.mapId == mapId && r.key == key)
            return &r;
    return nullptr;
}

// The unsigned difference stays right when the clock wraps: answered at 0xFFFFF000 and read at
// 0x1000 gives 8192 ms, still fresh. The result flag is tested first because NO_TIME would count
// as a time just before 0.
bool Fresh(const QueryRecord& r, u32 now) {
    return r.hasResult && now - r.answerMs < UI_DISTRICT_FRESH_MS;
}

void OnAppMessage(const EvtHeader*, const void* payload) {
    const auto* head = static_cast<const EvtAppMessage*>(payload);
    if (head->kind == GC_APP_DISTRICT_COUNTS)
        UiDistrictCountsOnAnswer(head + 1, head->bytes);
}

}  // namespace

void UiDistrictCountsCreate() {
    ASSERTMSG(!s_context, "!DistrictCounts::s_context");
    s_context = new DistrictCounts;
    if (EvtContextGet())
        EvtRegisterHandler(EVENT_APP_MESSAGE, OnAppMessage, 0);
}

void UiDistrictCountsDestroy() {
    if (!s_context)
        return;
    if (EvtContextGet())
        EvtUnregisterHandler(EVENT_APP_MESSAGE, OnAppMessage);
    delete s_context;
    s_context = nullptr;
}

void UiDistrictCountsQuery(u32 mapId, u32 key) {
    if (!s_context)
        return;
    QueryRecord* r = Find(mapId, key);
    if (!r) {
        s_context->records.push_back(QueryRecord{mapId, key, {}, 0, 0, NO_TIME});
        r = &s_context->records.back();
    }
    if (r->pending || Fresh(*r, TimeGetMs()))
        return;
    UiModules().authEnsureLogin();
    UiModules().requestDistrictCounts(UiModules().mapGetRegionValue(mapId), mapId, key);
    r->pending = 1;
}

u32 UiDistrictCountsGetState(u32 mapId, u32 key) {
    const QueryRecord* r = Find(mapId, key);
    if (!r)
        return UI_DISTRICT_NONE;
    // A record still waiting for its first answer also reports fresh.
    if (!r->hasResult || Fresh(*r, TimeGetMs()))
        return UI_DISTRICT_FRESH;
    return UI_DISTRICT_STALE;
}

u32 UiDistrictCountsGet(u32 mapId, u32 key, u32 language) {
    const QueryRecord* r = Find(mapId, key);
    if (!r || language >= UI_DISTRICT_LANGUAGES)
        return 0;
    return r->counts[language];
}

void UiDistrictCountsReset() {
    if (s_context)
        s_context->records.clear();
}

// Also drops records that were never answered; an answer that comes for one later finds no record
// and is ignored. With the limit of 300999 ms, an answered record goes from 301000 ms on.
void UiDistrictCountsExpire() {
    if (!s_context)
        return;
    const u32 now = TimeGetMs();
    std::erase_if(s_context->records, [now](const QueryRecord& r) {
        return !r.hasResult || now - r.answerMs > UI_DISTRICT_EXPIRE_MS;
    });
}

void UiDistrictCountsOnAnswer(const void* data, u32 bytes) {
    GcDistrictRecord answer;
    if (bytes < sizeof answer) {
        LogMsg(2, "District counts: an answer of %u bytes is shorter than its record; ignored", bytes);
        return;
    }
    // Copied out because the bytes after the message head need not be aligned for the record.
    std::memcpy(&answer, data, sizeof answer);
    if (answer.result)
        return;
    QueryRecord* r = Find(answer.p2, answer.p3);
    if (!r)
        return;
    static_assert(sizeof r->counts == sizeof answer.counts);
    std::memcpy(r->counts, answer.counts, sizeof r->counts);
    r->hasResult = 1;
    r->pending = 0;
    r->answerMs = TimeGetMs();
    // The pair lives on the stack, so receivers must read it during the broadcast. The record
    // pointer is not used afterwards, since a receiver may query and make the vector grow.
    const u32 message[2] = {answer.p2, answer.p3};
    FrameBroadcast(UI_MSG_DISTRICT_COUNTS, (uintptr_t)message, 0);
}
