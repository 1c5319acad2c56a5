#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Picture.h"
#include "platform/sdl/DrawList.h"

namespace fs {

class TextCache;

// What the input is editing, so the field shows the text being typed and the IME composition.
struct EditState {
    const InputField* field = nullptr;
    std::string buffer;
    std::string composition;
};

// Maps world units (origin at the centre, y up) to the renderer's logical coordinates (origin
// top-left, y down) of a screen of width x height.
SDL_FPoint WorldToLogical(Vec3 world, float width, float height);
Vec3 LogicalToWorld(float x, float y, float width, float height);

// Draws a draw list with SDL's renderer in logical coordinates: images (pictures with pixels as
// cached textures, card faces and backs painted from their names, plain rectangles otherwise)
// tinted by their colour, turned and squashed by their box, partly filled by fillAmount; texts
// through SDL_ttf; sliders and text fields with their own parts.
class SceneRenderer {
  public:
    // Paints a named picture without pixels at w x h pixels; the renderer frees the surface.
    using Painter = std::function<SDL_Surface*(const std::string& name, int w, int h)>;

    SceneRenderer(SDL_Renderer* renderer, TextCache& text, float logicalWidth, float logicalHeight);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Prints the suits of card faces in four colours (clubs green, diamonds blue) or two.
    void SetFourColourSuits(bool on);
    bool fourColourSuits() const { return m_fourColours; }
    // Named pictures whose name starts with `prefix` are painted by `painter`.
    void AddPainter(std::string prefix, Painter painter);

    // Draws the background and `items` in order. `pixelScale` is output pixels per logical unit
    // (texts are rendered at that resolution); `seconds` drives the caret's blink.
    // The longest run of items from the start of the list that drew the same as in the frame
    // before is kept as a still layer, a texture of the output's size, and reused for as long
    // as those items stay the same: only what lies after it is drawn again.
    void Draw(const std::vector<DrawItem>& items, const EditState* edit, float pixelScale,
              double seconds);
    void SetBackground(Color colour);
    // Switches the still layer on or off (on by default); off, every frame is drawn whole.
    void SetStillLayer(bool on);
    // How many items of the last frame came from the still layer.
    size_t stillItems() const { return m_stillItems; }
    // Frees cached textures of pictures that are gone and of texts no longer shown.
    void EndFrame();

  private:
    struct PictureTexture {
        std::weak_ptr<const Picture> picture;
        SDL_Texture* texture = nullptr;
    };
    void DrawItems(const std::vector<DrawItem>& items, size_t from, size_t to,
                   const EditState* edit, double seconds);
    void FillBackground();
    // Draws the background and items [0, count) into the still layer; false when the output
    // cannot take a layer (the items then stay to be drawn directly).
    bool RenderLayer(const std::vector<DrawItem>& items, size_t count, const EditState* edit,
                     double seconds);
    void DropLayer();
    SDL_Texture* TextureFor(const Sprite& sprite);
    SDL_Texture* NamedTexture(const std::string& name);
    SDL_Texture* FromSurface(SDL_Surface* s);
    void DrawImage(const DrawItem& item, const BoxTransform& box);
    void DrawSlider(const DrawItem& item, const BoxTransform& box);
    void DrawSwitch(const DrawItem& item, const BoxTransform& box);
    void DrawInputField(const DrawItem& item, const BoxTransform& box, const EditState* edit,
                        double seconds);
    // Draws a text in the item's box; returns its width in the object's local units.
    float DrawText(const DrawItem& item, const BoxTransform& box, const std::string& text,
                   Color colour, float pad, bool wrap, int alignOverride);
    void Fan(const BoxTransform& box, const std::vector<SDL_FPoint>& boxPoints, Color colour,
             SDL_Texture* texture, SDL_FRect texRect);
    void WorldFan(const std::vector<Vec3>& points, Color colour);
    // The quad [u0, u1] x [v0, v1] of the box showing the whole texture (or a plain colour),
    // through SDL's copy calls where the box is a rectangle: much faster than triangles on the
    // software renderer.
    void Quad(const BoxTransform& box, float u0, float v0, float u1, float v1, Color colour,
              SDL_Texture* texture);

    SDL_Renderer* m_renderer;
    TextCache& m_text;
    float m_width, m_height;
    float m_pixelScale = 1;
    bool m_fourColours = false;
    std::map<const Picture*, PictureTexture> m_pictures;
    std::map<std::string, SDL_Texture*> m_named;  // nullptr: drawn as a plain rectangle
    std::vector<std::pair<std::string, Painter>> m_painters;
    SDL_Surface* m_paper = nullptr;  // the blank face every card face is painted on
    Color m_background{0, 0, 0, 1};
    bool m_layerOn = true;
    SDL_Texture* m_layer = nullptr;
    int m_layerW = 0, m_layerH = 0;
    std::vector<std::uint64_t> m_layerItems;  // the signatures of the items it holds
    std::vector<std::uint64_t> m_lastItems;   // the signatures of the frame before
    std::uint64_t m_frames = 0;
    size_t m_stillItems = 0;
    std::vector<SDL_Vertex> m_vertices;
    std::vector<int> m_indices;
};

}  // namespace fs
