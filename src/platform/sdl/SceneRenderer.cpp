#include "platform/sdl/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/CardArt.h"
#include "platform/sdl/TextCache.h"

namespace fs {

namespace {

// Card faces and backs are painted for the output: 256 x 363 pixels at a pixel scale of 2 (a
// 3840 x 2160 output, where a card shows 240 pixels wide), in proportion below that, so that a
// face is painted a little larger than it ever shows and the 53 of them stay small in memory.
constexpr int kCardPixelsW = 256;
constexpr int kCardPixelsH = 363;
constexpr int kCardPixelsMinW = 48;
constexpr float kCardPixelsScale = 2;
constexpr float kPi = std::numbers::pi_v<float>;
// The height of a line of text, in font sizes.
constexpr float kLineHeight = 1.17f;

Uint8 Channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

SDL_Color ToSdl(Color c) {
    return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
}

Color WithAlpha(Color c, float alpha) {
    c.a *= alpha;
    return c;
}

float Length(Vec3 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The point where a ray from the box centre at `deg` clockwise from the top leaves the box.
SDL_FPoint RadialEdge(float deg) {
    float a = deg * kPi / 180;
    float dx = std::sin(a), dy = std::cos(a);
    float t = std::min(std::fabs(dx) > 1e-6f ? 0.5f / std::fabs(dx) : 1e6f,
                       std::fabs(dy) > 1e-6f ? 0.5f / std::fabs(dy) : 1e6f);
    return {dx * t, dy * t};
}

}  // namespace

SDL_FPoint WorldToLogical(Vec3 world, float width, float height) {
    return {world.x + width / 2, height / 2 - world.y};
}

Vec3 LogicalToWorld(float x, float y, float width, float height) {
    return {x - width / 2, height / 2 - y, 0};
}

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, TextCache& text, float logicalWidth,
                             float logicalHeight)
    : m_renderer(renderer), m_text(text), m_width(logicalWidth), m_height(logicalHeight) {}

SceneRenderer::~SceneRenderer() {
    for (auto& [p, t] : m_pictures)
        SDL_DestroyTexture(t.texture);
    DropNamed();
    DropLayer();
}

void SceneRenderer::DropNamed() {
    for (auto& [n, t] : m_named)
        SDL_DestroyTexture(t);
    m_named.clear();
    SDL_FreeSurface(m_paper);
    m_paper = nullptr;
}

int SceneRenderer::CardPixelsW() const {
    const float w = static_cast<float>(kCardPixelsW) * m_pixelScale / kCardPixelsScale;
    return std::clamp(static_cast<int>(std::lround(w)), kCardPixelsMinW, kCardPixelsW);
}

int SceneRenderer::CardPixelsH() const {
    return static_cast<int>(
        std::lround(static_cast<double>(CardPixelsW()) * kCardPixelsH / kCardPixelsW));
}

void SceneRenderer::SetFourColourSuits(bool on) {
    if (on == m_fourColours)
        return;
    m_fourColours = on;
    m_layerItems.clear();  // the faces in it are of the other colours
    for (auto it = m_named.begin(); it != m_named.end();) {
        if (ParseCardName(it->first)) {
            SDL_DestroyTexture(it->second);
            it = m_named.erase(it);
        } else {
            ++it;
        }
    }
}

void SceneRenderer::AddPainter(std::string prefix, Painter painter) {
    m_painters.emplace_back(std::move(prefix), std::move(painter));
}

SDL_Texture* SceneRenderer::FromSurface(SDL_Surface* s) {
    if (!s)
        return nullptr;
    // In the window's own pixel order, so the software renderer blends without converting.
    if (SDL_Surface* native = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0)) {
        SDL_FreeSurface(s);
        s = native;
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(m_renderer, s);
    SDL_FreeSurface(s);
    if (t)
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

SDL_Texture* SceneRenderer::NamedTexture(const std::string& name) {
    if (auto it = m_named.find(name); it != m_named.end())
        return it->second;
    SDL_Texture* t = nullptr;
    if (auto card = ParseCardName(name)) {
        if (!m_paper)
            m_paper = PaintCardPaper(CardPixelsW(), CardPixelsH());
        t = FromSurface(PaintCardFace(m_text, *card, m_fourColours, m_paper));
    } else if (name == "card back") {
        t = FromSurface(PaintCardBack(CardPixelsW(), CardPixelsH()));
    } else {
        for (const auto& [prefix, painter] : m_painters) {
            if (name.compare(0, prefix.size(), prefix) == 0) {
                t = FromSurface(painter(name, CardPixelsW(), CardPixelsW()));
                break;
            }
        }
    }
    m_named[name] = t;
    return t;
}

SDL_Texture* SceneRenderer::TextureFor(const Sprite& sprite) {
    if (!sprite)
        return nullptr;
    const Picture& p = *sprite;
    if (p.width > 0 && p.height > 0 &&
        p.rgba.size() == static_cast<size_t>(p.width) * p.height * 4) {
        auto it = m_pictures.find(&p);
        if (it != m_pictures.end() && it->second.picture.lock() == sprite)
            return it->second.texture;
        if (it != m_pictures.end()) {
            SDL_DestroyTexture(it->second.texture);
            m_pictures.erase(it);
        }
        SDL_Texture* t = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32,
                                           SDL_TEXTUREACCESS_STATIC, p.width, p.height);
        if (t) {
            SDL_UpdateTexture(t, nullptr, p.rgba.data(), p.width * 4);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        }
        m_pictures[&p] = {sprite, t};
        return t;
    }
    if (p.name.empty())
        return nullptr;
    return NamedTexture(p.name);
}

void SceneRenderer::Fan(const BoxTransform& box, const std::vector<SDL_FPoint>& pts, Color colour,
                        SDL_Texture* texture, SDL_FRect tr) {
    if (pts.size() < 3)
        return;
    SDL_Color c = ToSdl(colour);
    if (c.a == 0)
        return;
    m_vertices.clear();
    m_indices.clear();
    for (const SDL_FPoint& p : pts) {
        SDL_Vertex v;
        v.position = WorldToLogical(box.At(p.x, p.y), m_width, m_height);
        v.color = c;
        v.tex_coord = {(p.x - tr.x) / tr.w, 1 - (p.y - tr.y) / tr.h};
        m_vertices.push_back(v);
    }
    for (int i = 1; i + 1 < static_cast<int>(pts.size()); ++i) {
        m_indices.insert(m_indices.end(), {0, i, i + 1});
    }
    SDL_RenderGeometry(m_renderer, texture, m_vertices.data(), static_cast<int>(m_vertices.size()),
                       m_indices.data(), static_cast<int>(m_indices.size()));
}

void SceneRenderer::WorldFan(const std::vector<Vec3>& points, Color colour) {
    BoxTransform identity{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<SDL_FPoint> pts;
    pts.reserve(points.size());
    for (Vec3 p : points)
        pts.push_back({p.x, p.y});
    Fan(identity, pts, colour, nullptr, {0, 0, 1, 1});
}

void SceneRenderer::Quad(const BoxTransform& box, float u0, float v0, float u1, float v1,
                         Color colour, SDL_Texture* texture) {
    SDL_Color c = ToSdl(colour);
    if (c.a == 0)
        return;
    float w = Length(box.ax), h = Length(box.ay);
    float dot = box.ax.x * box.ay.x + box.ax.y * box.ay.y;
    bool rectangular = w > 0 && h > 0 && std::fabs(dot) <= 1e-4f * w * h;
    if (!rectangular) {
        Fan(box, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}, colour, texture,
            {u0, v0, u1 - u0, v1 - v0});
        return;
    }
    SDL_FPoint centre = WorldToLogical(box.At((u0 + u1) / 2, (v0 + v1) / 2), m_width, m_height);
    SDL_FRect dst{0, 0, w * (u1 - u0), h * (v1 - v0)};
    dst.x = centre.x - dst.w / 2;
    dst.y = centre.y - dst.h / 2;
    // Clockwise degrees on the screen (y down) of the box's x axis.
    double angle = std::atan2(-box.ax.y, box.ax.x) * 180 / kPi;
    bool upright = std::fabs(angle) < 0.01;
    if (!upright) {
        // Turned: triangles (SDL's turned copy is slower still on the software renderer).
        Fan(box, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}, colour, texture,
            {u0, v0, u1 - u0, v1 - v0});
        return;
    }
    if (!texture) {
        FillRect(dst, c);
        return;
    }
    SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(texture, c.a);
    SDL_RenderCopyF(m_renderer, texture, nullptr, &dst);
}

