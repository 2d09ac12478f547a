// Driver compatibility: the built-in tables of vendors, device families, Windows versions and
// driver versions, and the flags and quality levels they give an adapter.
#include <cstring>

#include "Base/Os/Linux/OsStr.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

namespace {

// Turns an adapter's PCI ids and driver version into compatibility flags, two quality levels and a
// vendor name. Dx9CompatDetect reads the identifier and passes the ids to the device table, which
// yields a vendor class and a family. These two small numbers are the keys to everything after:
// class, family, Windows code and driver version select the rule flags, the family alone selects
// the quality levels, and the class alone selects the name. The tables are constant and the
// lookups keep no state, so a result depends only on the arguments and the tables.
struct VendorName {
    u32 vendorClass;
    const char16_t* name;
};

// Classes 1, 7 and 9 occur in the device table but have no entry here, so their name comes out
// empty.
constexpr VendorName VENDOR_NAMES[] = {
    {2, u"3dlabs"}, {3, u"AMD"}, {4, u"Intel"}, {5, u"matrox"}, {6, u"NVIDIA"}, {8, u"sis"},
};

// Both ends of the range are inclusive; a single device has low equal to high. Class and family
// are the numbers the rule, quality and name tables refer to, so renumbering one here means
// changing those tables too.
struct DeviceRow {
    u16 vendor, low, high;
    u8 vendorClass, family;
};

// Searched in order: every row of the vendor sets the class; the first whose range holds the
// device sets the family.
constexpr DeviceRow DEVICES[] = {
    {0x121A, 0x0003, 0x0004, 1, 1},  {0x121A, 0x0005, 0x0005, 1, 2},  {0x121A, 0x0007, 0x0007, 1, 3},
    {0x121A, 0x0009, 0x0009, 1, 4},  {0x3D3D, 0x0004, 0x0005, 2, 5},  {0x3D3D, 0x1004, 0x1004, 2, 5},
    {0x3D3D, 0x0007, 0x0007, 2, 6},  {0x3D3D, 0x0009, 0x0009, 2, 6},  {0x3D3D, 0x0100, 0x0100, 2, 6},
    {0x3D3D, 0x0301, 0x0301, 2, 6},  {0x3D3D, 0x3D04, 0x3D07, 2, 6},  {0x3D3D, 0x000A, 0x000A, 2, 7},
    {0x1002, 0x4742, 0x4750, 3, 8},  {0x1002, 0x4C47, 0x4C54, 3, 8},  {0x1002, 0x5041, 0x5058, 3, 9},
    {0x1002, 0x5245, 0x534E, 3, 9},  {0x1002, 0x4C46, 0x4C46, 3, 9},  {0x1002, 0x4335, 0x4337, 3, 10},
    {0x1002, 0x4337, 0x4337, 3, 11}, {0x1002, 0x4C59, 0x4C5A, 3, 11}, {0x1002, 0x4C57, 0x4C57, 3, 12},
    {0x1002, 0x4237, 0x4237, 3, 13}, {0x1002, 0x4437, 0x4437, 3, 13}, {0x1002, 0x5159, 0x515A, 3, 13},
    {0x1002, 0xCAB3, 0xCAB3, 3, 13}, {0x1002, 0x5144, 0x5144, 3, 14}, {0x1002, 0x5157, 0x5157, 3, 15},
    {0x1002, 0x4242, 0x4242, 3, 16}, {0x1002, 0x5148, 0x5155, 3, 16}, {0x1002, 0x4966, 0x496F, 3, 17},
    {0x1002, 0x4C64, 0x4C64, 3, 17}, {0x1002, 0x4C66, 0x4C66, 3, 17}, {0x1002, 0x4C67, 0x4C6F, 3, 17},
    {0x1002, 0x514D, 0x516D, 3, 18}, {0x1002, 0x5833, 0x5838, 3, 18}, {0x1002, 0x7834, 0x7834, 3, 18},
    {0x1002, 0x5960, 0x5964, 3, 19}, {0x1002, 0x5940, 0x5942, 3, 19}, {0x1002, 0x5D44, 0x5D44, 3, 19},
    {0x1002, 0x5C41, 0x5C41, 3, 19}, {0x1002, 0x5C43, 0x5C43, 3, 19}, {0x1002, 0x5C61, 0x5C63, 3, 19},
    {0x1002, 0x4150, 0x4152, 3, 20}, {0x1002, 0x4E44, 0x4E45, 3, 21}, {0x1002, 0x4E64, 0x4E65, 3, 21},
    {0x1002, 0x4E50, 0x4E50, 3, 21}, {0x1002, 0x4148, 0x4148, 3, 22}, {0x1002, 0x4168, 0x4168, 3, 22},
    {0x1002, 0x4E48, 0x4E49, 3, 22}, {0x1002, 0x4E4A, 0x4E4B, 3, 22}, {0x1002, 0x4E68, 0x4E6B, 3, 22},
    {0x1002, 0x5B60, 0x5B60, 3, 23}, {0x1002, 0x5B70, 0x5B70, 3, 23}, {0x1002, 0x5B64, 0x5B64, 3, 23},
    {0x1002, 0x5B74, 0x5B74, 3, 23}, {0x1002, 0x3E50, 0x3E50, 3, 24}, {0x1002, 0x3E70, 0x3E70, 3, 24},
    {0x1002, 0x3E54, 0x3E54, 3, 24}, {0x1002, 0x3E74, 0x3E74, 3, 24}, {0x1002, 0x4A48, 0x4A4E, 3, 25},
    {0x1002, 0x4A68, 0x4A6E, 3, 25}, {0x1002, 0x5548, 0x5554, 3, 25}, {0x1002, 0x5568, 0x5568, 3, 25},
    {0x8086, 0x7800, 0x7800, 4, 26}, {0x8086, 0x7120, 0x712A, 4, 27}, {0x8086, 0x1132, 0x1132, 4, 28},
    {0x8086, 0x2562, 0x2562, 4, 29}, {0x8086, 0x2582, 0x2582, 4, 30}, {0x8086, 0x2782, 0x2782, 4, 30},
    {0x8086, 0x2592, 0x2592, 4, 30}, {0x8086, 0x2792, 0x2792, 4, 30}, {0x8086, 0x2772, 0x2772, 4, 31},
    {0x8086, 0x2776, 0x2776, 4, 31}, {0x8086, 0x27A2, 0x27A2, 4, 31}, {0x8086, 0x27A6, 0x27A6, 4, 31},
    {0x8086, 0x2972, 0x2973, 4, 31}, {0x8086, 0x29A2, 0x29A3, 4, 32}, {0x8086, 0x2A02, 0x2A03, 4, 32},
    {0x8086, 0x2992, 0x2993, 4, 32}, {0x102B, 0x1000, 0x1001, 5, 33}, {0x102B, 0x0520, 0x0521, 5, 34},
    {0x102B, 0x0525, 0x0525, 5, 35}, {0x102B, 0x1525, 0x1525, 5, 36}, {0x102B, 0x1527, 0x1527, 5, 37},
    {0x102B, 0x2527, 0x2527, 5, 37}, {0x12D2, 0x0018, 0x0019, 6, 38}, {0x10DE, 0x0020, 0x0020, 6, 39},
    {0x10DE, 0x0028, 0x002D, 6, 40}, {0x10DE, 0x00A0, 0x00A0, 6, 40}, {0x10DE, 0x002E, 0x002F, 6, 40},
    {0x10DE, 0x0100, 0x010F, 6, 41}, {0x10DE, 0x0110, 0x011F, 6, 42}, {0x10DE, 0x0150, 0x015F, 6, 42},
    {0x10DE, 0x0170, 0x0173, 6, 42}, {0x10DE, 0x0174, 0x017C, 6, 45}, {0x10DE, 0x0180, 0x018F, 6, 42},
    {0x10DE, 0x0200, 0x020F, 6, 43}, {0x10DE, 0x0250, 0x025F, 6, 44}, {0x10DE, 0x0280, 0x028F, 6, 44},
    {0x10DE, 0x0300, 0x030F, 6, 46}, {0x10DE, 0x0310, 0x031F, 6, 46}, {0x10DE, 0x0321, 0x0324, 6, 47},
    {0x10DE, 0x0330, 0x0338, 6, 46}, {0x10DE, 0x0341, 0x0343, 6, 46}, {0x10DE, 0x031A, 0x031B, 6, 48},
    {0x10DE, 0x0324, 0x032C, 6, 48}, {0x10DE, 0x014F, 0x014F, 6, 49}, {0x10DE, 0x0221, 0x0221, 6, 49},
    {0x10DE, 0x00F3, 0x00F3, 6, 49}, {0x10DE, 0x0161, 0x0162, 6, 49}, {0x10DE, 0x0167, 0x0167, 6, 49},
    {0x10DE, 0x0164, 0x0164, 6, 49}, {0x10DE, 0x00F1, 0x00F2, 6, 50}, {0x10DE, 0x0140, 0x0148, 6, 50},
    {0x10DE, 0x0040, 0x004E, 6, 51}, {0x10DE, 0x00F0, 0x00F0, 6, 51}, {0x10DE, 0x00F9, 0x00F9, 6, 51},
    {0x10DE, 0x00C0, 0x00C1, 6, 51}, {0x10DE, 0x00C2, 0x00C2, 6, 51}, {0x10DE, 0x00C8, 0x00C8, 6, 51},
    {0x10DE, 0x00C9, 0x00C9, 6, 51}, {0x10DE, 0x0091, 0x0092, 6, 52}, {0x10DE, 0x0099, 0x0099, 6, 52},
    {0x5333, 0x8A20, 0x8A21, 7, 53}, {0x5333, 0x8A22, 0x8A23, 7, 54}, {0x5333, 0x8C10, 0x8C12, 7, 54},
    {0x5333, 0x9102, 0x9102, 7, 55}, {0x1039, 0x6300, 0x6300, 8, 56}, {0x1023, 0x9880, 0x9800, 9, 57},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(sizeof DEVICES / sizeof DEVICES[0] == 129);

// A driver version of four 16-bit parts, most significant first.
constexpr u64 V(u64 a, u64 b, u64 c, u64 d) {
    // The first part lands in the top bits, so a plain integer comparison orders versions part by
    // part: 4.14.10.9000 is below 6.0.0.0. Each part must stay below 65536 or it spills into its
    // neighbour. The parameters are 64 bits wide because shifting a 32-bit value by 48 is
    // undefined.
    return a << 48 | b << 32 | c << 16 | d;
}
constexpr u64 ANY_LOW = 0;
// Used as an exclusive bound, so it admits each version except the one with all bits set.
constexpr u64 ANY_HIGH = ~0ull;

// 0 in the class, family or Windows field matches anything; the driver version must lie in
// [low, bound). Every matching row adds its flags.
struct RuleRow {
    u8 vendorClass, family, windows;
    u64 low, bound;
    u32 flags;
};

constexpr RuleRow RULES[] = {
    {3, 8, 0, ANY_LOW, ANY_HIGH, 0x8000},
    {3, 9, 0, ANY_LOW, ANY_HIGH, 0x8000},
    {6, 38, 0, ANY_LOW, ANY_HIGH, 0x20},
    {6, 0, 0, ANY_LOW, V(6, 0, 0, 0), 0x4000},
    {6, 0, 0, V(4, 13, 1, 1240), V(4, 13, 1, 1241), 0x100},
    {6, 0, 0, V(5, 13, 1, 1240), V(5, 13, 1, 1241), 0x100},
    {6, 0, 0, ANY_LOW, V(6, 13, 10, 4072), 0x800000},
    {6, 41, 0, ANY_LOW, ANY_HIGH, 0x200000},
    {6, 42, 0, ANY_LOW, ANY_HIGH, 0x200000},
    {6, 43, 0, ANY_LOW, ANY_HIGH, 0x200000},
    {6, 43, 0, ANY_LOW, ANY_HIGH, 0x400},
    {6, 41, 0, ANY_LOW, ANY_HIGH, 0x1},
    {6, 42, 0, ANY_LOW, ANY_HIGH, 0x1},
    {6, 43, 0, ANY_LOW, ANY_HIGH, 0x1},
    {6, 44, 0, ANY_LOW, ANY_HIGH, 0x1},
    {6, 0, 0, ANY_LOW, ANY_HIGH, 0x1000000},
    {3, 13, 0, ANY_LOW, ANY_HIGH, 0x10},
    {3, 14, 0, ANY_LOW, ANY_HIGH, 0x10},
    {3, 15, 0, ANY_LOW, ANY_HIGH, 0x10},
    {6, 46, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 46, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {6, 47, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 47, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {6, 48, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 48, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {4, 0, 0, ANY_LOW, ANY_HIGH, 0x80},
    {6, 0, 2, ANY_LOW, ANY_HIGH, 0x2},
    {6, 0, 3, ANY_LOW, ANY_HIGH, 0x2},
    {3, 13, 0, V(4, 14, 10, 6094), V(4, 14, 10, 6497), 0x40},
    {3, 13, 0, V(6, 14, 10, 6094), V(6, 14, 10, 6497), 0x40},
    {3, 10, 0, V(4, 14, 10, 6094), V(4, 14, 10, 6497), 0x40},
    {3, 10, 0, V(6, 14, 10, 6094), V(6, 14, 10, 6497), 0x40},
    {4, 27, 0, ANY_LOW, ANY_HIGH, 0x1000},
    {6, 39, 0, ANY_LOW, ANY_HIGH, 0x1000},
    {6, 40, 0, ANY_LOW, ANY_HIGH, 0x1000},
    {6, 0, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x200},
    {6, 0, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x200},
    {3, 16, 0, ANY_LOW, ANY_HIGH, 0x20000},
    {3, 17, 0, ANY_LOW, ANY_HIGH, 0x20000},
    {3, 18, 0, ANY_LOW, ANY_HIGH, 0x20000},
    {3, 19, 0, ANY_LOW, ANY_HIGH, 0x20000},
    {4, 30, 0, ANY_LOW, ANY_HIGH, 0x4000040},
    {4, 31, 0, ANY_LOW, ANY_HIGH, 0x4000040},
    {4, 32, 0, ANY_LOW, ANY_HIGH, 0x4000040},
    {4, 26, 0, ANY_LOW, ANY_HIGH, 0x8000000},
    {4, 27, 0, ANY_LOW, ANY_HIGH, 0x8000000},
    {4, 28, 0, ANY_LOW, ANY_HIGH, 0x8000000},
    {4, 29, 0, ANY_LOW, ANY_HIGH, 0x8000000},
    {4, 30, 0, ANY_LOW, ANY_HIGH, 0x10000000},
    {4, 31, 0, ANY_LOW, ANY_HIGH, 0x10000000},
    {4, 32, 0, ANY_LOW, ANY_HIGH, 0x10000000},
    {3, 0, 1, V(4, 14, 1, 512), ANY_HIGH, 0x10800},
    {3, 0, 2, V(4, 14, 1, 512), ANY_HIGH, 0x10800},
    {3, 0, 3, V(4, 14, 1, 512), ANY_HIGH, 0x10800},
    {0, 0, 1, ANY_LOW, ANY_HIGH, 0x10800},
    {0, 0, 2, ANY_LOW, ANY_HIGH, 0x10800},
    {0, 0, 3, ANY_LOW, ANY_HIGH, 0x10800},
    {6, 0, 6, ANY_LOW, ANY_HIGH, 0x2000},
    {3, 0, 0, V(4, 14, 10, 0), V(4, 14, 10, 9138), 0x400000},
    {3, 0, 0, V(6, 14, 10, 0), V(6, 14, 10, 6476), 0x400000},
    {6, 0, 0, V(4, 14, 10, 0), V(4, 14, 10, 6176), 0x400000},
    {6, 0, 0, V(6, 14, 10, 0), V(6, 14, 10, 6177), 0x400000},
};
static_assert(sizeof RULES / sizeof RULES[0] == 62);

// Every matching row assigns; the last wins.
struct QualityRow {
    // An inclusive range of families.
    u8 first, last;
    u8 a, b;
};

// The ranges do not overlap at present, so their order has no effect. Families outside them, such
// as 18 or the unknown family 0, keep the defaults set by Dx9CompatQuality.
constexpr QualityRow QUALITIES[] = {
    {13, 15, 1, 0}, {16, 17, 1, 1}, {19, 24, 1, 1}, {30, 32, 1, 1}, {43, 44, 1, 1}, {46, 46, 1, 1},
    {49, 49, 1, 1}, {25, 25, 2, 2}, {50, 52, 2, 2}, {26, 29, 0, 0}, {38, 42, 0, 0}, {45, 45, 0, 1},
    {47, 48, 0, 1},
};

// The system's version as its version word gives it (low byte major, high byte minor):
// Windows 6.0.
constexpr u32 WINDOWS_VERSION_WORD = 0x0006;

// The code is what the Windows field of a rule row is compared with; 0 must stay unused here,
// since it means any system there.
struct WindowsRow {
    u16 word;
    u8 code;
};

// The minor version is in the high byte: 0x0A04 is 4.10, 0x5A04 is 4.90 and 0x0105 is 5.1.
constexpr WindowsRow WINDOWS[] = {
    {0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6},
};

}  // namespace

// This table and the next have four entries, so an index must be 0 to 3. A const at namespace
// scope is local to its file unless it is also declared extern.
const u32 g_dx9AaQualityNvidia[4] = {0, 1, 2, 2};
const u32 g_dx9AaQualityOther[4] = {0, 0, 1, 1};

// Writes both results in every case: 0 and 0 for an unlisted vendor, the class with family 0 for a
// listed vendor whose device is in no range.
void Dx9CompatFindFamily(u32 vendorId, u32 deviceId, u32* vendorClass, u32* family) {
    *vendorClass = 0;
    *family = 0;
    for (const DeviceRow& row : DEVICES) {
        if (row.vendor != vendorId)
            continue;
        *vendorClass = row.vendorClass;
        // The class is already set at this point, so a device too new or too rare for the table
        // still gets the rules that cover its whole vendor.
        if (deviceId >= row.low && deviceId <= row.high) {
            *family = row.family;
            // Stopping here lets a narrow row take precedence over a wider one further down:
            // vendor 0x1002, device 0x5157 gets family 15, though the later range 0x514D to 0x516D
            // would give 18. Reordering rows can therefore change families.
            return;
        }
    }
}

// An argument of 0 is not a wildcard; only a 0 in the row is. An unknown family thus matches only
// rows that leave the family open, and likewise for class and Windows code.
u32 Dx9CompatRuleFlags(u32 vendorClass, u32 family, u32 windowsCode, u64 driverVersion) {
    u32 flags = 0;
    for (const RuleRow& row : RULES) {
        if (row.vendorClass && row.vendorClass != vendorClass)
            continue;
        if (row.family && row.family != family)
            continue;
        if (row.windows && row.windows != windowsCode)
            continue;
        if (driverVersion < row.low || driverVersion >= row.bound)
            continue;
        // Flags are only ever added, so row order does not matter and a flag given by two rows
        // does no harm.
        flags |= row.flags;
    }
    return flags;
}

// Starts from 2 and 2, which stay when no range holds the family. Family 45, for example, ends
// with 0 and 1.
void Dx9CompatQuality(u32 family, u32* qualityA, u32* qualityB) {
    *qualityA = 2;
    *qualityB = 2;
    for (const QualityRow& row : QUALITIES)
        if (family >= row.first && family <= row.last) {
            *qualityA = row.a;
            *qualityB = row.b;
        }
}

// Returns a string literal, never null: the caller must not free it and can copy it without a
// check.
const char16_t* Dx9CompatVendorName(u32 vendorClass) {
    for (const VendorName& v : VENDOR_NAMES)
        if (v.vendorClass == vendorClass)
            return v.name;
    return u"";
}

// The version word is a constant, so the result is the same on each call: 0x0006 is found in the
// last row and gives 6. Rules for codes 1 to 3 therefore do not apply, while the one for code 6
// does.
u32 Dx9CompatWindowsCode() {
    for (const WindowsRow& row : WINDOWS)
        if (row.word == WINDOWS_VERSION_WORD)
            return row.code;
    return 0;
}

// The caller must have filled in the adapter and devType fields, which are read here. False means
// only that the identifier could not be read.
bool Dx9CompatDetect(IDirect3D9* d3d, Dx9AdapterInfo* info) {
    // Set before the early returns, so that flags and levels are defined on every path. A device
    // that is not HAL keeps these values and leaves with its ids, description, driver version and
    // vendor name untouched.
    info->compatFlags = 0;
    info->qualityA = info->qualityB = 2;
    if (info->devType != D3DDEVTYPE_HAL)
        return true;
    D3DADAPTER_IDENTIFIER9 id;
    const HRESULT hr = d3d->GetAdapterIdentifier(info->adapter, 0, &id);
    if (FAILED(hr)) {
        LogMsg(2, "Direct3D adapter %u: its identifier cannot be read (0x%x); the adapter is skipped",
               info->adapter, (u32)hr);
        return false;
    }
    info->pciDeviceId = id.DeviceId;
    info->pciVendorId = id.VendorId;
    // Forces a terminator into the last byte, so the conversion below cannot run past the array
    // even if the driver filled it completely.
    id.Description[sizeof id.Description - 1] = 0;
    OsStrToWide(info->description, id.Description, 128);
    const u64 v = id.DriverVersion;
    // Undoes the packing of V: 0x0006000E000A1620 prints as 6.14.10.5664. The top part needs no
    // mask because the shift leaves just its 16 bits.
    StrPrintf(info->driverVersion, 20, u"%u.%u.%u.%u", (u32)(v >> 48), (u32)(v >> 32) & 0xFFFF,
              (u32)(v >> 16) & 0xFFFF, (u32)v & 0xFFFF);
    u32 vendorClass, family;
    Dx9CompatFindFamily(id.VendorId, id.DeviceId, &vendorClass, &family);
    // The rules compare the packed version, not the printed text. COMPAT_NO_CLIP_PLANES is added
    // for every HAL adapter that gets this far, whichever rules match.
    info->compatFlags = Dx9CompatRuleFlags(vendorClass, family, Dx9CompatWindowsCode(), v) | COMPAT_NO_CLIP_PLANES;
    Dx9CompatQuality(family, &info->qualityA, &info->qualityB);
    // A class without a name stores an empty string; detection still succeeds.
    StrCopy(info->vendorName, Dx9CompatVendorName(vendorClass), 32);
    return true;
}
