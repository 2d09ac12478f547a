// The compass's parts on the graphics core as the program wires it, over the recording device,
// with the game interface's procedures of a test and the preferences loaded afresh (the parts
// read the north-up flag). The tables go with the test.
#pragma once

#include <gtest/gtest.h>

#include "Engine/Frame/FrText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModules.h"
#include "Engine/Gr/GrTexture.h"
#include "Kx/Main/MainWire.h"
#include "Kx/Param/Param.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Tests/Engine/Controls/CtlTestEnv.h"

namespace CompassTests {

class CompassFixture : public CtlTest::DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        MainWireGraphicsCore();
        PrefUnload();
        ParamParseText(u"-prefresetlocal");
        PrefLoad();
    }
    void TearDown() override {
        PrefUnload();
        GmSetUiProcs(nullptr);
        FrameSetFontProcs(nullptr);
        GrSetModuleProcs(nullptr);
        GrMaterialSetSlots(nullptr);
        GrTextureSetImageProcs(nullptr);
        DrawFixture::TearDown();
    }
};

}  // namespace CompassTests
