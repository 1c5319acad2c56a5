#pragma once

#include <string>

namespace fs {

class Scene;
class SceneObject;
class Text;

// The coin-change notice: a line near the top, over every screen, shown for a moment.
class CoinNotice {
  public:
    // Builds the notice, hidden, as the last child of `parent` (so it lies over its siblings).
    void Build(Scene& scene, SceneObject* parent);
    // Shows `text` (does nothing before Build).
    void Show(const std::string& text);
    void Hide();

    SceneObject* root() const { return m_root; }
    Text* text() const { return m_text; }

  private:
    SceneObject* m_root = nullptr;
    Text* m_text = nullptr;
};

}  // namespace fs
