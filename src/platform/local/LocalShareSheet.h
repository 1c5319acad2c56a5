#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/services/MainThread.h"
#include "platform/services/ShareSheet.h"

namespace fs {

class Device;

// The share sheet of a desktop: the screenshot is saved as a PNG and the text beside it as a
// .txt file of the same name in the share folder, and the text goes to the clipboard. The sheet
// then reports CLOSED in a later frame. A file that cannot be written is logged; the text still
// reaches the clipboard and the sheet still closes.
class LocalShareSheet : public ShareSheet {
  public:
    // `folder` empty: nothing is written (runs that keep only the record below).
    LocalShareSheet(std::string folder, Clipboard* clipboard, const Device& device,
                    PostToMain post);

    void Share(const ShareContent& content, Done done) override;
    // The saved picture of the last share (or its text file when no picture was written).
    std::string SavedTo() const override {
        return m_lastFiles.empty() ? std::string() : m_lastFiles.front();
    }
    // Where shared texts go from now on.
    void SetClipboard(Clipboard* clipboard) { m_clipboard = clipboard; }

    // The user's share folder: $XDG_PICTURES_DIR/foursets, else ~/Pictures/foursets.
    static std::string DefaultFolder();

    // --- what was shared last ---
    int shareCount() const { return m_count; }
    const std::string& lastText() const { return m_lastText; }
    const std::vector<std::string>& lastFiles() const { return m_lastFiles; }

  private:
    std::string m_folder;
    Clipboard* m_clipboard;
    const Device& m_device;
    PostToMain m_post;
    int m_count = 0;
    std::string m_lastText;
    std::vector<std::string> m_lastFiles;
};

// The clipboard of a run without a window: keeps the text.
class RecordingClipboard : public Clipboard {
  public:
    void SetText(const std::string& text) override { this->text = text; }
    std::string text;
};

// The screen of a run without a window: a small picture of the table's cloth, so that a share
// has a screenshot to attach.
class HeadlessScreenCapture : public ScreenCapture {
  public:
    std::optional<Picture> CaptureScreen() override;
    int captureCount = 0;
};

}  // namespace fs
