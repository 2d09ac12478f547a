// The combat music controller and the music cues. Everything runs on the event thread; the
// sound system's global values carry the state to the music scripts.
#include "Kx/AgentView/AvMusic.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <vector>

#include "Base/Rtl/Array.h"
#include "Engine/Sound/SndMain.h"
#include "Kx/Const/ConstMusic.h"
#include "Kx/AgentView/AvApi.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvManager.h"
#include "Kx/AgentView/AvMap.h"

namespace {

using IAgentView::CCharView;

constexpr u32 QUERY_ALLIES = 0x1F981;
constexpr u32 QUERY_ENEMIES = 0x1F808;
constexpr f32 ENEMY_REACH = 2400.0f;
constexpr f32 ENEMY_NEAR = 1200.0f;
constexpr f32 CUE_REACH = 1800.0f;
constexpr f32 CUE_SECONDS = 12.0f;
// Also the timer's first value, so no combat can begin after AvMusicInit until AvMusicCombatEvent
// sets the timer to 0.
constexpr f32 COMBAT_TIMER_START = 30.0f;
constexpr u32 VALUE_BOSS = 0xCCBDD8BD, VALUE_DANGER_HIGH = 0x44F40CE5, VALUE_IN_COMBAT = 0x8F249BB0;
constexpr u32 KEY_PROC = 1327900708;  // 0x4F262824

struct Cue {
    u32 key;
    u32 category;
    f32 expiry;
};

// A cue in use has its pool index in one category list and in byKey; an unused one has it in free.
// FreeCue and AvMusicOnSequence must change these together.
struct Music {
    f32 combatTimer = COMBAT_TIMER_START;
    f32 accumulator = 0;
    f32 danger = 0;
    bool inCombat = false;
    TArray<u32> ids;
    std::vector<Cue> pool;                          // AV_MUSIC_CUES records
    std::vector<u32> free;                          // pool indexes
    std::deque<u32> categories[AV_MUSIC_CATEGORIES];  // pool indexes, oldest first
    std::unordered_map<u32, u32> byKey;             // key -> pool index
    f32 cueClock = 0;
};

Music& M() {
    static Music s_music;
    return s_music;
}

// Two sequences share category 2; -1 marks a sequence that starts no cue.
i32 CategoryOf(u32 sequenceId) {
    switch (sequenceId) {
        case 0x363540B9: return 0;
        case 0x303BDCAA: return 1;
        case 0x31939CBB:
        case 0x43394F1D: return 2;
        case 0x36B83630: return 3;
        case 0x31D95054: return 4;
        case 0xBD7C136B: return 5;
        case 0x9D210D0E: return 6;
        default: return -1;
    }
}

// The index must be in use: erasing the end iterator of a failed find would be undefined. The list
// is changed here, so loops that call this read front() afresh each time.
void FreeCue(u32 index) {
    Music& m = M();
    const Cue& cue = m.pool[index];
    std::deque<u32>& list = m.categories[cue.category];
    list.erase(std::find(list.begin(), list.end(), index));
    m.byKey.erase(cue.key);
    m.free.push_back(index);
}

void FreeAllCues() {
    for (std::deque<u32>& list : M().categories)
        while (!list.empty())
            FreeCue(list.front());
}

CCharView* CharOf(u32 agent) {
    return IAgentView::CharViewFind(agent);
}

// Danger and boss, once a second on a map.
void Evaluate(f32* danger, bool* boss) {
    Music& m = M();
    m.ids.Truncate(0);
    AvManagerQueryAgents(QUERY_ALLIES, &m.ids);
    u32 allies = 0;
    for (u32 id : m.ids)
        if (CCharView* view = CharOf(id))
            if (view->m_viewFlags & CCharView::VIEW_ALLY)
                allies += AvCharGetLevel(id);
    // Keeps the divisor at 1 or more when no ally is found or their levels sum to 0.
    if (!m.ids.Count() || allies < 2)
        allies = 1;
    m.ids.Truncate(0);
    AvManagerQueryAgents(QUERY_ENEMIES, &m.ids);
    u32 sum = 0;
    for (u32 id : m.ids) {
        CCharView* view = CharOf(id);
        if (!view)
            continue;
        // Written as a negated less-than so that a distance that is not a number is skipped too.
        const f32 distance = AvCameraDistance(view->m_position);
        if (!(distance < ENEMY_REACH))
            continue;
        const bool glowing = view->m_viewFlags & CCharView::VIEW_GLOW;
        // With allies of levels 20 and 20, a plain level 20 enemy nearby and a glowing one at
        // 1,500 units give 20 + 26 = 46, a danger of 46 / 40 = 1.15.
        sum += AvMusicEnemyWeight(AvCharGetLevel(id), glowing, distance);
        *boss = *boss || glowing;
    }
    *danger = (f32)sum / (f32)allies;
}

// The sound side ends the combat music when little danger is left.
void OnKeyProc(u32) {
    Music& m = M();
    if (m.inCombat && SndGetMusicSetting() == 2 && m.danger <= 0.2f) {
        m.inCombat = false;
        SndSetMusicParams(0, 0);
    }
}

}  // namespace

