#include "Base/Services/Deploy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Base/Os/Linux/OsReg.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

namespace {

// The deployment's public key halves, made by Tools/Sandbox/GenDeployKeys.py (little-endian).
const u8 DEPLOY_DH_PRIME[64] = {
    0x1F, 0xBF, 0x6C, 0x49, 0xC4, 0x55, 0x05, 0x82, 0x65, 0x0F, 0xA5, 0xAB, 0x15, 0x45, 0xD1, 0x03,
    0x65, 0x27, 0x3C, 0x1B, 0xE4, 0xCE, 0xD1, 0x6E, 0x56, 0xDA, 0x54, 0x9B, 0xC8, 0x4A, 0x54, 0xF4,
    0xFE, 0xF1, 0xE4, 0x55, 0x31, 0x19, 0x32, 0x21, 0x3A, 0x1F, 0x7D, 0x79, 0x0B, 0xBF, 0x74, 0x70,
    0xFF, 0x36, 0x8B, 0x98, 0x76, 0x6C, 0x3A, 0xC6, 0x9F, 0x21, 0x11, 0xAF, 0xE9, 0x38, 0x15, 0xFD,
};
const u8 DEPLOY_DH_SERVER_PUBLIC[64] = {
    0x06, 0xC2, 0x21, 0x32, 0x38, 0x1A, 0x03, 0x4B, 0x94, 0x74, 0xB9, 0xC0, 0x17, 0x13, 0x07, 0x54,
    0x91, 0x8E, 0x99, 0x25, 0x7F, 0xC9, 0xE2, 0x4D, 0x44, 0x85, 0x3C, 0xE3, 0x81, 0x5D, 0x5B, 0xD7,
    0xB3, 0x11, 0xC6, 0x2E, 0x41, 0xF1, 0x06, 0xE7, 0x4A, 0xBE, 0x97, 0xD8, 0x63, 0xBF, 0xF7, 0x6D,
    0xA7, 0xC5, 0xF0, 0x55, 0x67, 0x13, 0x66, 0x7C, 0xD4, 0xF8, 0xE4, 0xAB, 0x14, 0xEC, 0xB7, 0xF4,
};
const u8 DEPLOY_RSA_MODULUS[256] = {
    0xE1, 0xC6, 0x1A, 0x13, 0x31, 0xE9, 0x48, 0x01, 0x96, 0x31, 0x7F, 0x5F, 0xD0, 0xE3, 0xE5, 0xAB,
    0x3B, 0xCB, 0xC5, 0x2F, 0x47, 0x98, 0xC1, 0xA8, 0xCD, 0xBF, 0xB5, 0xC7, 0xE5, 0x65, 0xFA, 0xF4,
    0x45, 0xCD, 0x8C, 0x41, 0xF3, 0x72, 0x6D, 0x1B, 0x31, 0xAB, 0x0F, 0x4F, 0x49, 0x57, 0x89, 0x14,
    0xD2, 0xD6, 0x22, 0x89, 0x14, 0xF7, 0x14, 0x56, 0x3C, 0x27, 0xC0, 0x75, 0x83, 0xEB, 0xD0, 0xDD,
    0xB9, 0x7B, 0x46, 0x55, 0x27, 0x56, 0x60, 0x36, 0xE0, 0xE7, 0xDB, 0x1C, 0x0B, 0x2A, 0x53, 0x1C,
    0x99, 0xF0, 0x8C, 0xED, 0x32, 0x1F, 0xD0, 0xF9, 0x94, 0x61, 0xF9, 0xB4, 0xE0, 0x54, 0xA9, 0x0E,
    0xD4, 0x46, 0x43, 0xB8, 0x4E, 0x7F, 0xA3, 0xAA, 0x62, 0xC6, 0xAC, 0x62, 0x79, 0x44, 0xB7, 0xC2,
    0x94, 0x05, 0xB2, 0xAB, 0x4B, 0x33, 0xA6, 0xB5, 0xDE, 0x73, 0x56, 0xF2, 0x9F, 0xC2, 0x08, 0xDD,
    0x98, 0x2B, 0x0B, 0xA6, 0x05, 0x1A, 0x3B, 0x70, 0xB5, 0x42, 0x2B, 0xAD, 0xAB, 0xF6, 0x13, 0xFA,
    0x83, 0xB1, 0xE0, 0x57, 0xE1, 0x9A, 0x80, 0x95, 0x67, 0xCB, 0x2C, 0xE2, 0x2A, 0x78, 0x52, 0x94,
    0x9F, 0x0C, 0x98, 0x29, 0xE5, 0xFA, 0x6C, 0x79, 0x75, 0x6C, 0xC3, 0x83, 0x11, 0xB1, 0xE3, 0xEB,
    0xAB, 0x5E, 0x44, 0x41, 0xBB, 0x98, 0x9D, 0x56, 0xAD, 0x5E, 0x31, 0x08, 0x4C, 0x97, 0x4F, 0x8D,
    0xF4, 0x01, 0x75, 0x07, 0x21, 0x0F, 0x57, 0x1B, 0x5E, 0x4F, 0xE3, 0x95, 0x36, 0x96, 0x75, 0x33,
    0x96, 0xE8, 0xAE, 0xE6, 0x15, 0x93, 0x94, 0xD9, 0xD9, 0xBE, 0xC0, 0x3F, 0x5F, 0x2C, 0x1F, 0x49,
    0xD6, 0x88, 0x7B, 0x1F, 0xDC, 0x5C, 0x32, 0x27, 0x9D, 0x9D, 0xB6, 0x70, 0x33, 0x96, 0x98, 0xDF,
    0xFF, 0xE7, 0x72, 0x8D, 0xBD, 0x40, 0xE4, 0xF0, 0x59, 0xD1, 0x01, 0x80, 0x16, 0xFD, 0xB2, 0xCC,
};
// The publisher's key of downloaded code (Base/Crypt/CryptSign.h); its private half is
// Tools/ContentBuilder/CbPublisherKey.txt.
const u8 DEPLOY_SIGN_MODULUS[256] = {
    0xD1, 0x8C, 0x03, 0x9E, 0x0F, 0x75, 0x9D, 0x08, 0xF6, 0xE3, 0x05, 0x41, 0xED, 0x79, 0x64, 0x43,
    0xAA, 0x3A, 0xB6, 0xED, 0x2B, 0x56, 0x48, 0x45, 0xDF, 0xFD, 0x5E, 0x27, 0x11, 0x51, 0x6D, 0xDE,
    0xB3, 0x8F, 0xF8, 0xBB, 0x0A, 0x83, 0x16, 0x89, 0x0B, 0x2B, 0x0E, 0x92, 0x7F, 0x04, 0xD1, 0xBE,
    0x75, 0xE9, 0x0A, 0x2F, 0x2E, 0xFD, 0x88, 0x89, 0xE3, 0x40, 0x63, 0xD1, 0x97, 0x79, 0x39, 0xE9,
    0xA3, 0x84, 0xDD, 0x49, 0xEA, 0xF0, 0x11, 0xF1, 0x03, 0x65, 0x32, 0xA7, 0x75, 0xB3, 0x46, 0xA7,
    0xD2, 0x40, 0x4C, 0xED, 0xEB, 0xD2, 0x4E, 0x50, 0xC1, 0x46, 0xD3, 0x15, 0x61, 0xD6, 0xA1, 0xF4,
    0xB1, 0xD2, 0xC0, 0x3F, 0xDE, 0xF3, 0xE4, 0x46, 0x0D, 0x15, 0x54, 0x40, 0x3B, 0x46, 0x10, 0xC1,
    0xD3, 0x5D, 0x68, 0x30, 0x07, 0x33, 0xA4, 0x31, 0xB4, 0xBA, 0x1F, 0xF0, 0xD1, 0xEF, 0x7A, 0xE8,
    0x20, 0xE8, 0x9A, 0xAA, 0xAF, 0xE1, 0xF9, 0xEE, 0x26, 0x15, 0x3E, 0x03, 0x91, 0x24, 0x79, 0xD1,
    0x4F, 0x22, 0x24, 0x62, 0x4C, 0xAB, 0x95, 0x57, 0x6A, 0x33, 0x5E, 0x22, 0x1B, 0x6C, 0xE6, 0x52,
    0x06, 0xC7, 0x9D, 0x05, 0x0B, 0x75, 0x07, 0x51, 0x6D, 0x77, 0x83, 0x00, 0x8D, 0xF4, 0x33, 0x0A,
    0x09, 0x6B, 0x94, 0xBE, 0x6D, 0xD2, 0x8A, 0x93, 0x3A, 0xD6, 0x40, 0x24, 0x9C, 0x99, 0x4D, 0xD6,
    0x76, 0x17, 0x2B, 0x5A, 0x91, 0x82, 0x89, 0x3A, 0x8A, 0xE2, 0x15, 0xD9, 0xCD, 0xEF, 0xA1, 0x93,
    0x03, 0x47, 0xAA, 0x36, 0x2C, 0x04, 0x53, 0x81, 0x38, 0xA1, 0x47, 0xD4, 0x6E, 0xD2, 0xF5, 0x6B,
    0x43, 0xCA, 0x09, 0x8D, 0x2F, 0x0B, 0x82, 0x86, 0x70, 0x0B, 0x49, 0x4B, 0x5C, 0xD3, 0x74, 0x23,
    0x7A, 0xF5, 0x97, 0xC4, 0x02, 0xFB, 0xDC, 0x17, 0xDC, 0xBA, 0xEA, 0xC3, 0xC5, 0xBF, 0xA2, 0x97,
};

const u8 FILE_HELLO_RESERVED[12] = {};

struct DeployRow {
    const char* name;
    DeployKind kind;
    u32 value;          // DEPLOY_U32
    const char* text;   // DEPLOY_TEXT
    const u8* bytes;    // DEPLOY_BYTES
    u32 byteCount;      // a byte row's length; a text row's longest value (0: MAX_TEXT_BYTES)
};

// The table. Each row: name, kind, then its built-in value.
const DeployRow ROWS[] = {
    // Key exchange: the parameter record's version, generator, prime and server value.
    {DEPLOY_DH_VERSION, DEPLOY_U32, 1, nullptr, nullptr, 0},
    {DEPLOY_DH_GENERATOR, DEPLOY_U32, 2, nullptr, nullptr, 0},
    {DEPLOY_DH_PRIME_NAME, DEPLOY_BYTES, 0, nullptr, DEPLOY_DH_PRIME, 64},
    {DEPLOY_DH_SERVER_PUBLIC_NAME, DEPLOY_BYTES, 0, nullptr, DEPLOY_DH_SERVER_PUBLIC, 64},
    // Session-key whitening: w0 += add0; then for k = 1..4
    // w[k] = (w[k] + add[k]) ^ rotl(w[k-1], rot[k]) ^ (~w[k-1] & mask[k]).
    {"whiten.add0", DEPLOY_U32, 0x6A09E667u, nullptr, nullptr, 0},
    {"whiten.add1", DEPLOY_U32, 0xBB67AE85u, nullptr, nullptr, 0},
    {"whiten.add2", DEPLOY_U32, 0x3C6EF372u, nullptr, nullptr, 0},
    {"whiten.add3", DEPLOY_U32, 0xA54FF53Au, nullptr, nullptr, 0},
    {"whiten.add4", DEPLOY_U32, 0x510E527Fu, nullptr, nullptr, 0},
    {"whiten.rot1", DEPLOY_U32, 5, nullptr, nullptr, 0},
    {"whiten.rot2", DEPLOY_U32, 11, nullptr, nullptr, 0},
    {"whiten.rot3", DEPLOY_U32, 17, nullptr, nullptr, 0},
    {"whiten.rot4", DEPLOY_U32, 23, nullptr, nullptr, 0},
    {"whiten.mask1", DEPLOY_U32, 0x9B05688Cu, nullptr, nullptr, 0},
    {"whiten.mask2", DEPLOY_U32, 0x1F83D9ABu, nullptr, nullptr, 0},
    {"whiten.mask3", DEPLOY_U32, 0x5BE0CD19u, nullptr, nullptr, 0},
    {"whiten.mask4", DEPLOY_U32, 0xCBBB9D5Du, nullptr, nullptr, 0},
    // Credential encryption: the authentication service's public key (n little-endian).
    {DEPLOY_RSA_MODULUS_NAME, DEPLOY_BYTES, 0, nullptr, DEPLOY_RSA_MODULUS, 256},
    {DEPLOY_RSA_EXPONENT, DEPLOY_U32, 65537, nullptr, nullptr, 0},
    // The publisher key that program images and code libraries are signed with (n little-endian).
    {DEPLOY_SIGN_MODULUS_NAME, DEPLOY_BYTES, 0, nullptr, DEPLOY_SIGN_MODULUS, 256},
    {DEPLOY_SIGN_EXPONENT, DEPLOY_U32, 65537, nullptr, nullptr, 0},
    // Cipher keys of enciphered game text (CryptKeyDerive) and the seeded big-number
    // generator's mask.
    {"derive.add0", DEPLOY_U32, 0x3C6EF372u, nullptr, nullptr, 0},
    {"derive.add1", DEPLOY_U32, 0x9E3779B9u, nullptr, nullptr, 0},
    {"derive.add2", DEPLOY_U32, 0x7F4A7C15u, nullptr, nullptr, 0},
    {"derive.add3", DEPLOY_U32, 0xF39CC060u, nullptr, nullptr, 0},
    {"derive.add4", DEPLOY_U32, 0x5851F42Du, nullptr, nullptr, 0},
    {"derive.mask0", DEPLOY_U32, 0x0F0F0F0Fu, nullptr, nullptr, 0},
    {"derive.mask1", DEPLOY_U32, 0xF0F0F0F0u, nullptr, nullptr, 0},
    {"derive.mask2", DEPLOY_U32, 0x33333333u, nullptr, nullptr, 0},
    {"derive.mask3", DEPLOY_U32, 0xCCCCCCCCu, nullptr, nullptr, 0},
    {"derive.mask4", DEPLOY_U32, 0x55555555u, nullptr, nullptr, 0},
    {"bignum.seedMask", DEPLOY_U32, 0x3A8F05C5u, nullptr, nullptr, 0},
    // Web sites and the base domains of server host names.
    {"url.productSite", DEPLOY_TEXT, 0, "https://www.thornvale.example", nullptr, 0},
    {"url.accountSite", DEPLOY_TEXT, 0, "https://account.thornvale.example", nullptr, 0},
    {"url.helpSite", DEPLOY_TEXT, 0, "https://help.thornvale.example", nullptr, 0},
    {"url.wikiSite", DEPLOY_TEXT, 0, "https://wiki.thornvale.example", nullptr, 0},
    {"url.supportSite", DEPLOY_TEXT, 0, "https://support.thornvale.example", nullptr, 0},
    // The retailers' pages of the editions sold through them (the promotion notice's link).
    {"url.retailer79a", DEPLOY_TEXT, 0, "https://shop.thornvale.example/collectors", nullptr, 0},
    {"url.retailer79b", DEPLOY_TEXT, 0, "https://store.halverd.example/thornvale-collectors", nullptr, 0},
    {"url.retailer81", DEPLOY_TEXT, 0, "https://shop.thornvale.example/travellers", nullptr, 0},
    {"url.dnsBase0", DEPLOY_TEXT, 0, "thornvale.example", nullptr, 0},
    {"url.dnsBase1", DEPLOY_TEXT, 0, "halverd.example", nullptr, 0},
    // Ports and hosts.
    {"port.client", DEPLOY_U32, 6112, nullptr, nullptr, 0},
    {"port.diag1", DEPLOY_U32, 6112, nullptr, nullptr, 0},
    {"port.diag2", DEPLOY_U32, 80, nullptr, nullptr, 0},
    {"sandbox.port", DEPLOY_U32, 0, nullptr, nullptr, 0},  // 0 = any free port
    // The highest agent id the agent engine takes: its pair matrix grows as the square of it.
    {"agent.maxId", DEPLOY_U32, 8191, nullptr, nullptr, 0},
    // What the character client keeps of the server's word: player ids and monster classes
    // below the first, marker, title and tagged-text indexes below the second, map sides up to
    // the third (cells), accumulated server data up to the fourth (bytes).
    {"char.maxPlayers", DEPLOY_U32, 65536, nullptr, nullptr, 0},
    {"char.maxIndexes", DEPLOY_U32, 4096, nullptr, nullptr, 0},
    {"char.maxMapSide", DEPLOY_U32, 8192, nullptr, nullptr, 0},
    {"char.maxAccumBytes", DEPLOY_U32, 65536, nullptr, nullptr, 0},
    // What the mission client keeps of the server's word: a manifest's id streams up to the first
    // (bytes), an event text up to the second (UTF-16 units), bracket entries waiting for their
    // stage up to the third, tournament stages below the fourth.
    {"mission.manifestBytes", DEPLOY_U32, 1048576, nullptr, nullptr, 0},
    {"mission.eventTextUnits", DEPLOY_U32, 4096, nullptr, nullptr, 0},
    {"mission.bracketEntries", DEPLOY_U32, 4096, nullptr, nullptr, 0},
    {"mission.stages", DEPLOY_U32, 256, nullptr, nullptr, 0},
    // Gadget type indexes the gadget client takes lie below it.
    {"gadget.maxTypes", DEPLOY_U32, 4096, nullptr, nullptr, 0},
    // What a cinematic keeps of the server's word: script bytes up to the first, pending actions
    // (and keyframes of each camera channel) up to the second.
    {"cinematic.scriptBytes", DEPLOY_U32, 1048576, nullptr, nullptr, 0},
    {"cinematic.pendingActions", DEPLOY_U32, 65536, nullptr, nullptr, 0},
    // The account portal: its server's address when the "portal" option gives none, and the
    // port the sandbox's portal service listens on.
    {"portal.address", DEPLOY_TEXT, 0, "127.0.0.1:6600", nullptr, 0},
    {"portal.port", DEPLOY_U32, 6600, nullptr, nullptr, 0},
    // A deployment on one machine: when set, the names of the file servers and of the
    // authentication server resolve to this IPv4 address without asking the system.
    // File servers: the two ports every server listens on, the opening block's words after
    // its leading byte, the hello's word and bytes 16..27, the servers' first send window,
    // and the host-name rule of the twelve server names (base, prefix, instance, lookup flags).
    {"file.port0", DEPLOY_U32, 6112, nullptr, nullptr, 0},
    {"file.port1", DEPLOY_U32, 80, nullptr, nullptr, 0},
    {"file.openWord0", DEPLOY_U32, 0, nullptr, nullptr, 0},
    {"file.openWord1", DEPLOY_U32, 0x001000F1u, nullptr, nullptr, 0},
    {"file.openWord2", DEPLOY_U32, 1, nullptr, nullptr, 0},
    {"file.openWord3", DEPLOY_U32, 0, nullptr, nullptr, 0},
    {"file.openWord4", DEPLOY_U32, 0, nullptr, nullptr, 0},
    {"file.helloWord", DEPLOY_U32, 0, nullptr, nullptr, 0},
    {"file.helloReserved", DEPLOY_BYTES, 0, nullptr, FILE_HELLO_RESERVED, 12},
    {"file.serverWindow", DEPLOY_U32, 16384, nullptr, nullptr, 0},
    {"file.dnsBase", DEPLOY_U32, 0, nullptr, nullptr, 0},
    {"file.dnsPrefix", DEPLOY_TEXT, 0, "File", nullptr, 0},
    {"file.dnsInstance", DEPLOY_U32, 1, nullptr, nullptr, 0},
    {"file.dnsFlags", DEPLOY_U32, 0, nullptr, nullptr, 0},
    // Sound output: the hardware voices the output claims for 2-D and 3-D buffers, the EAX
    // version its reverb claims (0 none, 2..5), and the mixing kit's hardware channels.
    {DEPLOY_SND_VOICES_2D, DEPLOY_U32, 64, nullptr, nullptr, 0},
    {DEPLOY_SND_VOICES_3D, DEPLOY_U32, 64, nullptr, nullptr, 0},
    {DEPLOY_SND_EAX, DEPLOY_U32, 3, nullptr, nullptr, 0},
    {DEPLOY_SND_KIT_CHANNELS, DEPLOY_U32, 0, nullptr, nullptr, 0},
    // Crash-report mail.
    {"mail.relay", DEPLOY_TEXT, 0, "mail.thornvale.example:6112", nullptr, 0},
    {"mail.helo", DEPLOY_TEXT, 0, "thornvale.example", nullptr, 0},
    {"mail.recipients", DEPLOY_TEXT, 0, "crash-reports@thornvale.example", nullptr, 0},
    {"mail.noReply", DEPLOY_TEXT, 0, "no-reply@thornvale.example", nullptr, 0},
    // Network diagnostics targets.
    {"diag.echoHost", DEPLOY_TEXT, 0, "whatismyip.thornvale.example", nullptr, 0},
    {"diag.diagHost", DEPLOY_TEXT, 0, "diag.thornvale.example", nullptr, 0},
    {"diag.fileHost", DEPLOY_TEXT, 0, "file1.thornvale.example", nullptr, 0},
    {"diag.authHost", DEPLOY_TEXT, 0, "auth1.thornvale.example", nullptr, 0},
    {"diag.gatewayHost", DEPLOY_TEXT, 0, "gateway.halverd.example", nullptr, 0},
    {"diag.traceHost", DEPLOY_TEXT, 0, "trace.thornvale.example", nullptr, 0},
    // The folder the effects file's texture and material paths are relative to, when the
    // ArtRoot variable names none: the data folder's art folder.
    {DEPLOY_ART_ROOT_NAME, DEPLOY_TEXT, 0, "art\\", nullptr, 0},
    {DEPLOY_MAP_NAVKIT, DEPLOY_TEXT, 0, "", nullptr, 0},
    // Host names answered without asking the system (a private deployment, the sandbox on
    // loopback): "name=address[,address...]" entries separated by blanks; empty = none.
    {DEPLOY_HOSTS_NAME, DEPLOY_TEXT, 0, "", nullptr, DEPLOY_HOSTS_MAX_BYTES},
};
constexpr u32 ROW_COUNT = sizeof(ROWS) / sizeof(ROWS[0]);
constexpr u32 FILE_VERSION = 1;
constexpr u32 MAX_TEXT_BYTES = 255;

// Current values (overrides replace these).
struct Value {
    u32 value;
    std::string text;
    std::vector<u8> bytes;
};

std::mutex s_lock;
std::vector<Value>& Values() {
    static std::vector<Value>* s_values = [] {
        auto* values = new std::vector<Value>(ROW_COUNT);
        for (u32 i = 0; i < ROW_COUNT; ++i) {
            (*values)[i].value = ROWS[i].value;
            if (ROWS[i].text)
                (*values)[i].text = ROWS[i].text;
            if (ROWS[i].bytes)
                (*values)[i].bytes.assign(ROWS[i].bytes, ROWS[i].bytes + ROWS[i].byteCount);
        }
        return values;
    }();
    return *s_values;
}

int Find(const char* name, u32 length) {
    for (u32 i = 0; i < ROW_COUNT; ++i)
        if (strlen(ROWS[i].name) == length && !memcmp(ROWS[i].name, name, length))
            return (int)i;
    return -1;
}

u32 Index(const char* name, DeployKind kind) {
    int index = Find(name, (u32)strlen(name));
    ASSERTMSG(index >= 0 && ROWS[index].kind == kind, "deployment row");
    return (u32)index;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Parses one value of a row; false when it is out of range or malformed.
bool ParseValue(const DeployRow& row, const std::string& text, Value* out) {
    switch (row.kind) {
        case DEPLOY_U32: {
            if (text.empty() || text.size() > 10)
                return false;
            char* end = nullptr;
            unsigned long long v = strtoull(text.c_str(), &end, 0);
            if (*end || v > 0xFFFFFFFFull || text[0] == '-')
                return false;
            out->value = (u32)v;
            return true;
        }
        case DEPLOY_TEXT:
            if (text.size() > (row.byteCount ? row.byteCount : MAX_TEXT_BYTES))
                return false;
            for (unsigned char c : text)
                if (c < 0x20 || c == 0x7F)
                    return false;
            if (!strcmp(row.name, DEPLOY_HOSTS_NAME) && !DeployParseHosts(text.c_str(), nullptr))
                return false;
            out->text = text;
            return true;
        case DEPLOY_BYTES: {
            if (text.size() != (size_t)row.byteCount * 2)
                return false;  // byte rows keep their length
            out->bytes.resize(row.byteCount);
            for (u32 k = 0; k < row.byteCount; ++k) {
                int hi = CharHexValue((u8)text[2 * k]), lo = CharHexValue((u8)text[2 * k + 1]);
                if (hi < 0 || lo < 0)
                    return false;
                out->bytes[k] = (u8)(hi << 4 | lo);
            }
            return true;
        }
    }
    return false;
}

}  // namespace

u32 DeployGetU32(const char* name) {
    u32 index = Index(name, DEPLOY_U32);
    std::lock_guard<std::mutex> lock(s_lock);
    return Values()[index].value;
}

const char* DeployGetText(const char* name) {
    u32 index = Index(name, DEPLOY_TEXT);
    std::lock_guard<std::mutex> lock(s_lock);
    return Values()[index].text.c_str();
}

const u8* DeployGetBytes(const char* name, u32* bytes) {
    u32 index = Index(name, DEPLOY_BYTES);
    std::lock_guard<std::mutex> lock(s_lock);
    if (bytes)
        *bytes = (u32)Values()[index].bytes.size();
    return Values()[index].bytes.data();
}

bool DeployLoadFile(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        LogMsg(1, "Deployment file %s: cannot open", path);
        return false;
    }
    std::string content;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0 && content.size() < (1u << 20))
        content.append(chunk, n);
    fclose(file);
    if (content.size() >= (1u << 20)) {
        LogMsg(1, "Deployment file %s: too long", path);
        return false;
    }
    // Parse everything first; apply only a file that is entirely sound.
    std::vector<std::pair<u32, Value>> changes;
    bool versionSeen = false;
    u32 lineNo = 0;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        std::string line = Trim(content.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            LogMsg(1, "Deployment file %s:%u: no '='", path, lineNo);
            return false;
        }
        std::string name = Trim(line.substr(0, eq));
        std::string text = Trim(line.substr(eq + 1));
        if (!versionSeen) {
            if (name != "version" || text != std::to_string(FILE_VERSION)) {
                LogMsg(1, "Deployment file %s:%u: version %u expected first", path, lineNo, FILE_VERSION);
                return false;
            }
            versionSeen = true;
            continue;
        }
        int index = Find(name.c_str(), (u32)name.size());
        if (index < 0) {
            LogMsg(1, "Deployment file %s:%u: unknown row", path, lineNo);
            return false;
        }
        Value value;
        if (!ParseValue(ROWS[index], text, &value)) {
            LogMsg(1, "Deployment file %s:%u: bad value of %s", path, lineNo, ROWS[index].name);
            return false;
        }
        changes.emplace_back((u32)index, std::move(value));
    }
    if (!versionSeen) {
        LogMsg(1, "Deployment file %s: empty", path);
        return false;
    }
    std::lock_guard<std::mutex> lock(s_lock);
    for (auto& change : changes)
        Values()[change.first] = std::move(change.second);
    return true;
}

