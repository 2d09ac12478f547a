// The compatibility tables: families of PCI ids, the rules by driver version, the quality
// levels; expected values are read off the tables as written for the back end.
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace Dx9CompatTests {

namespace {

using namespace Dx9Test;

struct Detected {
    u32 vendorClass, family, flags, qualityA, qualityB;
};

Detected Detect(u32 vendor, u32 device, u64 version) {
    Detected d{};
    Dx9CompatFindFamily(vendor, device, &d.vendorClass, &d.family);
    d.flags = Dx9CompatRuleFlags(d.vendorClass, d.family, Dx9CompatWindowsCode(), version) | 0x1;
    Dx9CompatQuality(d.family, &d.qualityA, &d.qualityB);
    return d;
}

TEST(Dx9Compat, IdentitiesGiveFamiliesFlagsAndQualities) {
    const u64 nv = Version(6, 14, 10, 6177);
    const struct {
        u32 vendor, device;
        u64 version;
        Detected want;
    } cases[] = {
        // The first matching range wins: 4337 lies in both family 10 and 11.
        {0x1002, 0x4337, 0, {3, 10, 0x1, 2, 2}},
        // 0324 lies in families 47 and 48; class 6 always has 0x1000000, and 0x2000 on version 6.
        {0x10DE, 0x0324, nv, {6, 47, 0x1000000 | 0x2000 | 0x1, 0, 1}},
        {0x10DE, 0x031A, nv, {6, 46, 0x1000000 | 0x2000 | 0x1, 1, 1}},
        {0x1234, 0x5678, 0, {0, 0, 0x1, 2, 2}},
        {0x8086, 0x2582, 0, {4, 30, 0x4000040 | 0x10000000 | 0x80 | 0x1, 1, 1}},
        {0x8086, 0x7800, 0, {4, 26, 0x8000000 | 0x80 | 0x1, 0, 0}},
        {0x8086, 0x7125, 0, {4, 27, 0x1000 | 0x8000000 | 0x80 | 0x1, 0, 0}},
        // A known vendor with an unknown device: the class without a family.
        {0x8086, 0x9999, 0, {4, 0, 0x80 | 0x1, 2, 2}},
        {0x1002, 0x5144, 0, {3, 14, 0x10 | 0x1, 1, 0}},
        {0x1002, 0x4742, 0, {3, 8, 0x8000 | 0x1, 2, 2}},
        {0x1002, 0x514D, 0, {3, 16, 0x20000 | 0x1, 1, 1}},
        {0x1002, 0x5833, 0, {3, 18, 0x20000 | 0x1, 2, 2}},
        {0x10DE, 0x0200, nv, {6, 43, 0x200000 | 0x400 | 0x1000000 | 0x2000 | 0x1, 1, 1}},
        {0x10DE, 0x0174, nv, {6, 45, 0x1000000 | 0x2000 | 0x1, 0, 1}},
        {0x10DE, 0x0020, nv, {6, 39, 0x1000 | 0x1000000 | 0x2000 | 0x1, 0, 0}},
        {0x12D2, 0x0018, nv, {6, 38, 0x20 | 0x1000000 | 0x2000 | 0x1, 0, 0}},
        // The empty range only sets the class.
        {0x1023, 0x9850, 0, {9, 0, 0x1, 2, 2}},
    };
    for (const auto& c : cases) {
        const Detected d = Detect(c.vendor, c.device, c.version);
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.device);
        EXPECT_EQ(d.vendorClass, c.want.vendorClass);
        EXPECT_EQ(d.family, c.want.family);
        EXPECT_EQ(d.flags, c.want.flags) << std::hex << d.flags;
        EXPECT_EQ(d.qualityA, c.want.qualityA);
        EXPECT_EQ(d.qualityB, c.want.qualityB);
    }
}

// Every rule with a driver-version range: its flag at the lower bound and at bound - 1, and not
// at the bound.
TEST(Dx9Compat, VersionRangesHoldTheirLowerBoundAndNotTheirBound) {
    const struct {
        u32 vendor, device, flag;
        u64 low, bound;
    } rows[] = {
        {0x10DE, 0x0324, 0x4000, 0, Version(6, 0, 0, 0)},
        {0x10DE, 0x0324, 0x100, Version(4, 13, 1, 1240), Version(4, 13, 1, 1241)},
        {0x10DE, 0x0324, 0x100, Version(5, 13, 1, 1240), Version(5, 13, 1, 1241)},
        {0x10DE, 0x0324, 0x800000, 0, Version(6, 13, 10, 4072)},
        {0x10DE, 0x0300, 0x8, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673)},
        {0x10DE, 0x0324, 0x8, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673)},
        {0x10DE, 0x0325, 0x8, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673)},
        {0x10DE, 0x0100, 0x200, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673)},
        {0x10DE, 0x0100, 0x200, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673)},
        {0x1002, 0x4237, 0x40, Version(4, 14, 10, 6094), Version(4, 14, 10, 6497)},
        {0x1002, 0x4337, 0x40, Version(6, 14, 10, 6094), Version(6, 14, 10, 6497)},
        {0x1002, 0x4742, 0x400000, Version(4, 14, 10, 0), Version(4, 14, 10, 9138)},
        {0x1002, 0x4742, 0x400000, Version(6, 14, 10, 0), Version(6, 14, 10, 6476)},
        {0x10DE, 0x0324, 0x400000, Version(4, 14, 10, 0), Version(4, 14, 10, 6176)},
        {0x10DE, 0x0324, 0x400000, Version(6, 14, 10, 0), Version(6, 14, 10, 6177)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.vendor << ":" << r.device << " flag " << r.flag << " from "
                                        << r.low);
        EXPECT_TRUE(Detect(r.vendor, r.device, r.low).flags & r.flag);
        EXPECT_TRUE(Detect(r.vendor, r.device, r.bound - 1).flags & r.flag);
        EXPECT_FALSE(Detect(r.vendor, r.device, r.bound).flags & r.flag);
    }
    // The rows for the old Windows codes never match here.
    EXPECT_FALSE(Detect(0x1002, 0x4742, Version(4, 14, 1, 512)).flags & 0x10800);
    EXPECT_FALSE(Detect(0x1234, 0x1, 0).flags & 0x10800);
    EXPECT_FALSE(Detect(0x10DE, 0x0324, 0).flags & 0x2);
}

TEST(Dx9Compat, VendorNamesByClass) {
    EXPECT_EQ(std::u16string(Dx9CompatVendorName(6)), u"NVIDIA");
    EXPECT_EQ(std::u16string(Dx9CompatVendorName(3)), u"AMD");
    EXPECT_EQ(std::u16string(Dx9CompatVendorName(1)), u"");
    EXPECT_EQ(std::u16string(Dx9CompatVendorName(0)), u"");
}

}  // namespace

}  // namespace Dx9CompatTests
