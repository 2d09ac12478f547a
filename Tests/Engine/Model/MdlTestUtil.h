// Shared by the model tests: log capture and small fixtures of packed models.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrModules.h"
#include "Tests/Support/GrFake.h"
#include "Tools/ModelPack/ModelPack.h"

namespace MdlTest {

// Collects the messages logged while it lives.
class LogCapture {
public:
    LogCapture() : m_q(LogQueueOpen(0)) {}
    ~LogCapture() { LogQueueClose(m_q); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        u32 severity;
        while (const char16_t* text = LogQueueRead(m_q, &severity))
            out.emplace_back(text, text + std::char_traits<char16_t>::length(text));
        return out;
    }
    bool Has(const std::string& prefix) {
        for (const std::string& s : Take())
            if (s.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

private:
    LogQueue* m_q;
};

// What building models needs: a device on the recording back end and the graphics core's own
// geoset and model creation in the module table.
class BuildEnv {
public:
    BuildEnv() {
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, GrGeosetCreate);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, GrModelCreateWith);
    }
    ~BuildEnv() {
        GrFake::SetModuleProc(&GrModuleProcs::geosetCreate, nullptr);
        GrFake::SetModuleProc(&GrModuleProcs::modelCreate, nullptr);
    }
    BuildEnv(const BuildEnv&) = delete;
    BuildEnv& operator=(const BuildEnv&) = delete;

private:
    GrFake::ScopedDevice m_device;
};

// A geoset of `quads` x 1 quads in a strip, with t texture sets, tangents and two groups.
inline MpGeoset StripGeoset(u32 quads, u32 texSets, bool tangents) {
    MpGeoset g;
    u32 v = 2 * (quads + 1);
    for (u32 i = 0; i <= quads; ++i)
        for (u32 j = 0; j < 2; ++j) {
            g.positions.insert(g.positions.end(), {(float)i, (float)j, 0.25f * (float)(i % 3)});
            g.normals.insert(g.normals.end(), {0.0f, 0.6f, -0.8f});
            g.tangents.insert(g.tangents.end(), {1.0f, 0.0f, 0.0f});
            g.bitangents.insert(g.bitangents.end(), {0.0f, 0.0f, 1.0f});
        }
    for (u32 s = 0; s < texSets; ++s)
        for (u32 k = 0; k < v; ++k)
            g.uvs.insert(g.uvs.end(), {(float)(k / 2) * 0.37f - 1.0f + (float)s, (float)(k % 2) * 0.5f});
    g.texSets = texSets;
    for (u32 i = 0; i < quads; ++i) {
        u16 a = (u16)(2 * i), b = (u16)(a + 1), c = (u16)(a + 2), d = (u16)(a + 3);
        g.indexes.insert(g.indexes.end(), {a, c, b, b, c, d});
    }
    if (tangents)
        g.flags |= 0x8;
    g.groupCounts = {(u16)(v / 2), (u16)(v - v / 2)};
    g.groupValues = {7, 9};
    g.transforms = {3, 1, 4};
    std::array<u8, 12> kept{};
    kept[0] = 1;
    kept[5] = 0xAB;
    g.kept = {kept};
    g.copied = 0x1234;
    return g;
}

}  // namespace MdlTest
