#include "Tools/Sandbox/SbCreate.h"

#include <cstring>
#include <string>

#include "Base/Rtl/ByteOrder.h"
#include "Tools/Sandbox/SbGc.h"
#include "Tools/Sandbox/SbLogin.h"

namespace {

constexpr u32 REQUEST_PROFESSION = 0x5f, REQUEST_CREATE = 0x8a;
constexpr u32 REPLY_PROFESSIONS = 0xb6, REPLY_CREATED = 0x187, REPLY_REFUSED = 0x18a;
constexpr u32 LAST_PROFESSION = 10;
constexpr size_t NAME_AT = 4, NAME_UNITS = 20;
constexpr size_t ACCOUNT_ID_AT = 24, ID_BYTES = 16;
constexpr u32 SUMMARY_BYTES = 37, SUMMARY_APPEARANCE_AT = 8;
// Version 6: map 0 with the default map value, the appearance, chapter 1, level 20, the
// visibility flag, no guild and no items (the road character's record but for its look).
constexpr u8 SUMMARY[SUMMARY_BYTES] = {0x06, 0x00, 0x00, 0x00, 0x62, 0x77, 0x65, 0x6E, 0, 0, 0, 0, 0,
                                       0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                       0,    0,    0,    0x41, 0x41, 0,    0,    0,    0,    0,    0,    0};

std::u16string NameOf(const SbGcRequest& q) {
    std::u16string name;
    for (size_t at = NAME_AT; name.size() < NAME_UNITS && at + 1 < q.msg.size(); at += 2) {
        const char16_t c = (char16_t)((u8)q.msg[at] | (u8)q.msg[at + 1] << 8);
        if (!c)
            break;
        name.push_back(c);
    }
    return name;
}

}  // namespace

void SbCreateSummary(u32 appearance, u8 out[SUMMARY_BYTES]) {
    memcpy(out, SUMMARY, SUMMARY_BYTES);
    StoreLe32(out + SUMMARY_APPEARANCE_AT, appearance);
}

CSbCreate::CSbCreate(CSbGcServer* server, CSbLogin* login) : m_login(login) {
    server->AddService([this](CSbGcConn& conn, const SbGcRequest& q) {
        if (q.channel != 0 || !conn.IsCreation())
            return false;
        auto send = [&conn](std::initializer_list<uintptr_t> slots) {
            conn.SendFields(slots.begin(), (u32)slots.size());
        };
        if (q.id == REQUEST_PROFESSION) {
            const u32 profession = q.Word(8);
            send({REPLY_PROFESSIONS, SB_CREATE_AGENT, profession >= 1 && profession <= LAST_PROFESSION ? profession : 1,
                  0, 0});
            return true;
        }
        if (q.id != REQUEST_CREATE)
            return false;
        const std::string preamble = conn.Preamble();
        const u32 appearance = q.msg.size() >= 8 ? q.Word((u32)q.msg.size() - 8) : 0;
        SbLoginCharacter c;
        c.name = NameOf(q);
        const u32 n = ++m_created;
        c.id[0] = 0xC0;
        StoreLe32(c.id + 12, n);
        u8 summary[SUMMARY_BYTES];
        SbCreateSummary(appearance, summary);
        c.summary.assign((const char*)summary, SUMMARY_BYTES);
        const bool added = preamble.size() >= ACCOUNT_ID_AT + ID_BYTES &&
                           m_login->AddCharacter((const u8*)preamble.data() + ACCOUNT_ID_AT, c);
        if (!added) {
            --m_created;
            send({REPLY_REFUSED, SB_CREATE_NAME_TAKEN});
            return true;
        }
        send({REPLY_CREATED, (uintptr_t)c.id, (uintptr_t)c.name.c_str(), SB_CREATE_MAP, SUMMARY_BYTES,
              (uintptr_t)summary});
        return true;
    });
}

u32 CSbCreate::Created() const {
    return m_created;
}
