// The page machine of the multi-page windows: the path taken, retraced by Back, pages spliced in
// by ReplaceState, and every misuse stopped.
#include <gtest/gtest.h>

#include <functional>

#include "Kx/Ui/Common/UiInterfaceState.h"
#include "Tests/Support/TestSupport.h"

namespace UiInterfaceStateTests {

namespace {

constexpr u32 NONE = UiInterfaceState::NONE;

// A misuse ends the process, so the body goes through RunChild. It must exit with 1 and print the
// failed condition, which makes sure it stopped at the expected check.
void ExpectFatal(const std::function<void()>& body, const char* text) {
    const auto r = TestSupport::RunChild(body);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(text), std::string::npos) << r.output;
}

TEST(UiInterfaceState, BackRetracesThePathTakenEvenAfterTheNextLinkChanged) {
    UiInterfaceState m(4, 0);
    m.SetNextState(1);
    EXPECT_EQ(m.Advance(), 1u);
    EXPECT_EQ(m.GetPrevState(), 0u);
    // Changes the link of page 0 while page 1 is shown. Back still returns to 0, and the next
    // Advance from there follows the new link to 3.
    m.SetNext(0, 3);
    EXPECT_EQ(m.Back(), 0u);
    EXPECT_EQ(m.GetNextState(), 3u);
    EXPECT_EQ(m.Advance(), 3u);
    EXPECT_EQ(m.GetPrevState(), 0u);
    // The last page: no next page.
    m.SetNextState(NONE);
    EXPECT_EQ(m.GetNextState(), NONE);
}

TEST(UiInterfaceState, ReplaceSplicesTheNewPageIntoThePath) {
    UiInterfaceState m(4, 0);
    m.SetNextState(1);
    m.Advance();
    // Page 2 takes the place of page 1: it inherits 0 as its previous page, and the next link of
    // page 0 now leads to 2. The result is 1 for a change and 0 when the page is already current.
    EXPECT_EQ(m.ReplaceState(2), 1u);
    EXPECT_EQ(m.GetState(), 2u);
    EXPECT_EQ(m.GetPrevState(), 0u);
    EXPECT_EQ(m.Back(), 0u);
    EXPECT_EQ(m.GetNextState(), 2u);
    // The current page again: nothing changes.
    EXPECT_EQ(m.ReplaceState(0), 0u);
    EXPECT_EQ(m.GetState(), 0u);
    EXPECT_EQ(m.GetNextState(), 2u);
}

TEST(UiInterfaceState, ReplaceFromAFirstPageWritesNoNextLink) {
    UiInterfaceState m(3, 0);
    EXPECT_EQ(m.ReplaceState(2), 1u);
    EXPECT_EQ(m.GetPrevState(), NONE);
    // GetNextState answers for the current page only, so each page is made current in turn.
    for (u32 s = 0; s < 3; ++s) {
        m.SetState(s);
        EXPECT_EQ(m.GetNextState(), NONE) << s;
    }
}

TEST(UiInterfaceState, MisusesStopTheProgram) {
    // The text names the check that must fail: fromState when there is no current page, newState
    // when the target is not a page.
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* text;
    } cases[] = {
        {"no state yet", [] { UiInterfaceState(3).GetNextState(); }, "ValidateState(fromState)"},
        {"no state yet, advance", [] { UiInterfaceState(3).Advance(); }, "ValidateState(fromState)"},
        {"initial out of range", [] { UiInterfaceState(3, 3); }, "ValidateState(newState)"},
        {"back from the first page", [] { UiInterfaceState(3, 0).Back(); }, "ValidateState(newState)"},
        {"advance from the last page",
         [] {
             UiInterfaceState m(3, 0);
             // NONE is accepted as a link and marks the last page; only the Advance that follows
             // it stops.
             m.SetNextState(NONE);
             m.Advance();
         },
         "ValidateState(newState)"},
        {"a page leading to itself", [] { UiInterfaceState(3, 1).SetNextState(1); }, "fromState != toState"},
        {"set state out of range", [] { UiInterfaceState(3).SetState(NONE); }, "ValidateState(newState)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ExpectFatal(k.body, k.text);
    }
}

}  // namespace

}  // namespace UiInterfaceStateTests
