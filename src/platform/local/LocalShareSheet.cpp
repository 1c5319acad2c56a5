/*
 * Carries out a share without a real dialog: it records the text, writes the files when a folder
 * is set, hands the text to the clipboard and posts the CLOSED answer. File failures do not
 * interrupt that sequence. The headless capture supplies a plain picture for runs that have no
 * window.
 */
#include "platform/local/LocalShareSheet.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/engine/Log.h"
#include "platform/engine/PictureCodec.h"
#include "platform/services/Device.h"

namespace fs {

namespace {
// A stream that could not be opened ignores the write and tests false, so one check at the end
// covers both steps.
bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}
}  // namespace

LocalShareSheet::LocalShareSheet(std::string folder, Clipboard* clipboard, const Device& device,
                                 PostToMain post)
    : m_folder(std::move(folder)),
      m_clipboard(clipboard),
      m_device(device),
      m_post(std::move(post)) {}

std::string LocalShareSheet::DefaultFolder() {
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && *pictures)
        return (std::filesystem::path(pictures) / "foursets").string();
    const char* home = std::getenv("HOME");
    // Without HOME the folder is relative to the working directory: ./Pictures/foursets.
    std::filesystem::path base = home && *home ? home : ".";
    return (base / "Pictures" / "foursets").string();
}

void LocalShareSheet::Share(const ShareContent& content, Done done) {
    ++m_count;
    // The record of the last share is replaced before the folder is looked at, so it is kept even
    // when nothing is written.
    m_lastText = content.text;
    m_lastFiles.clear();
    if (!m_folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(m_folder, ec);
        // Named after the device's time; a second share within the same second gets a suffix.
        const LocalDateTime t = m_device.Now();
        char stem[40];
        std::snprintf(stem, sizeof stem, "foursets-%04d%02d%02d-%02d%02d%02d", t.year, t.month,
                      t.day, t.hour, t.minute, t.second);
        std::filesystem::path base = std::filesystem::path(m_folder) / stem;
        // Either file being present rules out the stem, so a picture and its text share one
        // suffix. If only foursets-20240305-070809.txt exists, both new files end in -2. An error
        // during the check counts as absent and ends the search.
        for (int n = 2; std::filesystem::exists(base.string() + ".png", ec) ||
                        std::filesystem::exists(base.string() + ".txt", ec);
             ++n) {
            base = std::filesystem::path(m_folder) / (std::string(stem) + "-" + std::to_string(n));
        }
        const std::string png = base.string() + ".png";
        const std::string txt = base.string() + ".txt";
        if (content.screenshot) {
            // An empty result means there is no picture to write; it is logged like a failed
            // write.
            std::vector<std::uint8_t> bytes = EncodePng(*content.screenshot);
            if (!bytes.empty() && WriteFile(png, bytes.data(), bytes.size()))
                m_lastFiles.push_back(png);
            else
                Log::Error("share: cannot write ", png);
        }
        // Written after the picture, because SavedTo returns the first entry of the list.
        if (WriteFile(txt, content.text.data(), content.text.size()))
            m_lastFiles.push_back(txt);
        else
            Log::Error("share: cannot write ", txt);
    }
    if (m_clipboard)
        m_clipboard->SetText(content.text);
    // Captures the callback alone, not the sheet, so the answer does not depend on the sheet still
    // existing.
    m_post([done = std::move(done)] {
        if (done)
            done(ShareResult::CLOSED);
    });
}

std::optional<Picture> HeadlessScreenCapture::CaptureScreen() {
    ++captureCount;
    Picture p;
    p.name = "screen";
    p.width = 192;
    p.height = 108;
    // Four bytes a pixel: 192 * 108 * 4 = 82944, filled below with one opaque colour.
    p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = 13;
        p.rgba[i + 1] = 77;
        p.rgba[i + 2] = 46;
        p.rgba[i + 3] = 255;
    }
    return p;
}

}  // namespace fs
