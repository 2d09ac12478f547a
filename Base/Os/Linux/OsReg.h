// The registry: keys of typed values under two roots, the machine's (in the install prefix)
// and the user's ($XDG_CONFIG_HOME), each kept in one text store.
#pragma once

#include "Base/Rtl/Types.h"

struct OsRegKey;
using HOsRegKey = OsRegKey*;

enum : u32 {
    OS_REG_ACCESS_READ = 1,
    OS_REG_ACCESS_WRITE = 2,
};

// The two roots; closing them does nothing.
HOsRegKey OsRegMachineRoot();
HOsRegKey OsRegUserRoot();

void OsRegCloseKey(HOsRegKey key);
HOsRegKey OsRegOpenKey(HOsRegKey parent, const char16_t* keyName, u32 access);
HOsRegKey OsRegCreateKey(HOsRegKey parent, const char16_t* keyName, u32 access);
void OsRegDeleteKey(HOsRegKey parent, const char16_t* keyName);
// Deletes the key and its values only when it has no subkeys; true when it is gone.
bool OsRegDeleteLeafKey(HOsRegKey parent, const char16_t* keyName);
// Removes a root's store, its lock file and the folders made for them when it holds no key.
void OsRegRemoveEmptyStore(HOsRegKey root);
void OsRegDeleteValue(HOsRegKey key, const char16_t* value);
void OsRegGetString(HOsRegKey key, const char16_t* value, u32 chars, char16_t* string);
bool OsRegGetU32(HOsRegKey key, const char16_t* value, u32* result);
void OsRegSetString(HOsRegKey key, const char16_t* value, const char16_t* string);
void OsRegSetU32(HOsRegKey key, const char16_t* value, u32 data);
void OsRegReadProgramString(const char16_t* programName, const char16_t* valueName, char16_t* dest,
                            u32 chars);

// Writes a value of any type (for installers and tests).
void OsRegSetRaw(HOsRegKey key, const char16_t* value, u32 type, const void* data, u32 bytes);

// The install prefix whose etc/thornvale holds the machine's store: $THV_INSTALL_PREFIX, else
// the folder above the program's.
void OsRegGetInstallPrefix(char* dest, u32 bytes);
