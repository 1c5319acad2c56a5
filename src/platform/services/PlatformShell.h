#pragma once

#include <string>
#include <vector>

namespace fs {

// What the game asks of the system around it: open a web link, keep the screen awake during
// play, and show the store's rating prompt.
class PlatformShell {
  public:
    virtual ~PlatformShell() = default;
    virtual void OpenUrl(const std::string& url) = 0;
    virtual void SetScreenNeverSleeps() = 0;
    virtual void ShowRatingPrompt() = 0;
};

// Keeps what was asked, for tests and headless runs.
class RecordingPlatformShell : public PlatformShell {
  public:
    void OpenUrl(const std::string& url) override { openedUrls.push_back(url); }
    void SetScreenNeverSleeps() override { screenNeverSleeps = true; }
    void ShowRatingPrompt() override { ++ratingPrompts; }

    std::vector<std::string> openedUrls;
    bool screenNeverSleeps = false;
    int ratingPrompts = 0;
};

}  // namespace fs
