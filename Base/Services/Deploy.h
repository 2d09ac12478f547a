// Deployment settings: every value that belongs to a deployment rather than to the program
// (server keys, hosts, ports, mailboxes, cipher constants), in one table read by the client
// and the sandbox. A deployment may override rows with the file "Deploy.txt" in the settings
// store's system root (<install prefix>/etc/thornvale); DeployExport writes the same format.
// docs/Deploy.md describes the rows, their byte orders and the file format.
#pragma once

#include <string>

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

// Reads overrides from a file; false (logged, nothing changed) when it is malformed.
bool DeployLoadFile(const char* path);
// Reads <system root>/Deploy.txt when it exists; false when it exists and is malformed.
bool DeployLoadSystemOverrides();
// Puts every row back to the built-in value.
void DeployReset();
// The whole table in the override format.
std::string DeployExport();
