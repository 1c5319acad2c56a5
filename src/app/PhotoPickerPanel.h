#pragma once

#include <string>
#include <vector>

#include "app/OwnedOverlay.h"
#include "platform/services/PhotoPicker.h"

namespace fs {

class Scene;
class SceneObject;
class Text;

// The desktop's photo picker: a panel of the game listing the pictures of the user's pictures
// folder ($XDG_PICTURES_DIR, or ~/Pictures), with a field for a typed path and a cancel button.
// A pick decodes the file through the bounded picture decoder; the completion arrives on a later
// frame with Selected or Cancelled; a file that does not decode (or is not there) keeps the
// chooser open with a line that says so.
class PhotoPickerPanel : public PhotoPicker {
  public:
    explicit PhotoPickerPanel(Scene& scene) : m_scene(scene) {}

    void AnchorAtLastTouch() override {}
    void PickFromAlbum(float scale, Completion done) override;

    // The picture files the panel offers: PNG and JPEG files of `dir`, sorted, at most `limit`.
    static std::vector<std::string> PictureFiles(const std::string& dir, size_t limit);
    static std::string PicturesDir();

    // Ends the open pick with this file (what a click on a listed file or Enter in the field
    // does); `Cancel` ends it with nothing.
    void Choose(const std::string& path);
    void Cancel();
    bool IsOpen() const { return m_panel != nullptr; }
    // Why the last choice was not taken ("" when none).
    std::string message() const;

  private:
    void Finish(PickOutcome outcome, Sprite picture);
    void Say(const std::string& message);

    Scene& m_scene;
    SceneObject* m_panel = nullptr;
    Text* m_message = nullptr;
    Completion m_done;
    int m_sceneReloads = -1;
    OwnedOverlay m_overlay{"PhotoPickerPanel", [this] { Cancel(); }};
};

}  // namespace fs
