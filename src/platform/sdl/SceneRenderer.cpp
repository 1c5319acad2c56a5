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

constexpr int kCardPixelsW = 256;
constexpr int kCardPixelsH = 363;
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
    for (auto& [n, t] : m_named)
        SDL_DestroyTexture(t);
    SDL_FreeSurface(m_paper);
    DropLayer();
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
            m_paper = PaintCardPaper(kCardPixelsW, kCardPixelsH);
        t = FromSurface(PaintCardFace(m_text, *card, m_fourColours, m_paper));
    } else if (name == "card back") {
        t = FromSurface(PaintCardBack(kCardPixelsW, kCardPixelsH));
    } else {
        for (const auto& [prefix, painter] : m_painters) {
            if (name.compare(0, prefix.size(), prefix) == 0) {
                t = FromSurface(painter(name, kCardPixelsW, kCardPixelsW));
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
        SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(m_renderer, &dst);
        return;
    }
    SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(texture, c.a);
    SDL_RenderCopyF(m_renderer, texture, nullptr, &dst);
}

namespace {
// A longer still run than the layer holds is taken into it only when it holds this many more
// items, so that a run that grows by an item or two does not redraw the layer every frame.
constexpr size_t kLayerGain = 8;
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

void SceneRenderer::FillBackground() {
    SDL_SetRenderDrawColor(m_renderer, Channel(m_background.r), Channel(m_background.g),
                           Channel(m_background.b), 255);
    SDL_FRect all{0, 0, m_width, m_height};
    SDL_RenderFillRectF(m_renderer, &all);
}

void SceneRenderer::DrawItems(const std::vector<DrawItem>& items, size_t from, size_t to,
                              const EditState* edit, double seconds) {
    for (size_t i = from; i < to; ++i) {
        const DrawItem& item = items[i];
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
            DrawText(item, box, item.text->text, WithAlpha(item.text->color, item.alpha), 0,
                     item.sized, -1);
    }
}

bool SceneRenderer::RenderLayer(const std::vector<DrawItem>& items, size_t count,
                                const EditState* edit, double seconds) {
    // The layer has the output's pixels, so that putting it on screen is a plain copy.
    const int w = static_cast<int>(std::lround(m_width * m_pixelScale));
    const int h = static_cast<int>(std::lround(m_height * m_pixelScale));
    if (w <= 0 || h <= 0)
        return false;
    if (!m_layer || w != m_layerW || h != m_layerH) {
        DropLayer();
        m_layer =
            SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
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
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    FillBackground();
    DrawItems(items, 0, count, edit, seconds);
    SDL_SetRenderTarget(m_renderer, nullptr);
    return true;
}

void SceneRenderer::Draw(const std::vector<DrawItem>& items, const EditState* edit,
                         float pixelScale, double seconds) {
    const float scale = std::max(0.1f, pixelScale);
    if (scale != m_pixelScale)
        m_layerItems.clear();
    m_pixelScale = scale;
    ++m_frames;
    std::vector<std::uint64_t> now(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        now[i] = DrawSignature(items[i]);
        // The field being edited shows the typing and the caret: never still.
        if (edit && items[i].inputField == edit->field)
            now[i] ^= m_frames * 0x9E3779B97F4A7C15ull;
    }
    auto samePrefix = [&](const std::vector<std::uint64_t>& other) {
        size_t n = std::min(other.size(), now.size());
        return static_cast<size_t>(
            std::mismatch(now.begin(), now.begin() + n, other.begin()).first - now.begin());
    };
    const size_t still = samePrefix(m_lastItems);  // unchanged since the frame before
    const bool layerHolds =
        m_layer && !m_layerItems.empty() && samePrefix(m_layerItems) == m_layerItems.size();
    size_t fromLayer = 0;
    if (m_layerOn) {
        if (layerHolds && still < m_layerItems.size() + kLayerGain) {
            fromLayer = m_layerItems.size();
        } else if (still > 0 && RenderLayer(items, still, edit, seconds)) {
            m_layerItems.assign(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(still));
            fromLayer = still;
        } else {
            m_layerItems.clear();
        }
    }
    if (fromLayer > 0) {
        SDL_FRect all{0, 0, m_width, m_height};
        SDL_RenderCopyF(m_renderer, m_layer, nullptr, &all);
    } else {
        FillBackground();
    }
    m_stillItems = fromLayer;
    DrawItems(items, fromLayer, items.size(), edit, seconds);
    m_lastItems = std::move(now);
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
    float w = DrawText(item, box, shown, ink, pad, false, static_cast<int>(TextAlign::Left));
    if (editing && std::fmod(seconds, 1.0) < 0.6 && item.width > 0 && item.height > 0) {
        float fontSize = item.textStyle ? item.textStyle->fontSize : 40;
        float x = (-item.width / 2 + pad + w + 2) / item.width;
        float cw = 3 / item.width, ch = fontSize * 0.6f / item.height;
        Fan(box, {{x, -ch}, {x + cw, -ch}, {x + cw, ch}, {x, ch}}, ink, nullptr, {0, 0, 1, 1});
    }
}

float SceneRenderer::DrawText(const DrawItem& item, const BoxTransform& box,
                              const std::string& text, Color colour, float pad, bool wrap,
                              int alignOverride) {
    if (text.empty() || item.width <= 0 || item.height <= 0)
        return 0;
    const TextStyle* style = item.textStyle;
    float fontSize = style ? style->fontSize : 40;
    bool bold = style && style->bold;
    TextAlign align = alignOverride >= 0 ? static_cast<TextAlign>(alignOverride)
                      : style            ? style->align
                                         : TextAlign::Center;
    // World units per local unit, measured upright so a flip does not shrink the glyphs.
    float unit = Length(box.ay) / item.height;
    if (unit <= 0)
        return 0;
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
        return 0;
    float tw = e->width * perPixel, th = e->height * perPixel;
    float x0 = -tw / 2;
    if (item.sized && align == TextAlign::Left)
        x0 = -item.width / 2 + pad;
    else if (item.sized && align == TextAlign::Right)
        x0 = item.width / 2 - pad - tw;
    float y0 = -th / 2;
    float u0 = x0 / item.width, u1 = (x0 + tw) / item.width;
    float v0 = y0 / item.height, v1 = (y0 + th) / item.height;
    Quad(box, u0, v0, u1, v1, colour, e->texture);
    return tw;
}

}  // namespace fs
