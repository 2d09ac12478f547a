// The redirect record (archive file 11): records written here byte by byte, valid or not.
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Prop.h"
#include "Tests/Kx/Mission/MissionFixture.h"

using namespace MissionTest;

namespace {

// Puts redirect records built byte by byte into archive file 11 and checks whether the mission
// client matches them to a character key and reads an address from them. Each refused case changes
// one field of an accepted record, so a failure points at that field's check.
constexpr u8 CHAR_KEY[16] = {0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xCF};

struct RecordBytes {
    u8 version = 1;
    u32 build = ProgramGetBuild();
    u32 gameType = 6, mapId = 16, special = 1;
    // The port bytes 0x17, 0xE0 read as a little-endian u16 give the 0xE017 expected below.
    u8 address[24] = {2, 0, 0x17, 0xE0, 127, 0, 0, 1};
    u32 value = 0x55, flag = 1;
    u32 minutes = TimeGetMinutes();
    bool badCrc = false;
    size_t size = 73;

    // Fields are packed without padding: the address starts at 1 + 4 * 4 = 17, the key at 49, the
    // CRC at 69.
    std::string Bytes() const {
        std::string s(73, '\0');
        u8* p = (u8*)s.data();
        p[0] = version;
        StoreLe32(p + 1, build);
        StoreLe32(p + 5, gameType);
        StoreLe32(p + 9, mapId);
        StoreLe32(p + 13, special);
        memcpy(p + 17, address, 24);
        StoreLe32(p + 41, value);
        StoreLe32(p + 45, flag);
        memcpy(p + 49, CHAR_KEY, 16);
        StoreLe32(p + 65, minutes);
        // Computed after the other fields are stored, so a record with another build or version
        // still carries a matching CRC.
        StoreLe32(p + 69, CrcCompute(0, p, 69) ^ (badCrc ? 1 : 0));
        // Cut last: at size 72 only the CRC's top byte is lost.
        s.resize(size);
        return s;
    }
};

using MissionRedirectTest = Fixture;

TEST_F(MissionRedirectTest, ValidRecordsOnly) {
    struct Case {
        const char* what;
        RecordBytes record;
        bool valid;
    };
    const u32 now = TimeGetMinutes();
    auto with = [](auto change) {
        RecordBytes r;
        change(r);
        return r;
    };
    // The age limit is inclusive: 10 minutes passes, 11 does not.
    const Case cases[] = {
        {"written now", RecordBytes{}, true},
        {"10 minutes old", with([&](RecordBytes& r) { r.minutes = now - 10; }), true},
        {"11 minutes old", with([&](RecordBytes& r) { r.minutes = now - 11; }), false},
        {"a minute ahead", with([&](RecordBytes& r) { r.minutes = now + 1; }), false},
        {"another build", with([](RecordBytes& r) { r.build += 1; }), false},
        {"version 2", with([](RecordBytes& r) { r.version = 2; }), false},
        {"a bad CRC", with([](RecordBytes& r) { r.badCrc = true; }), false},
        {"72 bytes", with([](RecordBytes& r) { r.size = 72; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_archive.Put(11, c.record.Bytes());
        EXPECT_EQ(MissionCliRedirectRecordMatches(CHAR_KEY), c.valid);
        NetAddress address;
        EXPECT_EQ(MissionCliGetRedirectAddress(&address), c.valid);
        EXPECT_EQ(address.port, c.valid ? 0xE017 : 0);
    }
    // The record stored next is valid, so only the key can cause the refusal.
    const u8 other[16] = {1};
    m_archive.Put(11, RecordBytes{}.Bytes());
    EXPECT_FALSE(MissionCliRedirectRecordMatches(other));
    MissionCliDeleteRedirectRecord();
    EXPECT_EQ(m_archive.Get(11), "<missing>");
    EXPECT_FALSE(MissionCliRejoinFromRecord());
}

}  // namespace