void AvMusicInit() {
    Music& m = M();
    m = Music{};
    m.pool.assign(AV_MUSIC_CUES, Cue{});
    // Pushed from the highest down, so that the first cue taken from the back is index 0.
    for (u32 i = AV_MUSIC_CUES; i-- > 0;)
        m.free.push_back(i);
    m.ids.Reserve(64);
    SndRegisterKeyProc(OnKeyProc, KEY_PROC, 0);
}

void AvMusicShutdown() {
    SndUnregisterKeyProc(KEY_PROC);
    M() = Music{};
}

// The multiplication comes before the division: level 20, glowing, at 1,500 units is 80 / 3 = 26.
u32 AvMusicEnemyWeight(u32 level, bool glowing, f32 distance) {
    u32 weight = glowing ? level * 4 : level;
    if (distance > ENEMY_NEAR)
        weight /= 3;
    return weight;
}

// The thresholds differ so that the state does not flicker: a danger of 0.3 starts no combat but
// keeps a running one. With an alert holder and a danger above 0.1, combat goes on however old the
// last event is.
bool AvMusicNextInCombat(bool inCombat, bool alert, f32 timer, f32 danger) {
    if (inCombat)
        return !((!alert && timer >= COMBAT_TIMER_START) || (danger <= 0.1f && timer >= 5.0f));
    return alert && timer < COMBAT_TIMER_START && danger >= 0.5f;
}

void AvMusicUpdate(f32 elapsed) {
    Music& m = M();
    m.accumulator += elapsed;
    bool boss = false;
    // The accumulator also grows in an outpost, so after a second or more there the first frame on
    // a game map evaluates at once.
    if (AvMapGetKind() == 0) {
        m.danger = 0;
    } else if (m.accumulator >= 1.0f) {
        // Set to 0 rather than lowered by 1, so a long frame causes one evaluation and not a run
        // of them.
        m.accumulator = 0;
        Evaluate(&m.danger, &boss);
    }
    m.combatTimer += elapsed;
    // Comes after the danger and the timer are brought up to date, so the decision uses this
    // frame's values.
    m.inCombat = AvMusicNextInCombat(m.inCombat, AvManagerIsAlert(), m.combatTimer, m.danger);
    const i32 setting = SndGetMusicSetting();
    if (m.inCombat) {
        if (setting == 0) {
            SndSetValue(VALUE_BOSS, 0);
            SndSetValue(VALUE_DANGER_HIGH, 0);
            SndSetMusicParams(2, 0);
        }
    } else if (setting == 2) {
        SndSetValue(VALUE_BOSS, boss);
        SndSetValue(VALUE_DANGER_HIGH, m.danger >= 1.5f);
        SndSetMusicParams(0, 0);
    }
    SndSetValue(VALUE_IN_COMBAT, m.inCombat);
    if (setting == 1 || setting == 3) {
        // The clock stands still under the other settings, where the cues are dropped anyway.
        // Every cue lives equally long, so the oldest at the front expires first and the loop can
        // stop at the first live one.
        m.cueClock += elapsed;
        for (std::deque<u32>& list : m.categories)
            while (!list.empty() && !(m.pool[list.front()].expiry > m.cueClock))
                FreeCue(list.front());
    } else {
        FreeAllCues();
    }
}

void AvMusicCombatEvent() {
    M().combatTimer = 0;
}

void AvMusicOnSequence(u32 key, u32 sequenceId, const f32 position[3]) {
    Music& m = M();
    const i32 setting = SndGetMusicSetting();
    // The pool is empty before AvMusicInit and after AvMusicShutdown, which makes the call
    // harmless then.
    if (m.pool.empty() || (setting != 1 && setting != 3))
        return;
    const i32 category = CategoryOf(sequenceId);
    if (category < 0 || AvCameraDistance(position) > CUE_REACH)
        return;
    std::deque<u32>& list = m.categories[category];
    if (list.size() >= AV_MUSIC_CUES_A_CATEGORY)
        FreeCue(list.front());
    // A key holds one cue across all categories; without this, byKey would lose track of the older
    // one.
    AvMusicDropCue(key);
    if (m.free.empty())
        return;
    const u32 index = m.free.back();
    m.free.pop_back();
    // At a clock of 40 s the cue expires at 52 s.
    m.pool[index] = {key, (u32)category, m.cueClock + CUE_SECONDS};
    list.push_back(index);
    m.byKey[key] = index;
}

void AvMusicDropCue(u32 key) {
    auto it = M().byKey.find(key);
    if (it != M().byKey.end())
        FreeCue(it->second);
}

void AvMusicCue(u32 cue) {
    if (cue >= MUSIC_CUES)
        return;
    const ConstMusicCue* row = ConstMusicGet(cue);
    SndSetMusicParams(row->state, row->theme);
}

bool AvMusicInCombat() {
    return M().inCombat;
}

f32 AvMusicDanger() {
    return M().danger;
}

// The caller's array needs room for four keys; the cap in AvMusicOnSequence keeps the count within
// that.
u32 AvMusicCueKeys(u32 category, u32 keys[AV_MUSIC_CUES_A_CATEGORY]) {
    if (category >= AV_MUSIC_CATEGORIES)
        return 0;
    u32 n = 0;
    for (u32 index : M().categories[category])
        keys[n++] = M().pool[index].key;
    return n;
}