namespace {
// A layer with more items than the one in use is drawn only when it holds this many more, so
// that items joining one by one do not redraw it every frame.
constexpr size_t kLayerGain = 8;
// A layer of fewer items is not worth its copy.
constexpr size_t kMinLayerItems = 8;
// An item joins the layer once it has drawn the same for this many frames before: what moves
// every frame or every other stays out, and does not redraw the layer each time it moves.
constexpr int kSettleFrames = 4;
// Logical units added around an item's area, for the pixels rounding and filtering touch.
constexpr float kBoundsMargin = 2;
}  // namespace

void SceneRenderer::SetBackground(Color colour) {
    if (colour.r == m_background.r && colour.g == m_background.g && colour.b == m_background.b)
        return;
    m_background = colour;
    m_layerItems.clear();
}

void SceneRenderer::SetStillLayer(bool on) {
    m_layerOn = on;
    if (!on)
        DropLayer();
}

void SceneRenderer::DropLayer() {
    if (m_layer)
        SDL_DestroyTexture(m_layer);
    m_layer = nullptr;
    m_layerW = m_layerH = 0;
    m_layerItems.clear();
}

void SceneRenderer::FillRect(const SDL_FRect& rect, SDL_Color c) {
    // An opaque colour hides what lies under it: filled without blending, which on the
    // software renderer is a plain fill instead of a blend of every pixel.
    const bool opaque = c.a == 255;
    if (opaque)
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a);
    SDL_RenderFillRectF(m_renderer, &rect);
    if (opaque)
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
}

