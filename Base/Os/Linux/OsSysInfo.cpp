/*
 * Answers questions about the machine and its user from CPUID, uname, sysinfo, the environment and
 * the password database. The graphics and sound back ends hand their descriptions over first;
 * these wait in statics until OsGetSystemInfoQuick copies them into the record, so a record filled
 * earlier shows them as zeros. OsGetSystemInfo runs that same quick fill and then adds a timed
 * clock measurement. The language and country functions share one locale splitter, and each has a
 * variant that takes the locale text directly instead of reading the environment.
 */
#include "Base/Os/Linux/OsSysInfo.h"

#include <cpuid.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <x86intrin.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Os/Linux/OsAnsi.h"
#include "Base/Os/Linux/OsStr.h"

namespace {

OsGraphicsAdapterInfo s_adapter;
char s_soundText1[24];
char s_soundText2[16];
u32 s_soundWord;

// Clears the whole buffer first, so every byte after the text is zero and the last one stays a
// terminator. A null source leaves an empty text. cap must be at least 1, since cap - 1 would wrap
// at 0.
void CopyText(char* dst, size_t cap, const char* src) {
    std::memset(dst, 0, cap);
    if (src)
        std::strncpy(dst, src, cap - 1);
}

// Leaves s on the first character that is no digit, which lets the caller test for a following
// dot. Without digits it gives 0 and does not move.
u32 ParseNumber(const char*& s) {
    u32 v = 0;
    while (*s >= '0' && *s <= '9')
        v = v * 10 + (u32)(*s++ - '0');
    return v;
}

// The locale string that names the user's language.
const char* UserLocale() {
    // The first variable that is set and not empty wins; one set to an empty text counts as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && value[0])
            return value;
    }
    return "";
}

// Splits "ll_CC" into two terminated codes of at most three letters, so both buffers need 4 bytes.
// "de_AT.UTF-8" gives "de" and "AT"; "C" gives no language and false. The country may be empty
// even when the result is true.
bool LocalePart(const char* locale, char* lang, char* country) {
    lang[0] = country[0] = 0;
    size_t i = 0;
    while (locale[i] >= 'a' && locale[i] <= 'z' && i < 3) {
        lang[i] = locale[i];
        ++i;
    }
    lang[i] = 0;
    if (locale[i] == '_') {
        size_t j = 0;
        ++i;
        while (locale[i] >= 'A' && locale[i] <= 'Z' && j < 3)
            country[j++] = locale[i++];
        country[j] = 0;
    }
    return lang[0] != 0;
}

}  // namespace

void OsSetGraphicsAdapterInfo(const OsGraphicsAdapterInfo& info) {
    s_adapter = info;
    // The caller's arrays may be full to the last byte, so the copies are terminated here.
    s_adapter.description[sizeof(s_adapter.description) - 1] = 0;
    s_adapter.text2[sizeof(s_adapter.text2) - 1] = 0;
}

void OsSetSoundDeviceInfo(const char* text1, const char* text2, u32 a, u32 b, u32 c) {
    CopyText(s_soundText1, sizeof(s_soundText1), text1);
    CopyText(s_soundText2, sizeof(s_soundText2), text2);
    // c sits from bit 0, a from bit 4 and b from bit 16: a = 1, b = 2, c = 3 gives 0x20013.
    // Nothing is masked, so the fields stay apart only while c is below 16 and a below 4096.
    s_soundWord = c | ((a | (b << 12)) << 4);
}

// Reads the release from left to right and goes on only while the cursor stands on a dot:
// "6.8.0-45-generic" gives 6, 8 and 0, while "6.8-rc1" leaves the build at 0. If uname fails, all
// three are 0.
void OsGetVersionNumbers(u32* major, u32* minor, u32* build) {
    *major = *minor = *build = 0;
    utsname name;
    if (uname(&name) != 0)
        return;
    const char* s = name.release;
    *major = ParseNumber(s);
    if (*s == '.')
        *minor = ParseNumber(++s);
    if (*s == '.')
        *build = ParseNumber(++s);
}

namespace {
// 0 means no override. Relaxed access is enough because no other data is published along with the
// value.
std::atomic<u64> s_memoryOverride{0};
}  // namespace

void OsMemoryStatus(OsMemoryStatusRec* status) {
    u64 forced = s_memoryOverride.load(std::memory_order_relaxed);
    if (forced) {
        status->totalPhys = forced;
        status->availPhys = forced;
        return;
    }
    status->totalPhys = 0;
    status->availPhys = 0;
    struct sysinfo sys;
    if (sysinfo(&sys) == 0) {
        // sysinfo counts in blocks of mem_unit bytes; the products are formed in 64 bits so that
        // large memories do not overflow.
        u64 unit = sys.mem_unit ? sys.mem_unit : 1;
        status->totalPhys = (u64)sys.totalram * unit;
        status->availPhys = ((u64)sys.freeram + (u64)sys.bufferram) * unit;
    }
}

