// Deployment settings: every value that belongs to a deployment rather than to the program
// (server keys, hosts, ports, mailboxes, cipher constants), in one table read by the client
// and the sandbox. A deployment may override rows with the file "Deploy.txt" in the settings
// store's system root (<install prefix>/etc/thornvale); DeployExport writes the same format.
// docs/Deploy.md describes the rows, their byte orders and the file format.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

enum DeployKind : u32 {
    DEPLOY_U32 = 0,
    DEPLOY_TEXT = 1,
    DEPLOY_BYTES = 2,  // little-endian unless the row says otherwise
};

// Value of a row (texts are UTF-8). Text and byte pointers stay valid until the next load or
// reset, which happen at start-up.
u32 DeployGetU32(const char* name);
const char* DeployGetText(const char* name);
const u8* DeployGetBytes(const char* name, u32* bytes);

// Row names (later subsystems add theirs to the table in Deploy.cpp).
#define DEPLOY_DH_VERSION "dh.version"
#define DEPLOY_DH_GENERATOR "dh.generator"
#define DEPLOY_DH_PRIME_NAME "dh.prime"                 // 64 bytes
#define DEPLOY_DH_SERVER_PUBLIC_NAME "dh.serverPublic"  // 64 bytes: Y = g^y mod p
#define DEPLOY_RSA_MODULUS_NAME "rsa.modulus"           // 256 bytes
#define DEPLOY_RSA_EXPONENT "rsa.exponent"
#define DEPLOY_SIGN_MODULUS_NAME "sign.modulus"  // 256 bytes: the publisher key of downloaded code
#define DEPLOY_SIGN_EXPONENT "sign.exponent"

// The art root of the model effects file when the ArtRoot variable is not set.
#define DEPLOY_ART_ROOT_NAME "model.artRoot"

// The navigation kit's library (an absolute path; empty: maps answer without the kit).
#define DEPLOY_MAP_NAVKIT "map.navKit"

// Sound output (Platform/DSound, Platform/FMod).
#define DEPLOY_SND_VOICES_2D "snd.voices2d"
#define DEPLOY_SND_VOICES_3D "snd.voices3d"
#define DEPLOY_SND_EAX "snd.eax"
#define DEPLOY_SND_KIT_CHANNELS "snd.kitChannels"

// The host table: names that resolve to the row's IPv4 addresses without asking the system.
#define DEPLOY_HOSTS_NAME "net.hosts"
constexpr u32 DEPLOY_HOSTS_MAX_BYTES = 4095;
constexpr u32 DEPLOY_HOST_ADDRS = 4;  // addresses of one name at most
struct DeployHost {
    std::u16string name;
    std::vector<u32> addrs;  // host byte order
};
// Parses a host table ("name=a.b.c.d[,a.b.c.d...]" entries separated by blanks) into hosts
// (may be null: only checked); false, with hosts emptied, when any entry is malformed.
bool DeployParseHosts(const char* text, std::vector<DeployHost>* hosts);
// Makes the host table row the host lookup's table of names answered without the system. An
// empty row leaves the lookup as it is.
void DeployApplyHosts();

// Reads overrides from a file; false (logged, nothing changed) when it is malformed.
bool DeployLoadFile(const char* path);
// Reads <system root>/Deploy.txt when it exists, then applies its host table; false when it
// exists and is malformed.
bool DeployLoadSystemOverrides();
// Puts every row back to the built-in value.
void DeployReset();
// The whole table in the override format.
std::string DeployExport();