void SceneRenderer::FillBackground() {
    FillRect({0, 0, m_width, m_height},
             {Channel(m_background.r), Channel(m_background.g), Channel(m_background.b), 255});
}

void SceneRenderer::DrawOne(const DrawItem& item, const EditState* edit, double seconds) {
    BoxTransform box = item.box;
    // Seen from behind (a card past its quarter turn): draw it unmirrored.
    if (box.Mirrored())
        box.ax = box.ax * -1;
    if (item.image)
        DrawImage(item, box);
    if (item.slider)
        DrawSlider(item, box);
    if (item.inputField)
        DrawInputField(item, box, edit, seconds);
    if (item.text && !item.inputField)
        DrawText(item, box, item.text->text, WithAlpha(item.text->color, item.alpha), 0, item.sized,
                 -1);
}

void SceneRenderer::DrawItems(const std::vector<DrawItem>& items, const std::vector<char>* skip,
                              const EditState* edit, double seconds) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (!skip || !(*skip)[i])
            DrawOne(items[i], edit, seconds);
    }
}

bool SceneRenderer::RenderLayer(const std::vector<DrawItem>& items, const std::vector<char>& held,
                                const EditState* edit, double seconds) {
    // The layer has the output's pixels, so that putting it on screen is a plain copy.
    const int w = static_cast<int>(std::lround(m_width * m_pixelScale));
    const int h = static_cast<int>(std::lround(m_height * m_pixelScale));
    if (w <= 0 || h <= 0)
        return false;
    if (!m_layer || w != m_layerW || h != m_layerH) {
        DropLayer();
        // In the window's own format, so that the copy moves rows without converting pixels.
        SDL_Window* window = SDL_RenderGetWindow(m_renderer);
        Uint32 format = window ? SDL_GetWindowPixelFormat(window)
                               : static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN);
        if (format == SDL_PIXELFORMAT_UNKNOWN || SDL_ISPIXELFORMAT_INDEXED(format) ||
            SDL_BYTESPERPIXEL(format) != 4)
            format = SDL_PIXELFORMAT_ARGB8888;
        m_layer = SDL_CreateTexture(m_renderer, format, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!m_layer) {
            m_layerOn = false;  // this renderer cannot draw into a texture
            return false;
        }
        SDL_SetTextureBlendMode(m_layer, SDL_BLENDMODE_NONE);
        m_layerW = w;
        m_layerH = h;
    }
    if (SDL_SetRenderTarget(m_renderer, m_layer) != 0) {
        DropLayer();
        m_layerOn = false;
        return false;
    }
    SDL_RenderSetScale(m_renderer, static_cast<float>(w) / m_width,
                       static_cast<float>(h) / m_height);
    FillBackground();  // covers the whole layer
    for (size_t i = 0; i < items.size(); ++i) {
        if (held[i])
            DrawOne(items[i], edit, seconds);
    }
    SDL_SetRenderTarget(m_renderer, nullptr);
    ++m_layerRenders;
    return true;
}