void OsMemoryStatusSetOverride(u64 totalBytes) {
    s_memoryOverride.store(totalBytes, std::memory_order_relaxed);
}

void OsGetSystemInfoQuick(OsSystemInfo* info) {
    // Every probe below may fail and simply leave its fields alone, so they must start at zero.
    std::memset(info, 0, sizeof(*info));
    info->version = OS_SYSTEM_INFO_VERSION;
    info->size = OS_SYSTEM_INFO_SIZE;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    info->processorCount = (u16)(cpus > 0 ? cpus : 1);

    unsigned a, b, c, d;
    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf && __get_cpuid(0, &a, &b, &c, &d)) {
        // CPUID leaf 0 returns the vendor text in the register order EBX, EDX, ECX.
        std::memcpy(info->processorVendor + 0, &b, 4);
        std::memcpy(info->processorVendor + 4, &d, 4);
        std::memcpy(info->processorVendor + 8, &c, 4);
    }
    unsigned features = 0, ecxFeatures = 0, extFeatures = 0;
    if (maxLeaf >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
        info->processorSignature = (u16)(a & 0xFFF);
        features = d;
        ecxFeatures = c;
    }
    // The extended leaves have a maximum of their own, which must be asked before leaf 0x80000001
    // is read.
    if ((unsigned)__get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u && __get_cpuid(0x80000001u, &a, &b, &c, &d))
        extFeatures = d;
    u16 bits = 0;
    if (std::memcmp(info->processorVendor, "AuthenticAMD", 12) == 0 && (extFeatures & 0x80000000u))
        bits |= OS_CPU_AMD_3DNOW;
    if (features & (1u << 15))
        bits |= OS_CPU_CMOV;
    if (ecxFeatures & (1u << 7))
        bits |= OS_CPU_ECX7;
    if (features & (1u << 28))
        bits |= OS_CPU_HTT;
    if (features & (1u << 23))
        bits |= OS_CPU_MMX;
    if (features & (1u << 18))
        bits |= OS_CPU_PSN;
    if (features & (1u << 25))
        bits |= OS_CPU_SSE;
    if (features & (1u << 26))
        bits |= OS_CPU_SSE2;
    if (ecxFeatures & 1u)
        bits |= OS_CPU_SSE3;
    if (features & (1u << 4))
        bits |= OS_CPU_TSC;
    info->processorFeatures = bits;

    u32 major, minor, build;
    OsGetVersionNumbers(&major, &minor, &build);
    info->osMajor = (u8)major;
    info->osMinor = (u8)minor;
    info->osBuild = build;

    struct sysinfo sys;
    // Shifting by 20 turns bytes into whole megabytes: 16 GiB gives 16384.
    if (sysinfo(&sys) == 0)
        info->physicalMemoryMb = (u32)(((u64)sys.totalram * (sys.mem_unit ? sys.mem_unit : 1)) >> 20);

    info->directXLevel = OS_DIRECTX_LEVEL_9;
    info->adapterValue1 = s_adapter.value1;
    info->adapterValue2 = s_adapter.value2;
    info->adapterVideoMemoryMb = s_adapter.videoMemoryMb;
    std::memcpy(info->adapterDescription, s_adapter.description, sizeof(info->adapterDescription));
    // Sized by the source, which is 16 bytes against 20 in the record; the last four stay zero
    // from the memset.
    std::memcpy(info->adapterText2, s_adapter.text2, sizeof(s_adapter.text2));
    std::memcpy(info->soundText1, s_soundText1, sizeof(info->soundText1));
    std::memcpy(info->soundText2, s_soundText2, sizeof(info->soundText2));
    info->soundWord = s_soundWord;
}

void OsGetSystemInfo(OsSystemInfo* info) {
    OsGetSystemInfoQuick(info);
    if (!(info->processorFeatures & OS_CPU_TSC))
        return;
    // Count time-stamp ticks over at least 100 ms, starting on a clock edge.
    u32 start = ExeTimeGetMs();
    while (ExeTimeGetMs() == start) {
    }
    start = ExeTimeGetMs();
    const u64 t0 = __rdtsc();
    u32 elapsed;
    while ((elapsed = ExeTimeGetMs() - start) < 100) {
        // Sleeping may overshoot the 100 ms, so the division below uses the elapsed time actually
        // read.
        usleep(1000);
    }
    const u64 ticks = __rdtsc() - t0;
    // Ticks divided by (ms * 1000) are MHz. The added elapsed * 100 is a tenth of a MHz, so a
    // value just short of a whole number rounds up: 299995000 ticks in 100 ms give 3000, not 2999.
    info->processorSpeed = (u16)((ticks + (u64)elapsed * 100) / ((u64)elapsed * 1000));
}

