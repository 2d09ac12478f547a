// Adapters: capability flags from scripted caps, video memory, the enumeration's skips, and
// the commands that probe adapters and modes, disable capabilities and report the driver.
#include "Base/Os/Linux/OsSysInfo.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrDevice.h"
#include "Tests/Engine/Gr/Dx9/Dx9TestUtil.h"

namespace Dx9EnumTests {

namespace {

using namespace Dx9Test;

class Dx9EnumTest : public Dx9Fixture {};

// Caps of a capable hardware adapter; the cases change one field at a time.
D3DCAPS9 FullCaps() {
    D3DCAPS9 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.DevCaps = D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.Caps2 = D3DCAPS2_FULLSCREENGAMMA;
    // POW2 alone limits textures to power-of-two sizes, and NONPOW2CONDITIONAL beside it relaxes
    // that under conditions. Bit 0x4000 is expected with both flags or with neither, but not with
    // POW2 alone.
    c.TextureCaps = D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_POW2;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFLINEAR;
    c.CubeTextureFilterCaps = D3DPTFILTERCAPS_MIPFPOINT;
    c.MaxAnisotropy = 16;
    c.MaxUserClipPlanes = 6;
    c.MaxTextureBlendStages = 8;
    // Lower than the eight blend stages, so the maxStages of 4 expected in ShaderConstantsAndBones
    // shows that this limit is the one that holds.
    c.MaxSimultaneousTextures = 4;
    c.VertexShaderVersion = D3DVS_VERSION(2, 0);
    c.PixelShaderVersion = D3DPS_VERSION(2, 0);
    c.MaxVertexShaderConst = 256;
    return c;
}

// The given caps replace the recording layer's own through overrideCaps. Tests that need another
// memory size, mode list or antialiasing support change the returned value before loading it.
D3d9AdapterConfig Adapter(const D3DCAPS9& caps, u32 vendor = 0, u32 device = 0, u64 version = 0) {
    D3d9AdapterConfig a;
    a.overrideCaps = true;
    a.caps = caps;
    a.vendorId = vendor;
    a.deviceId = device;
    a.driverVersion = version;
    a.videoMemoryMb = 256;
    return a;
}

// Makes the adapter the sole one, so index 0 must be it. The expectation does not stop the test:
// after a failed query the caller gets the zeroed info and its own checks fail too.
Dx9AdapterInfo Load(const D3d9AdapterConfig& a) {
    Reload({a});
    Dx9AdapterInfo info{};
    EXPECT_EQ(Dx9GetAdapterInfo(0, &info), 1u);
    return info;
}

TEST_F(Dx9EnumTest, EachCapabilityBitFollowsItsCap) {
    using Edit = void (*)(D3DCAPS9&);
    // With `on` set, every bit of `bit` must be present, otherwise none of them may be. A cap that
    // turns some bits on and others off therefore takes two rows: anisotropy 4 must give 0x2 and
    // must not give 0x4 or 0x8, while 8 gives 0x2 and 0x4, and the 16 of the full caps gives all
    // three.
    const struct {
        const char* what;
        Edit edit;
        u32 bit;
        bool on;
    } cases[] = {
        {"full", [](D3DCAPS9&) {}, 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x4000 | 0x8000 |
                                       0x10000 | 0x20000 | 0x400000 | 0x800000 | 0x2000000,
         true},
        {"no cube mip point", [](D3DCAPS9& c) { c.CubeTextureFilterCaps = 0; }, 0x1, false},
        {"anisotropy 4", [](D3DCAPS9& c) { c.MaxAnisotropy = 4; }, 0x2, true},
        {"anisotropy 4", [](D3DCAPS9& c) { c.MaxAnisotropy = 4; }, 0x4 | 0x8, false},
        {"anisotropy 8", [](D3DCAPS9& c) { c.MaxAnisotropy = 8; }, 0x2 | 0x4, true},
        {"anisotropy 8", [](D3DCAPS9& c) { c.MaxAnisotropy = 8; }, 0x8, false},
        {"anisotropy 2", [](D3DCAPS9& c) { c.MaxAnisotropy = 2; }, 0x2, false},
        {"no anisotropic filter", [](D3DCAPS9& c) { c.TextureFilterCaps = D3DPTFILTERCAPS_MIPFLINEAR; }, 0xE, false},
        {"no linear mips", [](D3DCAPS9& c) { c.TextureFilterCaps = D3DPTFILTERCAPS_MINFANISOTROPIC; }, 0x10, false},
        {"no gamma", [](D3DCAPS9& c) { c.Caps2 = 0; }, 0x20, false},
        {"no transform", [](D3DCAPS9& c) { c.DevCaps = D3DDEVCAPS_HWRASTERIZATION; }, 0x100, false},
        {"power-of-two only", [](D3DCAPS9& c) { c.TextureCaps = D3DPTEXTURECAPS_POW2; }, 0x4000, false},
        {"no size limits", [](D3DCAPS9& c) { c.TextureCaps = 0; }, 0x4000, true},
        {"ps 1.1", [](D3DCAPS9& c) { c.PixelShaderVersion = D3DPS_VERSION(1, 1); }, 0x8000 | 0x800000, true},
        {"ps 1.1", [](D3DCAPS9& c) { c.PixelShaderVersion = D3DPS_VERSION(1, 1); }, 0x10000 | 0x20000, false},
        {"ps 1.4", [](D3DCAPS9& c) { c.PixelShaderVersion = D3DPS_VERSION(1, 4); }, 0x8000 | 0x10000, true},
        {"ps 1.4", [](D3DCAPS9& c) { c.PixelShaderVersion = D3DPS_VERSION(1, 4); }, 0x20000, false},
        {"ps 1.0", [](D3DCAPS9& c) { c.PixelShaderVersion = D3DPS_VERSION(1, 0); }, 0x8000 | 0x800000 | 0x400000,
         false},
        {"vs 1.1 with ps 1.0",
         [](D3DCAPS9& c) {
             c.VertexShaderVersion = D3DVS_VERSION(1, 1);
             // The last row has vertex shader 1.1 too, but with pixel shader 2.0, and there both
             // bits are on. Here pixel shader 1.0 takes them away, so they depend on both
             // versions.
             c.PixelShaderVersion = D3DPS_VERSION(1, 0);
         },
         0x800000 | 0x400000, false},
        {"vs 1.0", [](D3DCAPS9& c) { c.VertexShaderVersion = D3DVS_VERSION(1, 0); }, 0x800000 | 0x400000, false},
        {"vs 1.1", [](D3DCAPS9& c) { c.VertexShaderVersion = D3DVS_VERSION(1, 1); }, 0x800000 | 0x400000, true},
    };
    for (const auto& c : cases) {
        D3DCAPS9 caps = FullCaps();
        c.edit(caps);
        D3d9AdapterConfig a = Adapter(caps);
        // Without multisampling and quality levels, none of the four antialiasing bits in 0x3C00
        // may appear, whatever the caps say; the Antialiasing test covers those bits.
        a.multiSample = false;
        a.maxMultiSampleQuality = 0;
        const Dx9AdapterInfo info = Load(a);
        EXPECT_EQ(info.devCaps & c.bit, c.on ? c.bit : 0u) << c.what << std::hex << " caps 0x" << info.devCaps;
        EXPECT_EQ(info.devCaps & 0x3C00, 0u) << c.what;
    }
}

TEST_F(Dx9EnumTest, ShaderConstantsAndBones) {
    // The constant count is raised to at least 96 and cut to at most 256, so 80 gives 96, 300
    // gives 256 and 200 stays. The bones fit three registers each above the first 53, rounded
    // down: (96 - 53) / 3 is 14, (256 - 53) / 3 is 67 and (200 - 53) / 3 is 49.
    const struct {
        u32 constants, want, bones;
    } cases[] = {{80, 96, 14}, {300, 256, 67}, {200, 200, 49}};
    for (const auto& c : cases) {
        D3DCAPS9 caps = FullCaps();
        caps.MaxVertexShaderConst = c.constants;
        Reload({Adapter(caps)});
        ASSERT_EQ(CreateContext(0), DDI_OK);
        const Dx9Context* context = Dx9DdiGetContext(0);
        EXPECT_EQ(context->info.maxVsConstants, c.want) << c.constants;
        EXPECT_EQ(context->info.vsLimit, 128u);
        EXPECT_EQ(context->maxBones, c.bones) << c.constants;
        EXPECT_EQ(context->info.maxStages, 4u);
        // Context 0 must be gone before the next case reloads the adapters and creates it again.
        EXPECT_EQ(DestroyContext(0), DDI_OK);
    }
    D3DCAPS9 caps = FullCaps();
    // Without vertex shaders both limits are 0, even though the caps still claim 256 constants:
    // the minimum of 96 does not apply.
    caps.VertexShaderVersion = 0;
    const Dx9AdapterInfo info = Load(Adapter(caps));
    EXPECT_EQ(info.maxVsConstants, 0u);
    EXPECT_EQ(info.vsLimit, 0u);
}

TEST_F(Dx9EnumTest, Antialiasing) {
    // Real multisampling gives all four bits and needs no quality table. Without it the bits
    // follow the quality levels, and the vendor decides what a level means: one level adds 0x800
    // for vendor 0x10DE but 0x1000 for 0x1002. With no levels there is neither a bit nor a table.
    const struct {
        bool multiSample;
        u32 vendor, levels, bits;
        const u32* table;
    } cases[] = {
        {true, 0x10DE, 4, 0x400 | 0x800 | 0x1000 | 0x2000, nullptr},
        {false, 0x10DE, 1, 0x400 | 0x800, g_dx9AaQualityNvidia},
        {false, 0x10DE, 2, 0x400 | 0x800 | 0x1000, g_dx9AaQualityNvidia},
        {false, 0x1002, 1, 0x400 | 0x1000, g_dx9AaQualityOther},
        {false, 0x1002, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        D3d9AdapterConfig a = Adapter(FullCaps(), c.vendor, 0x9999);
        a.multiSample = c.multiSample;
        a.maxMultiSampleQuality = c.levels;
        const Dx9AdapterInfo info = Load(a);
        EXPECT_EQ(info.devCaps & 0x3C00, c.bits) << std::hex << c.vendor << " " << c.levels;
        EXPECT_EQ(info.nonMaskableAa, c.table ? 1u : 0u);
        // Compares addresses: the info points at the shared table and holds no copy.
        EXPECT_EQ(info.aaQualityTable, c.table);
    }
    EXPECT_EQ(g_dx9AaQualityNvidia[3], 2u);
    EXPECT_EQ(g_dx9AaQualityOther[2], 1u);
}

TEST_F(Dx9EnumTest, VideoMemoryAndIdentity) {
    // A reported size of 0 becomes 512 MB. 4096 MB would be 2^32 bytes, which a u32 cannot hold,
    // so it is capped at 0xDFFFFFFF, while 1024 MB passes unchanged. The two 0x8086 devices get
    // fixed sizes of 16 and 64 MB in place of the configured 256.
    const struct {
        u32 vendor, device, megabytes, want;
    } cases[] = {
        {0, 0, 0, 512u << 20},
        {0, 0, 4096, 0xDFFFFFFF},
        {0, 0, 1024, 1024u << 20},
        {0x8086, 0x7800, 256, 16u << 20},
        {0x8086, 0x2582, 256, 64u << 20},
    };
    for (const auto& c : cases) {
        D3d9AdapterConfig a = Adapter(FullCaps(), c.vendor, c.device);
        a.videoMemoryMb = c.megabytes;
        EXPECT_EQ(Load(a).vidMem, c.want) << c.megabytes;
    }
    // An integrated adapter whose driver takes vertex shaders from the processor.
    D3DCAPS9 caps = FullCaps();
    caps.VertexShaderVersion = 0;
    caps.DevCaps = D3DDEVCAPS_HWRASTERIZATION;
    const Dx9AdapterInfo intel = Load(Adapter(caps, 0x8086, 0x2582, Version(6, 14, 10, 4906)));
    EXPECT_EQ(intel.compatFlags, 0x4000040u | 0x10000000 | 0x80 | 0x1);
    // The "no transform" and "vs 1.0" rows above lose these bits for lack of the same caps. This
    // adapter has them nonetheless, along with vertex shader version 1.1.
    EXPECT_EQ(intel.devCaps & 0x800100, 0x800100u);
    EXPECT_EQ(intel.vsVersion, D3DVS_VERSION(1, 1));
    EXPECT_EQ(intel.qualityA, 1u);
    EXPECT_EQ(intel.qualityB, 1u);
    EXPECT_EQ(std::u16string(intel.vendorName), u"Intel");
    EXPECT_EQ(std::u16string(intel.driverVersion), u"6.14.10.4906");
    // Loading the adapter also passes its ids and memory to the system information. They are read
    // here, before the next Reload brings in another adapter.
    OsSystemInfo sys;
    OsGetSystemInfoQuick(&sys);
    EXPECT_EQ(sys.adapterValue1, 0x8086u);
    EXPECT_EQ(sys.adapterValue2, 0x2582u);
    // The platform hears the memory before the compatibility flags replace it.
    EXPECT_EQ(sys.adapterVideoMemoryMb, 256u);
    // The layer's default adapter.
    Reload();
    Dx9AdapterInfo info{};
    ASSERT_EQ(Dx9GetAdapterInfo(0, &info), 1u);
    EXPECT_EQ(info.compatFlags, 0x1u);
    EXPECT_EQ(info.devCaps & 0x800000, 0x800000u);
    EXPECT_EQ(std::u16string(info.description), u"Recording adapter");
    // No user clip planes.
    caps = FullCaps();
    // An exact comparison, not a mask: a missing clip plane count sets 0x1 and no other flag.
    caps.MaxUserClipPlanes = 0;
    EXPECT_EQ(Load(Adapter(caps, 0x1234)).compatFlags, 0x1u);
}

TEST_F(Dx9EnumTest, AdaptersThatCannotDrawOrSayWhoTheyAreAreSkipped) {
    D3DCAPS9 software = FullCaps();
    software.DevCaps = 0;
    // The device ids 1, 2 and 3 tell the adapters apart. The middle one lacks hardware
    // rasterization, so list index 1 is Direct3D adapter 2: the list closes the gap, while
    // `adapter` keeps the original ordinal.
    Reload({Adapter(FullCaps(), 0x10DE, 1), Adapter(software, 0x10DE, 2), Adapter(FullCaps(), 0x10DE, 3)});
    EXPECT_EQ(Dx9AdapterCount(), 2u);
    Dx9AdapterInfo info{};
    ASSERT_EQ(Dx9GetAdapterInfo(1, &info), 1u);
    EXPECT_EQ(info.adapter, 2u);
    EXPECT_EQ(info.pciDeviceId, 3u);
    // The fault hits one GetAdapterIdentifier call, the first. Adapter 0 drops out and adapter 1
    // moves to index 0, which leaves index 1 past the end.
    LoadFault() = {"GetAdapterIdentifier", E_FAIL, 0, 1};
    Reload({Adapter(FullCaps(), 0x10DE, 1), Adapter(FullCaps(), 0x10DE, 2)});
    EXPECT_EQ(Dx9AdapterCount(), 1u);
    ASSERT_EQ(Dx9GetAdapterInfo(0, &info), 1u);
    EXPECT_EQ(info.adapter, 1u);
    EXPECT_EQ(Dx9GetAdapterInfo(1, &info), 0u);
}

TEST_F(Dx9EnumTest, ProbesOfAdaptersAndModes) {
    D3d9AdapterConfig a = Adapter(FullCaps(), 0x10DE, 0x0324);
    a.description = "Scripted adapter";
    a.videoMemoryMb = 128;
    a.modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8}};
    Reload({a});
    char16_t name[8];
    u32 caps = 0, memory = 0;
    auto probe = [&](u32 adapter) {
        // The 8 is the capacity of `name` in characters, terminator included, so "Scripted
        // adapter" comes back as the seven characters "Scripte".
        return Entry(0, Rec(DDI_CMD_ADAPTER_INFO).W(adapter).W(8).P(name).P(&caps).P(&memory));
    };
    EXPECT_EQ(probe(0), DDI_OK);
    EXPECT_EQ(std::u16string(name), u"Scripte");
    // Load sets up the same adapter again, so the probes that follow still see its two modes.
    EXPECT_EQ(caps, Load(a).devCaps);
    EXPECT_EQ(memory, 128u << 20);
    EXPECT_EQ(probe(1), DDI_NO_DEVICE);
    u32 out[4] = {};
    auto mode = [&](u32 adapter, u32 index) {
        // The results come as width, height, colour depth and refresh rate. X8R8G8B8 counts as 24
        // bits, since its X byte carries no colour.
        return Entry(0, Rec(DDI_CMD_ADAPTER_MODE).W(adapter).W(index).P(&out[0]).P(&out[1]).P(&out[2]).P(&out[3]));
    };
    EXPECT_EQ(mode(0, 1), DDI_OK);
    EXPECT_EQ(out[0], 1024u);
    EXPECT_EQ(out[1], 768u);
    EXPECT_EQ(out[2], 24u);
    EXPECT_EQ(out[3], 75u);
    EXPECT_EQ(mode(0, 2), DDI_BAD_INDEX);
    EXPECT_EQ(mode(1, 0), DDI_NO_DEVICE);
    // From here on Direct3D cannot be created, and that answer comes in place of any about the
    // adapter or mode. It stays last because the probes above need a working Direct3D.
    Dx9BindSetCreate(CreateNone);
    EXPECT_EQ(probe(0), DDI_NO_DIRECT3D);
    EXPECT_EQ(mode(0, 0), DDI_NO_DIRECT3D);
}

TEST_F(Dx9EnumTest, DisablingCapabilities) {
    ASSERT_EQ(CreateContext(2), DDI_OK);
    Dx9Context* context = Dx9DdiGetContext(2);
    const u32 before = context->info.devCaps;
    // The bits must be on at the start, or finding them off later would prove nothing.
    ASSERT_EQ(before & 0xC08000, 0xC08000u);
    const u32 mode = context->devMode;
    // Disabling 0x800000 takes 0x400000 with it, hence the mask 0xC00000. The reduced caps also
    // reach the metric of the context's display mode.
    EXPECT_EQ(Entry(2, Rec(DDI_CMD_DISABLE_CAPS).W(0x800000)), DDI_OK);
    EXPECT_EQ(context->info.devCaps, before & ~0xC00000u);
    ASSERT_TRUE(HasMetric(mode, GR_METRIC_CAPS));
    EXPECT_EQ(Core().metrics[mode][GR_METRIC_CAPS], before & ~0xC00000u);
    EXPECT_EQ(Core().marked, 0u);
    context->hasStencil = 1;
    EXPECT_EQ(Entry(2, Rec(DDI_CMD_DISABLE_CAPS).W(0x8000 | 0x20)), DDI_OK);
    // The first two bits stay off and 0x8000 and 0x20 join them, giving the mask 0xC08020. With
    // hasStencil set, the published metric also carries 0x200000.
    EXPECT_EQ(Core().metrics[mode][GR_METRIC_CAPS], (before & ~0xC08020u) | 0x200000);
    EXPECT_EQ(DestroyContext(2), DDI_OK);
}

TEST_F(Dx9EnumTest, DriverInformation) {
    // Build 6177 is the first of the two that counts as current; 6176, one lower, does not. The
    // last row has room for three characters and the terminator.
    const struct {
        u64 version;
        u32 capacity, current;
        std::u16string name;
    } cases[] = {
        {Version(6, 14, 10, 6177), 32, 1, u"NVIDIA"},
        {Version(6, 14, 10, 6176), 32, 0, u"NVIDIA"},
        {Version(6, 14, 10, 6177), 4, 1, u"NVI"},
    };
    for (const auto& c : cases) {
        Reload({Adapter(FullCaps(), 0x10DE, 0x0324, c.version)});
        ASSERT_EQ(CreateContext(0), DDI_OK);
        // Neither 0 nor 1, so a command that leaves the value unwritten fails the check. The x
        // characters in `name` do the same for a missing terminator.
        u32 current = 7;
        char16_t name[32];
        std::fill(std::begin(name), std::end(name), u'x');
        const Rec rec = Rec(DDI_CMD_DEVICE_INFO).P(&current).W(c.capacity).P(name);
        ASSERT_EQ(rec.Bytes().size(), (size_t)DDI_SIZE_DEVICE_INFO);
        EXPECT_EQ(Entry(0, rec), DDI_OK);
        EXPECT_EQ(current, c.current);
        EXPECT_EQ(std::u16string(name), c.name);
        EXPECT_EQ(DestroyContext(0), DDI_OK);
    }
}

// The graphics core's device on this back end: the interface is chosen by its probe, and the
// adapter query reads the configured adapter.
TEST_F(Dx9EnumTest, TheGraphicsDeviceRunsOnThisBackEnd) {
    D3d9AdapterConfig a = Adapter(FullCaps(), 0x10DE, 0x0324, Version(6, 14, 10, 6177));
    a.videoMemoryMb = 384;
    Reload({a});
    const u32 caps = Load(a).devCaps;
    PropContext* prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    // Kept so that the end of the test can put the earlier entry back for other tests.
    const GrDdiEntryProc previous = GrDeviceGetInterfaceEntry(GR_INTERFACE_D3D9);
    GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, Dx9DdiEntry);
    // Drops any choice made with the earlier entry, so the query below has to choose again with
    // the new one.
    GrDeviceResetInterfaceChoice();
    u32 queried = 0;
    u64 memory = 0;
    GrDeviceQueryAdapter(0, 0, 0, nullptr, &queried, &memory);
    EXPECT_EQ(queried, caps);
    EXPECT_EQ(memory, 384ull << 20);
    // The query only probes: it leaves no context behind.
    EXPECT_EQ(Dx9DdiContextSlots(), 0u);
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(GrDeviceGetInterface(device), GR_INTERFACE_D3D9);
    const Dx9Context* context = Dx9DdiGetContext(GrDeviceGetId(device));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->info.pciVendorId, 0x10DEu);
    // The live device holds one reference on the Direct3D binding, and destroying it must give
    // that back.
    EXPECT_EQ(Dx9BindRefCount(), 1u);
    GrDeviceDestroy(device);
    EXPECT_EQ(Dx9BindRefCount(), 0u);
    GrDeviceSetInterfaceEntry(GR_INTERFACE_D3D9, previous);
    // Reset after the entry is restored, so that no later test keeps the choice made here.
    GrDeviceResetInterfaceChoice();
    PropContextSet(nullptr);
    PropContextDestroy(prop);
}

}  // namespace

}  // namespace Dx9EnumTests