SceneRenderer::Bounds SceneRenderer::BoundsOf(const DrawItem& item) {
    BoxTransform box = item.box;
    if (box.Mirrored())
        box.ax = box.ax * -1;
    Bounds b{1e30f, 1e30f, -1e30f, -1e30f};
    auto add = [&](const BoxTransform& frame, float u, float v) {
        const SDL_FPoint p = WorldToLogical(frame.At(u, v), m_width, m_height);
        b.x0 = std::min(b.x0, p.x);
        b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x);
        b.y1 = std::max(b.y1, p.y);
    };
    for (float u : {-0.5f, 0.5f}) {
        for (float v : {-0.5f, 0.5f})
            add(box, u, v);
    }
    if (item.slider) {
        // The handle, a disc as tall as the slider, stands out past the ends of the bar.
        const float r = Length(box.ay) * 0.5f;
        b.x0 -= r;
        b.y0 -= r;
        b.x1 += r;
        b.y1 += r;
    }
    if (item.text && !item.inputField) {
        TextQuad q;
        if (PlaceText(item, box, item.text->text, 0, item.sized, -1, &q)) {
            for (float u : {q.u0, q.u1}) {
                for (float v : {q.v0, q.v1})
                    add(box, u, v);
            }
        }
    }
    b.x0 -= kBoundsMargin;
    b.y0 -= kBoundsMargin;
    b.x1 += kBoundsMargin;
    b.y1 += kBoundsMargin;
    return b;
}

SceneRenderer::LayerPlan SceneRenderer::PlanLayer(const std::vector<Bounds>& bounds,
                                                  const std::vector<char>& wanted) const {
    LayerPlan plan;
    plan.held.assign(bounds.size(), 0);
    std::vector<const Bounds*> drawn;  // what is drawn every frame so far, in list order
    for (size_t i = 0; i < bounds.size(); ++i) {
        bool hold = wanted[i] != 0;
        if (hold) {
            for (const Bounds* d : drawn) {
                if (d->Overlaps(bounds[i])) {
                    // It would lie under an item it covers: drawn every frame, after it.
                    hold = false;
                    plan.kept = false;
                    break;
                }
            }
        }
        if (hold) {
            plan.held[i] = 1;
            ++plan.count;
        } else {
            drawn.push_back(&bounds[i]);
        }
    }
    return plan;
}