// These classes are a different numbering from the language indexes of OsGetLanguageFromLocale:
// code page 949 is 2 here, while "ko" is 1 there.
u32 OsGetLanguageFromCodePageOf(u32 codePage) {
    switch (codePage) {
        case 932:
            return 5;
        case 936:
            return 4;
        case 949:
            return 2;
        case 950:
            return 3;
        case 1250:
            return 6;
        case 1251:
            return 7;
        case 1252:
            return 1;
        default:
            return 0;
    }
}

u32 OsGetLanguageFromCodePage() {
    return OsGetLanguageFromCodePageOf(65001);  // the narrow text is UTF-8
}

// The language alone decides except for "zh", which needs its territory: "zh_TW" gives 6, "zh_SG"
// gives 7 and a bare "zh" gives 0. Anything not in the table also gives 0, the same as English.
u32 OsGetLanguageFromLocale(const char* locale) {
    char lang[4], country[4];
    if (!locale || !LocalePart(locale, lang, country))
        return 0;
    struct Row {
        const char* lang;
        u32 index;
    };
    static const Row rows[] = {{"ca", 5}, {"es", 5}, {"eu", 5}, {"gl", 5}, {"de", 3}, {"fr", 2},
                               {"it", 4}, {"ja", 8}, {"ko", 1}, {"pl", 9}, {"ru", 10}};
    for (const Row& row : rows) {
        if (std::strcmp(lang, row.lang) == 0)
            return row.index;
    }
    if (std::strcmp(lang, "zh") == 0) {
        if (!std::strcmp(country, "CN") || !std::strcmp(country, "SG"))
            return 7;
        if (!std::strcmp(country, "TW") || !std::strcmp(country, "HK") || !std::strcmp(country, "MO"))
            return 6;
    }
    return 0;
}

u32 OsGetDefaultLanguage() {
    return OsGetLanguageFromLocale(UserLocale());
}

// Only the territory counts, so "fr_CA" gives 0 and "en_GB" gives -1, but a locale without a
// leading language is refused first.
i32 OsGetCountryGroupFromLocale(const char* locale) {
    char lang[4], country[4];
    if (!locale || !LocalePart(locale, lang, country))
        return -1;
    // Countries of the North American numbering plan (telephone country code 1).
    static const char* const northAmerica[] = {"US", "CA", "PR", "VI", "GU", "AS", "MP", "BS", "BB",
                                               "AG", "AI", "BM", "VG", "KY", "DM", "DO", "GD", "JM",
                                               "MS", "KN", "LC", "VC", "TT", "TC", "SX"};
    for (const char* code : northAmerica) {
        if (std::strcmp(country, code) == 0)
            return 0;
    }
    return std::strcmp(country, "KR") == 0 ? 1 : -1;
}

i32 OsGetCountryGroup() {
    return OsGetCountryGroupFromLocale(UserLocale());
}

bool OsMakeGuid(u8 out[16]) {
    // Anything short of the full 16 bytes counts as failure, and the buffer is cleared so that no
    // partly random GUID gets out.
    if (getrandom(out, 16, 0) != 16) {
        std::memset(out, 0, 16);
        return false;
    }
    out[7] = (u8)((out[7] & 0x0F) | 0x40);  // version 4 (Data3's high nibble, stored little-endian)
    out[8] = (u8)((out[8] & 0x3F) | 0x80);  // variant 1
    return true;
}

void OsGetComputerName(u32 units, char16_t* out) {
    if (!units)
        return;
    // The zeroed extra byte keeps the name terminated even when gethostname fills all 64 bytes.
    char name[65] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        name[0] = 0;
    // Keeps at most the first 16 bytes of the host name.
    name[16] = 0;
    OsStrToWide(out, name, units);
}

void OsGetUserName(u32 units, char16_t* out) {
    if (!units)
        return;
    char name[258] = {};
    passwd entry;
    passwd* found = nullptr;
    // Holds the strings that entry points to, so it must live until pw_name has been copied.
    char buf[1024];
    // If the lookup fails or finds nobody, USER is used instead; without that the name is empty.
    if (getpwuid_r(getuid(), &entry, buf, sizeof(buf), &found) == 0 && found && found->pw_name)
        std::strncpy(name, found->pw_name, 257);
    else if (const char* user = std::getenv("USER"))
        std::strncpy(name, user, 257);
    OsStrToWide(out, name, units);
}

void OsOpenFileToEveryone(const char16_t* path) {
    char narrow[OS_ANSI_PATH_BYTES];
    if (!OsPathToNarrow(narrow, sizeof(narrow), path))
        return;
    struct stat st;
    // Only read bits are added: mode 0640 becomes 0644. The mask 07777 drops the file-type bits
    // that st_mode also carries.
    if (stat(narrow, &st) == 0)
        chmod(narrow, (st.st_mode & 07777) | 0444);
}
