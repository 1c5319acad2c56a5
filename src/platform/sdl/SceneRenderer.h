#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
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
    bool allSelected = false;  // the whole buffer is selected: typing or Backspace replaces it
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
    // Items that drew the same for a few frames are kept in a still layer, a texture of the
    // output's size, drawn over the background once and reused for as long as they stay the
    // same; the others are drawn over it every frame. An item stays out of the layer when it
    // covers part of one drawn before it that is not in the layer, so the picture is the same
    // as drawing every item in order.
    void Draw(const std::vector<DrawItem>& items, const EditState* edit, float pixelScale,
              double seconds);
    void SetBackground(Color colour);
    // Switches the still layer on or off (on by default); off, every frame is drawn whole.
    void SetStillLayer(bool on);
    // How many items of the last frame came from the still layer.
    size_t stillItems() const { return m_stillItems; }
    // How many times the still layer was drawn, since the renderer was made.
    std::uint64_t layerRenders() const { return m_layerRenders; }
    // Frees cached textures of pictures that are gone and of texts no longer shown.
    void EndFrame();

  private:
    struct PictureTexture {
        std::weak_ptr<const Picture> picture;
        SDL_Texture* texture = nullptr;
    };
    // A screen area in logical units.
    struct Bounds {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool Overlaps(const Bounds& o) const {
            return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
        }
    };
    // Where a text lies in its item's box (box coordinates) and the texture that shows it.
    struct TextQuad {
        SDL_Texture* texture = nullptr;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        float width = 0;  // in the object's local units
    };
    // Which items a layer holds (nonzero) and how many; `kept` is false when a wanted item had
    // to stay out because it covers one that is drawn every frame.
    struct LayerPlan {
        std::vector<char> held;
        size_t count = 0;
        bool kept = true;
    };

    void DrawOne(const DrawItem& item, const EditState* edit, double seconds);
    void DrawItems(const std::vector<DrawItem>& items, const std::vector<char>* skip,
                   const EditState* edit, double seconds);
    void FillBackground();
    // Fills `rect` (logical units) with `c`, blending only a colour that is not opaque.
    void FillRect(const SDL_FRect& rect, SDL_Color c);
    // Draws the background and the held items into the still layer; false when the output
    // cannot take a layer (the items then stay to be drawn directly).
    bool RenderLayer(const std::vector<DrawItem>& items, const std::vector<char>& held,
                     const EditState* edit, double seconds);
    // The items of `wanted` (in list order) a layer can hold: each one that covers no item
    // before it outside the layer.
    LayerPlan PlanLayer(const std::vector<Bounds>& bounds, const std::vector<char>& wanted) const;
    // The screen area the item's pixels can cover (a little more, never less).
    Bounds BoundsOf(const DrawItem& item);
    bool PlaceText(const DrawItem& item, const BoxTransform& box, const std::string& text,
                   float pad, bool wrap, int alignOverride, TextQuad* out);
    void DropLayer();
    // Frees the painted textures (card faces and backs) and the paper, to be painted anew.
    void DropNamed();
    // The size the card faces are painted at for the current pixel scale.
    int CardPixelsW() const;
    int CardPixelsH() const;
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
    std::vector<std::uint64_t> m_layerItems;  // the signatures of the items it holds, in order
    // How many frames before this one each drawn state (signature) was drawn in a row, and the
    // area it covers.
    std::unordered_map<std::uint64_t, int> m_ages;
    std::unordered_map<std::uint64_t, Bounds> m_bounds;
    std::uint64_t m_frames = 0;
    std::uint64_t m_layerRenders = 0;
    size_t m_stillItems = 0;
    std::vector<SDL_Vertex> m_vertices;
    std::vector<int> m_indices;
};

}  // namespace fs