void SceneRenderer::Draw(const std::vector<DrawItem>& items, const EditState* edit,
                         float pixelScale, double seconds) {
    const float scale = std::max(0.1f, pixelScale);
    if (scale != m_pixelScale) {
        m_layerItems.clear();
        m_bounds.clear();  // texts are sized by the output's pixels
        DropNamed();       // and so are the card faces
    }
    m_pixelScale = scale;
    ++m_frames;
    const size_t n = items.size();
    std::vector<std::uint64_t> now(n);
    std::vector<Bounds> bounds(n);
    std::vector<char> settled(n, 0);
    std::unordered_map<std::uint64_t, int> ages;
    std::unordered_map<std::uint64_t, Bounds> known;
    ages.reserve(n);
    known.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        now[i] = DrawSignature(items[i]);
        // The field being edited shows the typing and the caret: never still.
        if (edit && items[i].inputField == edit->field)
            now[i] ^= m_frames * 0x9E3779B97F4A7C15ull;
        auto age = m_ages.find(now[i]);
        const int frames = age == m_ages.end() ? 0 : age->second + 1;
        ages[now[i]] = frames;
        settled[i] = frames >= kSettleFrames;
        auto b = m_bounds.find(now[i]);
        bounds[i] = b != m_bounds.end() ? b->second : BoundsOf(items[i]);
        known[now[i]] = bounds[i];
    }
    m_ages = std::move(ages);
    m_bounds = std::move(known);

    const std::vector<char>* held = nullptr;
    LayerPlan inUse, best;
    if (m_layerOn) {
        // The layer drawn before serves while every item in it is still shown the same, in
        // the same order, and none lies over an item drawn every frame.
        bool usable = m_layer && !m_layerItems.empty();
        if (usable) {
            std::vector<char> inLayer(n, 0);
            size_t k = 0;
            for (size_t i = 0; i < n && k < m_layerItems.size(); ++i) {
                if (now[i] == m_layerItems[k]) {
                    inLayer[i] = 1;
                    ++k;
                }
            }
            inUse = PlanLayer(bounds, inLayer);
            usable = k == m_layerItems.size() && inUse.kept;
        }
        best = PlanLayer(bounds, settled);
        if (usable && best.count < m_layerItems.size() + kLayerGain) {
            held = &inUse.held;
        } else if (best.count >= kMinLayerItems && RenderLayer(items, best.held, edit, seconds)) {
            m_layerItems.clear();
            for (size_t i = 0; i < n; ++i) {
                if (best.held[i])
                    m_layerItems.push_back(now[i]);
            }
            held = &best.held;
        } else if (usable) {
            held = &inUse.held;
        } else {
            m_layerItems.clear();
        }
    }
    if (held) {
        SDL_FRect all{0, 0, m_width, m_height};
        SDL_RenderCopyF(m_renderer, m_layer, nullptr, &all);
    } else {
        FillBackground();
    }
    m_stillItems = held ? m_layerItems.size() : 0;
    DrawItems(items, held, edit, seconds);
}

void SceneRenderer::EndFrame() {
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        if (it->second.picture.expired()) {
            SDL_DestroyTexture(it->second.texture);
            it = m_pictures.erase(it);
        } else {
            ++it;
        }
    }
    m_text.EndFrame();
}

void SceneRenderer::DrawImage(const DrawItem& item, const BoxTransform& box) {
    const Image& img = *item.image;
    float fill = std::clamp(img.fillAmount, 0.0f, 1.0f);
    if (fill <= 0)
        return;
    SDL_Texture* tex = TextureFor(img.sprite);
    Color colour = WithAlpha(img.color, item.alpha);
    const SDL_FRect whole{-0.5f, -0.5f, 1, 1};
    std::vector<SDL_FPoint> pts;
    if (fill >= 1) {
        Quad(box, -0.5f, -0.5f, 0.5f, 0.5f, colour, tex);
        return;
    } else if (item.imageStyle && item.imageStyle->fillMethod == FillMethod::Radial) {
        // Clockwise from the top; the corners are added so the edge stays straight.
        float end = fill * 360;
        pts.push_back({0, 0});
        for (float deg = 0; deg < end; deg += 5) {
            pts.push_back(RadialEdge(deg));
            for (float corner : {45.0f, 135.0f, 225.0f, 315.0f}) {
                if (corner > deg && corner < std::min(deg + 5, end))
                    pts.push_back(RadialEdge(corner));
            }
        }
        pts.push_back(RadialEdge(end));
    } else {
        float right = -0.5f + fill;
        pts = {{-0.5f, -0.5f}, {right, -0.5f}, {right, 0.5f}, {-0.5f, 0.5f}};
    }
    Fan(box, pts, colour, tex, whole);
}