bool DeployLoadSystemOverrides() {
    char prefix[4096];
    OsRegGetInstallPrefix(prefix, sizeof(prefix));
    if (!prefix[0])
        return true;
    std::string path = std::string(prefix) + "/etc/thornvale/Deploy.txt";
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return true;
    fclose(file);
    if (!DeployLoadFile(path.c_str()))
        return false;
    DeployApplyHosts();
    return true;
}

void DeployReset() {
    std::lock_guard<std::mutex> lock(s_lock);
    for (u32 i = 0; i < ROW_COUNT; ++i) {
        Value& v = Values()[i];
        v.value = ROWS[i].value;
        v.text = ROWS[i].text ? ROWS[i].text : "";
        if (ROWS[i].bytes)
            v.bytes.assign(ROWS[i].bytes, ROWS[i].bytes + ROWS[i].byteCount);
        else
            v.bytes.clear();
    }
}

std::string DeployExport() {
    std::lock_guard<std::mutex> lock(s_lock);
    std::string out = "version = " + std::to_string(FILE_VERSION) + "\n";
    char buf[32];
    for (u32 i = 0; i < ROW_COUNT; ++i) {
        const Value& v = Values()[i];
        out += ROWS[i].name;
        out += " = ";
        switch (ROWS[i].kind) {
            case DEPLOY_U32:
                snprintf(buf, sizeof(buf), "0x%08X", v.value);
                out += buf;
                break;
            case DEPLOY_TEXT:
                out += v.text;
                break;
            case DEPLOY_BYTES:
                for (u8 b : v.bytes) {
                    snprintf(buf, sizeof(buf), "%02x", b);
                    out += buf;
                }
                break;
        }
        out += "\n";
    }
    return out;
}
