/*
 * Builds a full-screen chooser from scene widgets and reports the outcome through one stored
 * completion. A listed file, a typed path and the cancel button all lead to Finish, which takes
 * the panel down and posts the completion to the scene. The panel and its message text belong to
 * the scene, so the reload count saved at opening tells whether those pointers still mean
 * anything.
 */
#include "app/PhotoPickerPanel.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/engine/PictureCodec.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Widgets.h"
#include "screens/TableLayout.h"
#include "screens/Widgets.h"

namespace fs {

// An empty variable counts as unset; with neither variable the current directory is used.
std::string PhotoPickerPanel::PicturesDir() {
    if (const char* dir = std::getenv("XDG_PICTURES_DIR"); dir && *dir)
        return dir;
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/Pictures";
    }
    return ".";
}

std::vector<std::string> PhotoPickerPanel::PictureFiles(const std::string& dir, size_t limit) {
    std::vector<std::string> out;
    // With an error code, a folder that is missing or can't be opened gives an empty range, so the
    // caller gets an empty list instead of an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        std::string ext = entry.path().extension().string();
        // Lower-casing lets "A.JPG" match; the unsigned char parameter matters because
        // std::tolower is undefined for negative char values.
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".png" || ext == ".jpg" || ext == ".jpeg")
            out.push_back(entry.path().string());
    }
    // Directory order is unspecified, so sorting has to come before the cut for the same files to
    // be offered each time.
    std::sort(out.begin(), out.end());
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

void PhotoPickerPanel::PickFromAlbum(float /*scale*/, Completion done) {
    // A panel left over from an earlier scene went with that scene.
    if (m_panel && m_sceneReloads != m_scene.reloadCount())
        m_panel = nullptr;
    // A chooser still open in this scene ends as cancelled first, so its caller gets an answer
    // before m_done is replaced.
    if (m_panel)
        Cancel();
    m_done = std::move(done);
    m_sceneReloads = m_scene.reloadCount();

    // Its own opaque panel over the whole screen, which takes every click under it.
    m_panel = &MakeBox(m_scene, nullptr, "PhotoPickerPanel", {}, layout::kWidth, layout::kHeight,
                       {0.05f, 0.1f, 0.18f, 1})
                   ->object();
    SetFont(MakeText(m_scene, m_panel, "Title", {0, 460, 0}, "Choose a picture"), 56, true);
    const std::vector<std::string> files = PictureFiles(PicturesDir(), 12);
    if (files.empty()) {
        MakeText(m_scene, m_panel, "Empty", {0, 250, 0},
                 "No pictures in " + PicturesDir() + ". Type a path below.");
    }
    for (size_t i = 0; i < files.size(); ++i) {
        // Four columns, filled row by row: i = 5 is column 1 of row 1, at x = -600 + 400 = -200
        // and y = 300 - 130 = 170. The limit of 12 files makes three rows, the last at y = 40,
        // above the path field; a higher limit needs a new layout.
        const float x = -600.0f + 400.0f * static_cast<float>(i % 4);
        const float y = 300.0f - 130.0f * static_cast<float>(i / 4);
        std::string label = std::filesystem::path(files[i]).filename().string();
        Button* b = MakeButton(m_scene, m_panel, "Picture" + std::to_string(i), {x, y, 0}, label,
                               [this, path = files[i]] { Choose(path); });
        // The button's callback holds its own copy of the path, since the file list ends with this
        // function.
        SetSize(&b->object(), 380, 90);
    }
    SetFont(MakeText(m_scene, m_panel, "PathLabel", {0, -190, 0},
                     "Or type the path of a PNG or JPEG file and press Enter:"),
            30, false);
    SceneObject* field = MakeGroup(m_scene, m_panel, "PathInput", {0, -250, 0});
    SetSize(field, 1500, 70);
    Text* ink = field->AddComponent<Text>();
    ink->color = {0.08f, 0.08f, 0.1f, 1};
    SetFont(ink, 30, false);
    InputField* input = field->AddComponent<InputField>();
    // Ending the edit with an empty field is not a choice, so no message appears for it.
    input->onEndEdit = [this](const std::string& path) {
        if (!path.empty())
            Choose(path);
    };
    m_message = MakeText(m_scene, m_panel, "PickMessage", {0, -320, 0});
    SetSize(&m_message->object(), 1700, 50);
    SetFont(m_message, 30, true);
    m_message->color = {1, 0.75f, 0.45f, 1};
    MakeButton(m_scene, m_panel, "CancelButton", {0, -400, 0}, "Cancel", [this] { Cancel(); });
    m_overlay.Open(m_panel);
}

// Only a file that decodes ends the pick; after a failure the panel, the overlay and m_done stay
// as they were for another try.
void PhotoPickerPanel::Choose(const std::string& path) {
    std::optional<Picture> picture = LoadPictureFile(path);
    if (!picture) {
        // The chooser stays open and says why, so the player can pick again or cancel.
        std::error_code ec;
        const bool exists = std::filesystem::is_regular_file(path, ec);
        Say(exists ? path + " is not a PNG or JPEG picture this game can read."
                   : "There is no picture file at " + path + ".");
        return;
    }
    Finish(PickOutcome::Selected, std::make_shared<const Picture>(std::move(*picture)));
}

std::string PhotoPickerPanel::message() const {
    // The reload count guards the read: after a reload m_message would point into the scene that
    // is gone.
    const bool live = m_panel && m_message && m_sceneReloads == m_scene.reloadCount();
    return live ? m_message->text : std::string();
}

void PhotoPickerPanel::Say(const std::string& message) {
    if (m_panel && m_sceneReloads == m_scene.reloadCount() && m_message)
        m_message->text = message;
}

void PhotoPickerPanel::Cancel() {
    Finish(PickOutcome::Cancelled, nullptr);
}

// The common end of a pick. The overlay leaves the panel stack before its root is destroyed, and
// m_message is cleared because its text went with the panel. Without a stored completion nothing
// is posted, so calling it again doesn't answer twice.
void PhotoPickerPanel::Finish(PickOutcome outcome, Sprite picture) {
    m_overlay.Close();
    if (m_panel) {
        m_scene.Destroy(m_panel);
        m_panel = nullptr;
    }
    m_message = nullptr;
    if (!m_done)
        return;
    // Moved out and then set to null, since a moved-from callback may still test as set. The
    // posted task owns the callback and the picture and needs nothing from this panel.
    Completion done = std::move(m_done);
    m_done = nullptr;
    m_scene.Post([done = std::move(done), outcome, picture] { done(outcome, picture); });
}

}  // namespace fs