void SceneRenderer::DrawSwitch(const DrawItem& item, const BoxTransform& box) {
    const Slider& s = *item.slider;
    const bool on = s.value() == s.maxValue;
    const float a = item.alpha * (s.interactable ? 1 : 0.5f);
    // A pill: a bar between two discs as tall as the box, the knob at the end that is on.
    const float r = Length(box.ay) * 0.5f;
    const float w = Length(box.ax);
    const float inset = w > 0 ? r / w : 0;
    const Color track = on ? Color{0.98f, 0.72f, 0.18f, a} : Color{0.32f, 0.35f, 0.42f, a};
    Fan(box,
        {{-0.5f + inset, -0.5f},
         {0.5f - inset, -0.5f},
         {0.5f - inset, 0.5f},
         {-0.5f + inset, 0.5f}},
        track, nullptr, {0, 0, 1, 1});
    auto disc = [&](Vec3 centre, float radius, Color colour) {
        std::vector<Vec3> pts;
        for (int i = 0; i < 24; ++i) {
            float t = 2 * kPi * i / 24;
            pts.push_back(centre + Vec3{std::cos(t) * radius, std::sin(t) * radius, 0});
        }
        WorldFan(pts, colour);
    };
    disc(box.At(-0.5f + inset, 0), r, track);
    disc(box.At(0.5f - inset, 0), r, track);
    disc(box.At(on ? 0.5f - inset : -0.5f + inset, 0), r * 0.8f, {0.97f, 0.97f, 0.97f, a});
    static const TextStyle kLabel = [] {
        TextStyle t;
        t.fontSize = 22;
        t.bold = true;
        return t;
    }();
    DrawItem label = item;
    label.textStyle = &kLabel;
    BoxTransform half = box;
    half.ax = box.ax * 0.5f;
    half.origin = box.At(on ? -0.2f : 0.2f, 0);
    label.width = item.width / 2;
    DrawText(label, half, on ? "On" : "Off",
             on ? Color{0.12f, 0.09f, 0.05f, a} : Color{0.9f, 0.9f, 0.92f, a}, 0, false, -1);
}

void SceneRenderer::DrawSlider(const DrawItem& item, const BoxTransform& box) {
    const Slider& s = *item.slider;
    if (s.isSwitch()) {
        DrawSwitch(item, box);
        return;
    }
    float range = s.maxValue - s.minValue;
    float frac = range > 0 ? std::clamp((s.value() - s.minValue) / range, 0.0f, 1.0f) : 0;
    float a = item.alpha * (s.interactable ? 1 : 0.5f);
    const float h = 0.16f;
    Fan(box, {{-0.5f, -h}, {0.5f, -h}, {0.5f, h}, {-0.5f, h}}, {0.22f, 0.24f, 0.30f, a}, nullptr,
        {0, 0, 1, 1});
    float x = -0.5f + frac;
    Fan(box, {{-0.5f, -h}, {x, -h}, {x, h}, {-0.5f, h}}, {0.98f, 0.72f, 0.18f, a}, nullptr,
        {0, 0, 1, 1});
    // The handle: a disc as tall as the slider, round whatever the box's shape.
    Vec3 centre = box.At(x, 0);
    float r = Length(box.ay) * 0.5f;
    std::vector<Vec3> disc;
    for (int i = 0; i < 32; ++i) {
        float t = 2 * kPi * i / 32;
        disc.push_back(centre + Vec3{std::cos(t) * r, std::sin(t) * r, 0});
    }
    WorldFan(disc, {0.96f, 0.96f, 0.96f, a});
}

