/*
 * Plays the server's side of character creation: it hands out starter items for the chosen
 * profession, dyes them, and adds the finished character to the account. The constructor registers
 * one service with the server, and the replies go out from there. The profession is kept per
 * connection in m_professions under m_lock, since a later profession or dye request depends on the
 * items sent before. A create request takes the account id from the session's preamble and passes
 * the new character to the login.
 */
#include "Tools/Sandbox/SbCreate.h"

#include <cstring>
#include <string>

#include "Base/Rtl/ByteOrder.h"
#include "Tools/Sandbox/SbGc.h"
#include "Tools/Sandbox/SbLogin.h"

namespace {

constexpr u32 REQUEST_PROFESSION = 0x5f, REQUEST_CREATE = 0x8a, REQUEST_DYE_SLOT = 0x83;
constexpr u32 REPLY_PROFESSIONS = 0xb6, REPLY_CREATED = 0x187, REPLY_REFUSED = 0x18a;
constexpr u32 REPLY_ITEM = 0x15d, REPLY_PUT = 0x13d, REPLY_REPLACE = 0x15c;  // 0x15c {new, old}
constexpr u32 WEAPON_SLOT = 0, TORSO_SLOT = 2, WEAPON_TYPE = 2, TORSO_TYPE = 12;
// Weapon ids start at 0x300 and torso ids at 0x320; the step is larger than LAST_PROFESSION, so
// the two ranges do not meet. Profession 3 gets 0x303 and 0x323.
constexpr u32 STARTER_ID_BASE = 0x300, STARTER_ID_STEP = 0x20;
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
    // Stops at a zero unit, at 20 units or at the end of the message, whichever comes first; an
    // odd last byte is left out.
    for (size_t at = NAME_AT; name.size() < NAME_UNITS && at + 1 < q.msg.size(); at += 2) {
        const char16_t c = (char16_t)((u8)q.msg[at] | (u8)q.msg[at + 1] << 8);
        if (!c)
            break;
        name.push_back(c);
    }
    return name;
}

}  // namespace

void SbCreateStarterItems(u32 profession, SbStarterItem out[SB_STARTER_ITEMS]) {
    out[0] = {STARTER_ID_BASE + profession, WEAPON_SLOT, WEAPON_TYPE};
    out[1] = {STARTER_ID_BASE + STARTER_ID_STEP + profession, TORSO_SLOT, TORSO_TYPE};
}

void SbCreateSummary(u32 appearance, u8 out[SUMMARY_BYTES]) {
    memcpy(out, SUMMARY, SUMMARY_BYTES);
    // Overwrites bytes 8 to 11, low byte first: 0x0010000E becomes 0E 00 10 00, as in the road
    // character's record.
    StoreLe32(out + SUMMARY_APPEARANCE_AT, appearance);
}

CSbCreate::CSbCreate(CSbGcServer* server, CSbLogin* login) : m_server(server), m_login(login) {
    // The handler captures this, so the object must outlive the server's use of it. It returns
    // true for a request it takes, even where nothing is sent.
    server->AddService([this](CSbGcConn& conn, const SbGcRequest& q) {
        if (q.channel != 0 || !conn.IsCreation())
            return false;
        auto send = [&conn](std::initializer_list<uintptr_t> slots) {
            conn.SendFields(slots.begin(), (u32)slots.size());
        };
        // An item record: id, model file 0, type, no tint, the dye colour, no formula, no flags.
        auto sendItem = [&send](const SbStarterItem& item, u32 colour) {
            send({REPLY_ITEM, item.id, 0, item.type, 0, colour, 0, 0, 0, 0});
        };
        if (q.id == REQUEST_PROFESSION) {
            const u32 asked = q.Word(8);
            // Anything outside 1 to 10 becomes 1, so 0 stays free to mean that the connection has
            // asked for no profession yet.
            const u32 profession = asked >= 1 && asked <= LAST_PROFESSION ? asked : 1;
            send({REPLY_PROFESSIONS, SB_CREATE_AGENT, profession, 0, 0});
            u32 before = 0;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                u32& known = m_professions[conn.Id()];
                before = known;
                known = profession;
            }
            SbStarterItem items[SB_STARTER_ITEMS], old[SB_STARTER_ITEMS];
            SbCreateStarterItems(profession, items);
            if (before)
                SbCreateStarterItems(before, old);
            for (u32 i = 0; i < SB_STARTER_ITEMS; ++i) {
                // The last profession's piece goes, the new one is made and put on, and the
                // item update tells the client the slot is settled.
                if (before != profession) {
                    // Going from 1 to 3, the weapon slot gets 0x15c {0, 0x301}, the item 0x303,
                    // its placing, then 0x15c {0x303, 0x303}. Asking for the same profession again
                    // sends just that last message for each slot.
                    if (before)
                        send({REPLY_REPLACE, 0, old[i].id});
                    sendItem(items[i], 0);
                    send({REPLY_PUT, SB_CREATE_INVENTORY, items[i].id, SB_CREATE_EQUIP_BAG, items[i].itemSlot});
                }
                send({REPLY_REPLACE, items[i].id, items[i].id});
            }
            return true;
        }
        if (q.id == REQUEST_DYE_SLOT) {
            const u32 slot = q.Word(4), colour = q.Word(8);
            u32 profession = 0;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                const auto known = m_professions.find(conn.Id());
                profession = known != m_professions.end() ? known->second : 0;
            }
            // Without a profession there are no items to dye, so the request is taken without a
            // reply.
            if (!profession)
                return true;
            SbStarterItem items[SB_STARTER_ITEMS];
            SbCreateStarterItems(profession, items);
            for (const SbStarterItem& item : items) {
                if (item.itemSlot != slot)
                    continue;
                sendItem(item, colour);
                send({REPLY_REPLACE, item.id, item.id});
            }
            return true;
        }
        if (q.id != REQUEST_CREATE || m_server->CreateScriptAnswers(REQUEST_CREATE))
            return q.id == REQUEST_CREATE;
        const std::string preamble = conn.Preamble();
        // The appearance is found from the end of the message, eight bytes before it; a shorter
        // message gives 0.
        const u32 appearance = q.msg.size() >= 8 ? q.Word((u32)q.msg.size() - 8) : 0;
        SbLoginCharacter c;
        c.name = NameOf(q);
        const u32 n = ++m_created;
        // 0xC0 in front and the running number in bytes 12 to 15 keep these ids apart from the
        // scripted characters', whose first byte is 1 to 8.
        c.id[0] = 0xC0;
        StoreLe32(c.id + 12, n);
        u8 summary[SUMMARY_BYTES];
        SbCreateSummary(appearance, summary);
        c.summary.assign((const char*)summary, SUMMARY_BYTES);
        // The length test must come first: AddCharacter is given a pointer to the 16 bytes at
        // offset 24, so the preamble needs at least 40.
        const bool added = preamble.size() >= ACCOUNT_ID_AT + ID_BYTES &&
                           m_login->AddCharacter((const u8*)preamble.data() + ACCOUNT_ID_AT, c);
        if (!added) {
            // Gives the number back so that Created does not count a refused character.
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
