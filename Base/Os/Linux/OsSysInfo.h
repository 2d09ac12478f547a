// System information: processor, operating system, memory and the devices the graphics and
// sound back ends describe; the user's language and country; GUIDs; computer and user names.
#pragma once

#include "Base/Rtl/Types.h"

// Processor feature bits of OsSystemInfo::processorFeatures.
enum : u16 {
    OS_CPU_AMD_3DNOW = 0x0001,  // "AuthenticAMD" with extended feature bit 31
    OS_CPU_CMOV = 0x0002,
    OS_CPU_ECX7 = 0x0004,
    OS_CPU_HTT = 0x0008,
    OS_CPU_MMX = 0x0010,
    OS_CPU_PSN = 0x0020,
    OS_CPU_SSE = 0x0040,
    OS_CPU_SSE2 = 0x0080,
    OS_CPU_SSE3 = 0x0100,
    OS_CPU_TSC = 0x0200,
};

constexpr u16 OS_SYSTEM_INFO_VERSION = 3;
constexpr u16 OS_SYSTEM_INFO_SIZE = 180;  // the record's size in its stored form

// Level reported for the program's Direct3D 9 layer, which is always present.
constexpr u16 OS_DIRECTX_LEVEL_9 = 0x9020;

struct OsSystemInfo {
    u16 version;
    u16 size;
    u16 processorCount;
    u16 processorFeatures;
    u16 processorSpeed;        // MHz; 0 without a time-stamp counter
    u16 processorSignature;    // low 12 bits of family/model/stepping
    char processorVendor[12];  // not terminated
    u8 osMajor;
    u8 osMinor;
    u32 osBuild;
    u32 physicalMemoryMb;
    u16 directXLevel;
    u32 adapterValue2;
    u32 adapterValue1;
    u32 adapterVideoMemoryMb;
    char adapterDescription[64];
    char adapterText2[20];
    char soundText1[24];
    char soundText2[16];
    u32 soundWord;  // c | ((a | (b << 12)) << 4)
};

// The description the graphics back end gives of its adapter.
struct OsGraphicsAdapterInfo {
    u32 value1;
    u32 value2;
    u32 videoMemoryMb;
    char description[64];
    char text2[16];
};

void OsSetGraphicsAdapterInfo(const OsGraphicsAdapterInfo& info);
void OsSetSoundDeviceInfo(const char* text1, const char* text2, u32 a, u32 b, u32 c);

// The machine's memory in bytes: total and available physical memory (sysinfo(2)).
struct OsMemoryStatusRec {
    u64 totalPhys;
    u64 availPhys;
};
void OsMemoryStatus(OsMemoryStatusRec* status);
// Tests: answer totalBytes as the total (and available) memory; 0 restores the machine's.
void OsMemoryStatusSetOverride(u64 totalBytes);

// Fills the record; measures the processor speed over about 100 ms.
void OsGetSystemInfo(OsSystemInfo* info);
// The same without the speed measurement (speed 0); quick, allocates nothing, and usable
// from the crash reporter.
void OsGetSystemInfoQuick(OsSystemInfo* info);

// Code-page class of the narrow code page (UTF-8 here, so 0); see the table in the source.
u32 OsGetLanguageFromCodePage();
u32 OsGetLanguageFromCodePageOf(u32 codePage);
// Language index (0 English ... 10 Russian) from the user's locale (LC_ALL, LC_MESSAGES,
// LANG in that order, as "ll_CC.charset@modifier").
u32 OsGetDefaultLanguage();
u32 OsGetLanguageFromLocale(const char* locale);
// 0 for North America, 1 for Korea, -1 otherwise, from the locale's territory.
i32 OsGetCountryGroup();
i32 OsGetCountryGroupFromLocale(const char* locale);

// A random (version 4) GUID; false and 16 zero bytes when no random bytes are available.
bool OsMakeGuid(u8 out[16]);

void OsGetComputerName(u32 units, char16_t* out);
void OsGetUserName(u32 units, char16_t* out);

// Lets every user of the machine read the file. Write access stays with its owner: the
// archive and the program image hold code that is run, so no other user may change them.
void OsOpenFileToEveryone(const char16_t* path);

// The operating system's version: the kernel release's first three numbers.
void OsGetVersionNumbers(u32* major, u32* minor, u32* build);