void SceneRenderer::DrawInputField(const DrawItem& item, const BoxTransform& box,
                                   const EditState* edit, double seconds) {
    const InputField& f = *item.inputField;
    bool editing = edit && edit->field == &f;
    if (!item.image) {
        Color edge = editing ? Color{0.98f, 0.72f, 0.18f, item.alpha}
                             : Color{0.35f, 0.35f, 0.40f, item.alpha};
        Fan(box, {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}, edge, nullptr,
            {0, 0, 1, 1});
        float iu = item.width > 0 ? 3 / item.width : 0, iv = item.height > 0 ? 3 / item.height : 0;
        Fan(box,
            {{-0.5f + iu, -0.5f + iv},
             {0.5f - iu, -0.5f + iv},
             {0.5f - iu, 0.5f - iv},
             {-0.5f + iu, 0.5f - iv}},
            {0.97f, 0.97f, 0.96f, item.alpha}, nullptr, {0, 0, 1, 1});
    }
    std::string shown = editing ? edit->buffer + edit->composition : f.text();
    if (f.secret) {
        std::size_t characters = 0;
        for (unsigned char c : shown)
            characters += (c & 0xC0) != 0x80 ? 1 : 0;
        shown.assign(characters, '*');
    }
    Color ink = item.text ? WithAlpha(item.text->color, item.alpha)
                          : Color{0.08f, 0.08f, 0.10f, item.alpha};
    float pad = 14;
    if (editing && edit->allSelected && item.width > 0 && item.height > 0) {
        // The selected text stands on a highlight as wide as the text.
        TextQuad quad;
        if (PlaceText(item, box, shown, pad, false, static_cast<int>(TextAlign::Left), &quad)) {
            const float x0 = (-item.width / 2 + pad) / item.width;
            const float x1 = std::min(0.5f, x0 + quad.width / item.width);
            const float fontSize = item.textStyle ? item.textStyle->fontSize : 40;
            const float hh = std::min(0.5f, fontSize * 0.65f / item.height);
            Fan(box, {{x0, -hh}, {x1, -hh}, {x1, hh}, {x0, hh}}, {0.55f, 0.75f, 1, item.alpha},
                nullptr, {0, 0, 1, 1});
        }
    }
    float w = DrawText(item, box, shown, ink, pad, false, static_cast<int>(TextAlign::Left));
    if (editing && std::fmod(seconds, 1.0) < 0.6 && item.width > 0 && item.height > 0) {
        float fontSize = item.textStyle ? item.textStyle->fontSize : 40;
        float x = (-item.width / 2 + pad + w + 2) / item.width;
        float cw = 3 / item.width, ch = fontSize * 0.6f / item.height;
        Fan(box, {{x, -ch}, {x + cw, -ch}, {x + cw, ch}, {x, ch}}, ink, nullptr, {0, 0, 1, 1});
    }
}

bool SceneRenderer::PlaceText(const DrawItem& item, const BoxTransform& box,
                              const std::string& text, float pad, bool wrap, int alignOverride,
                              TextQuad* out) {
    if (text.empty() || item.width <= 0 || item.height <= 0)
        return false;
    const TextStyle* style = item.textStyle;
    float fontSize = style ? style->fontSize : 40;
    bool bold = style && style->bold;
    TextAlign align = alignOverride >= 0 ? static_cast<TextAlign>(alignOverride)
                      : style            ? style->align
                                         : TextAlign::Center;
    // World units per local unit, measured upright so a flip does not shrink the glyphs.
    float unit = Length(box.ay) / item.height;
    if (unit <= 0)
        return false;
    int pixels = SnapTextPixels(fontSize * unit * m_pixelScale);
    float perPixel = fontSize / pixels;  // local units per rendered pixel
    int wrapPixels = 0;
    const std::string* shown = &text;
    if (item.sized) {
        const int boxPixels = std::max(1, static_cast<int>((item.width - 2 * pad) / perPixel));
        // A box of one line cuts what does not fit and shows that it did; a taller box wraps.
        if (wrap && item.height >= 2 * kLineHeight * fontSize)
            wrapPixels = boxPixels;
        else
            shown = &m_text.Fit(text, pixels, bold, boxPixels);
    }
    TextCache::Align ta = align == TextAlign::Left     ? TextCache::Align::Left
                          : align == TextAlign::Center ? TextCache::Align::Center
                                                       : TextCache::Align::Right;
    const TextCache::Entry* e = m_text.Get(*shown, pixels, bold, wrapPixels, ta);
    if (!e)
        return false;
    float tw = e->width * perPixel, th = e->height * perPixel;
    float x0 = -tw / 2;
    if (item.sized && align == TextAlign::Left)
        x0 = -item.width / 2 + pad;
    else if (item.sized && align == TextAlign::Right)
        x0 = item.width / 2 - pad - tw;
    float y0 = -th / 2;
    out->texture = e->texture;
    out->u0 = x0 / item.width;
    out->u1 = (x0 + tw) / item.width;
    out->v0 = y0 / item.height;
    out->v1 = (y0 + th) / item.height;
    out->width = tw;
    return true;
}

float SceneRenderer::DrawText(const DrawItem& item, const BoxTransform& box,
                              const std::string& text, Color colour, float pad, bool wrap,
                              int alignOverride) {
    TextQuad q;
    if (!PlaceText(item, box, text, pad, wrap, alignOverride, &q))
        return 0;
    Quad(box, q.u0, q.v0, q.u1, q.v1, colour, q.texture);
    return q.width;
}

}  // namespace fs
