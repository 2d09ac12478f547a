// Screenshots of the alert windows with the fonts on: each alert the program shows, in each
// language the embedded texts have (their buttons' captions), keeps its message, question,
// link and captions inside their boxes and apart (Tests/Support/TextFit.h).
#include <gtest/gtest.h>

#include <string>

#include "Kx/Alert/AlertDlg.h"
#include "Kx/Ui/Shell/UiAlertTexts.h"
#include "Tests/Support/TextFit.h"
#include "Tests/Support/WindowFixture.h"

namespace AlertTextFitTests {

namespace {

class AlertTextFitTest : public WindowFixture {};

}  // namespace

TEST_F(AlertTextFitTest, EveryAlertInEveryLanguage) {
    for (const TestSupport::TextLocale& l : TestSupport::TEXT_LOCALES) {
        TestSupport::Locale language(l.locale);
        const std::string locale(l.locale, 5);
        {
            CAlertOk alert(UI_ALERT_NO_3D_OUTPUT, UI_ALERT_NO_3D_OUTPUT_URL);
            TestSupport::ExpectTextsFit(&alert, "AlertNo3dOutput." + locale);
        }
        {
            CAlertOk alert(UI_ALERT_DRIVER_ERROR, UI_ALERT_DRIVER_ERROR_URL);
            TestSupport::ExpectTextsFit(&alert, "AlertDriverError." + locale);
        }
        {
            CAlertYesNo alert(UI_ALERT_UNSUPPORTED_ADAPTER, UI_ALERT_CONTINUE_QUESTION, UI_ALERT_UNSUPPORTED_ADAPTER_URL);
            TestSupport::ExpectTextsFit(&alert, "AlertUnsupportedAdapter." + locale);
        }
    }
}

}  // namespace AlertTextFitTests
