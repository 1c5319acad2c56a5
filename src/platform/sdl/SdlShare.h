#pragma once

#include "platform/services/ShareSheet.h"

namespace fs {

class SdlApp;

// The window's picture as the share screenshot: the scene as it is now, drawn at the window's
// pixel size.
class SdlScreenCapture : public ScreenCapture {
  public:
    explicit SdlScreenCapture(SdlApp& app) : m_app(app) {}
    std::optional<Picture> CaptureScreen() override;

  private:
    SdlApp& m_app;
};

// The desktop's clipboard through SDL.
class SdlClipboard : public Clipboard {
  public:
    void SetText(const std::string& text) override;
};

}  // namespace fs
