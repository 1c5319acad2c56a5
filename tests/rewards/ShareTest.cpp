#include "platform/engine/Widgets.h"
#include "rewards/RewardsFixture.h"
#include "screens/ShareService.h"
#include "screens/TableOverlays.h"

namespace fs {
namespace {

using test::RewardsFixture;

// Notes what the screen showed when it was captured.
class WatchingCapture : public ScreenCapture {
  public:
    std::optional<Picture> CaptureScreen() override {
        UIManager* ui = UIManager::m_instance;
        shareViewShown = ui->panels().Get<FinishOverlay>()->shareView()->activeInHierarchy();
        rankingShown = ui->panels().Get<FinishOverlay>()->ranking()->activeInHierarchy();
        return inner.CaptureScreen();
    }
    HeadlessScreenCapture inner;
    bool shareViewShown = false;
    bool rankingShown = true;
};

class Sharing : public RewardsFixture {
  protected:
    void SetUp() override {
        Launch();
        ShareService::m_instance->m_screenCapture = &capture;
        ui().FinishGamePanel();
    }
    WatchingCapture capture;
};

TEST_F(Sharing, TheScreenshotShowsTheShareViewAndTheFinishPanelComesBack) {
    ui().panels().Get<FinishOverlay>()->shareText()->text = "I won!";
    ui().ShareScreenButton();
    EXPECT_TRUE(capture.shareViewShown);
    EXPECT_FALSE(capture.rankingShown);
    // The text runs straight into the store link.
    const std::string expected = "I won!" + ShareService::m_instance->m_storeLink;
    EXPECT_EQ(session->share().lastText(), expected);
    EXPECT_EQ(session->clipboard().text, expected);
    EXPECT_FALSE(log->Contains("Finished sharing"));  // the sheet answers in a later frame
    RunFor(0.1);
    EXPECT_TRUE(log->Contains("Finished sharing"));
    EXPECT_TRUE(log->Contains("Share Result = CLOSED"));
    EXPECT_TRUE(ui().panels().Get<FinishOverlay>()->ranking()->activeSelf());
    EXPECT_FALSE(ui().panels().Get<FinishOverlay>()->shareView()->activeSelf());
    EXPECT_EQ(ui().TopPanel(), ui().RootOf<FinishOverlay>());
    // The finish panel says what became of the share (this session keeps no files).
    EXPECT_EQ(ui().panels().Get<FinishOverlay>()->shareResult()->text,
              "Shared: the message is on the clipboard.");
}

}  // namespace
}  // namespace fs
