// The composite tests' ground: the content builder's composite content in a test archive, the
// graphics core on the recording back end with the image front end reading texture files, an
// interactive property context for the item and character clients (items are put in as the
// item client's messages would), and every handle closed and cache emptied at the end.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Base/Os/Linux/Exe/ExeTime.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrImage.h"
#include "Kx/Char/CharData.h"
#include "Kx/Composite/CompositeInt.h"
#include "Kx/Composite/CompositeModules.h"
#include "Kx/Item/ItemCliInt.h"
#include "Tests/Engine/Model/MdlTestUtil.h"
#include "Tests/Support/TestArchive.h"
#include "Tools/ContentBuilder/CbComposite.h"

namespace CompositeTest {

// An appearance word from its eight slots.
struct Look {
    u32 face = 0, hairColor = 0, hairStyle = 0, profession = 1, race = 0, height = 0, sex = 0, skin = 0;
    u32 Word() const {
        const u32 v[8] = {face, hairColor, hairStyle, profession, race, height, sex, skin};
        u32 w = 0;
        for (u32 slot = 0; slot < 8; ++slot)
            w |= CharDataAppearancePack(slot, v[slot]);
        return w;
    }
};

// An item of the content, by profession and type (the first with or without masks).
inline const CbCompositeItem& ContentItem(u32 profession, u32 type, bool masked = false) {
    if (const CbCompositeItem* i = CbCompositeFindItem(profession, type, masked))
        return *i;
    ADD_FAILURE() << "no item " << profession << " " << type;
    return CbCompositeContent().items[0];
}

// The content builder's composite content in the archive and the composite data loaded, the
// image front end reading texture files and the modification budget off. When it goes, the
// handles kept are closed, the caches emptied (no composite may outlive its handles) and the
// data's tables dropped.
class ContentScope {
public:
    explicit ContentScope(TestSupport::TestArchive& archive,
                          const std::map<u32, std::string>& files = CbCompositeContent().files) {
        static const GrTextureImageProcs image{GrImageReadData, GrImageReadCubeData, GrImageWriteFile};
        GrTextureSetImageProcs(&image);
        GrTextureSetModificationBudget(false);
        for (const auto& [id, bytes] : files)
            archive.Put(id, bytes);
        archive.WaitIdle();
        CompositeLoadData();
    }
    ~ContentScope() {
        Release();
        EXPECT_TRUE(IComposite::S().all.Empty()) << "a composite outlives its handles";
        IComposite::S().tables = {};
        GrTextureSetModificationBudget(true);
        GrTextureSetImageProcs(nullptr);
    }
    ContentScope(const ContentScope&) = delete;
    ContentScope& operator=(const ContentScope&) = delete;

    // Every handle closed, the caches emptied and the model files let go.
    void Release() {
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
            HandleClose(*it);
        m_handles.clear();
        CompositeReset();
        ModelFlushCache();
    }
    template <class H>
    H Keep(H handle) {
        m_handles.push_back(handle);
        return handle;
    }

private:
    std::vector<const void*> m_handles;
};

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive.Ok());
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        // An interactive context reads the time its event loop's tick sets; no loop runs here.
        TimeSetReal(ExeTimeGetFileTime(), ExeTimeGetMs());
        m_content.emplace(m_archive, ContentFiles());
    }
    // The files the archive holds: the whole composite content unless a test says otherwise.
    virtual const std::map<u32, std::string>& ContentFiles() const { return CbCompositeContent().files; }
    void TearDown() override {
        CompositeSetModuleProcs(nullptr);
        m_content.reset();
        PropContextSet(nullptr);
        PropContextDestroy(m_prop);
    }

    void Release() { m_content->Release(); }
    template <class H>
    H Keep(H handle) {
        return m_content->Keep(handle);
    }
    HCompositePlayer Player(const Look& look, u32 flags = 0, u32 resolution = 0, float* scale = nullptr) {
        const float origin[3] = {0, 0, 0};
        HModel model = nullptr;
        HCompositePlayer p = Keep(CompositeCreatePlayer(flags, resolution, look.Word(), origin, &model, scale));
        Keep(model);
        return p;
    }
    static u32 ProfessionOf(HCompositePlayer p) { return IComposite::LookupPlayer(p, false)->GetProfession(); }
    // An item as the item client's general part gives it.
    static void PutItem(u32 id, u32 fileId, u32 type, u32 flags, u32 colour = 0, u32 tint = 0) {
        ItemClient::SetGeneral(ItemClient::GeneralPart{id, fileId, type, tint, colour, 0, 0, flags, 0});
    }
    // Runs the queued rebuilds until none is left.
    static void Refresh() {
        for (u32 i = 0; i < 8 && !IComposite::S().updates.Empty(); ++i)
            CompositeRefreshPending();
    }

    MdlTest::BuildEnv m_env;
    TestSupport::TestArchive m_archive;
    PropContext* m_prop = nullptr;
    std::optional<ContentScope> m_content;
};

}  // namespace CompositeTest
