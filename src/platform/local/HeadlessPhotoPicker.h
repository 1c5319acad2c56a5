#pragma once

#include <optional>
#include <string>

#include "platform/services/PhotoPicker.h"

namespace fs {

class Scene;

// The picker without a window: every pick ends Cancelled unless a file has been handed in with
// SetNextFile, which the next pick then decodes (Selected, or Failed when it does not decode).
// The completion is posted to the scene, so it runs in a later frame as on a device.
class HeadlessPhotoPicker : public PhotoPicker {
  public:
    explicit HeadlessPhotoPicker(Scene& scene) : m_scene(scene) {}

    // The file the next pick returns; used once.
    void SetNextFile(std::string path) { m_nextFile = std::move(path); }

    void AnchorAtLastTouch() override { ++m_anchorCount; }
    void PickFromAlbum(float scale, Completion done) override;

    int anchorCount() const { return m_anchorCount; }
    int pickCount() const { return m_pickCount; }
    float lastScale() const { return m_lastScale; }

  private:
    Scene& m_scene;
    std::optional<std::string> m_nextFile;
    int m_anchorCount = 0;
    int m_pickCount = 0;
    float m_lastScale = 0;
};

}  // namespace fs
