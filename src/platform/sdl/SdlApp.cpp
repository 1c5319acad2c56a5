#include "platform/sdl/SdlApp.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/CapturePng.h"
#include "platform/sdl/DrawList.h"
#include "platform/sdl/Fnv.h"
#include "platform/sdl/PointerInput.h"
#include "platform/sdl/SceneRenderer.h"
#include "platform/sdl/SdlAudioOutput.h"
#include "platform/sdl/SdlDevice.h"
#include "platform/sdl/TextCache.h"

namespace fs {

namespace {

double Seconds(std::uint64_t ticks) {
    return static_cast<double>(ticks) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// A picture is taken as unchanged once this many frames in a row drew the same thing.
constexpr int kIdleFrames = 30;
constexpr double kIdleWait = 0.1;

}  // namespace

double FrameStats::Quantile(double q) const {
    if (work.empty())
        return 0;
    std::vector<double> sorted = work;
    std::sort(sorted.begin(), sorted.end());
    size_t i = static_cast<size_t>(std::ceil(q * sorted.size()));
    i = std::clamp<size_t>(i, 1, sorted.size()) - 1;
    return sorted[i];
}

Letterbox Letterbox::Of(int windowW, int windowH, float logicalW, float logicalH) {
    float scale = std::min(windowW / logicalW, windowH / logicalH);
    return {(windowW - logicalW * scale) / 2, (windowH - logicalH * scale) / 2, scale};
}

Vec3 Letterbox::ToWorld(float windowX, float windowY, float logicalW, float logicalH) const {
    return LogicalToWorld((windowX - x) / scale, (windowY - y) / scale, logicalW, logicalH);
}

SdlApp::SdlApp(Scene& scene, WindowOptions options)
    : m_scene(scene), m_options(std::move(options)) {}

std::unique_ptr<SdlApp> SdlApp::Open(Scene& scene, WindowOptions options, std::string* error) {
    std::unique_ptr<SdlApp> app(new SdlApp(scene, std::move(options)));
    if (!app->Init(error))
        return nullptr;
    return app;
}

bool SdlApp::Init(std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what;
        return false;
    };
    m_openedAt = SDL_GetPerformanceCounter();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("cannot start the video: ") + SDL_GetError());
    m_sdlUp = true;
    if (m_options.audio && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        m_audioUp = true;
    if (TTF_Init() != 0)
        return fail(std::string("cannot start the fonts: ") + TTF_GetError());
    m_ttfUp = true;

    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                   (m_options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    m_window = SDL_CreateWindow(m_options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, m_options.width, m_options.height, flags);
    if (!m_window)
        return fail(std::string("cannot open the window: ") + SDL_GetError());
    SDL_SetWindowMinimumSize(m_window, 320, 180);
    if (!m_options.softwareRenderer) {
        m_renderer = SDL_CreateRenderer(
            m_window, -1,
            SDL_RENDERER_ACCELERATED | (m_options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    }
    if (!m_renderer) {
        // The software renderer's frame goes straight to the window. Left to itself, SDL may
        // present the window's pixels through an OpenGL texture, which on a software OpenGL
        // costs more than drawing the whole frame.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!m_renderer)
        return fail(std::string("cannot draw in the window: ") + SDL_GetError());
    SDL_RenderSetLogicalSize(m_renderer, static_cast<int>(kLogicalWidth),
                             static_cast<int>(kLogicalHeight));
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    SDL_StopTextInput();  // on only while a field is being edited

    m_text = std::make_unique<TextCache>();
    std::string fontError;
    if (!m_text->Open(m_renderer, m_options.fontDir, &fontError))
        return fail(fontError);
    m_sceneRenderer =
        std::make_unique<SceneRenderer>(m_renderer, *m_text, kLogicalWidth, kLogicalHeight);
    m_sceneRenderer->SetFourColourSuits(m_options.fourColourSuits);
    m_input = std::make_unique<PointerInput>(m_scene);
    m_input->onBack = m_options.onBack;
    m_input->onTextInput = [this](bool editing, const BoxTransform& box) {
        if (!editing) {
            SDL_StopTextInput();
            return;
        }
        SDL_FPoint a = WorldToWindow(box.At(-0.5f, 0.5f)), b = WorldToWindow(box.At(0.5f, -0.5f));
        SDL_Rect r{static_cast<int>(std::min(a.x, b.x)), static_cast<int>(std::min(a.y, b.y)),
                   static_cast<int>(std::fabs(b.x - a.x)), static_cast<int>(std::fabs(b.y - a.y))};
        SDL_SetTextInputRect(&r);
        SDL_StartTextInput();
    };
    m_audio = std::make_unique<SdlAudioOutput>(m_audioUp);
    m_haptics = std::make_unique<SdlHaptics>();
    m_shell = std::make_unique<SdlPlatformShell>();
    if (!m_options.captureDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(m_options.captureDir, ec);
        if (ec)
            return fail("cannot make the capture folder " + m_options.captureDir + ": " +
                        ec.message());
    }
    return true;
}

SdlApp::~SdlApp() {
    m_input.reset();
    m_sceneRenderer.reset();
    m_text.reset();
    m_audio.reset();
    m_haptics.reset();
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (m_ttfUp)
        TTF_Quit();
    if (m_audioUp)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (m_sdlUp)
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

float SdlApp::PixelScale() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_renderer, &w, &h);
    return std::min(w / kLogicalWidth, h / kLogicalHeight);
}

SDL_FPoint SdlApp::WorldToWindow(Vec3 world) const {
    SDL_FPoint l = WorldToLogical(world, kLogicalWidth, kLogicalHeight);
    int x = 0, y = 0;
    SDL_RenderLogicalToWindow(m_renderer, l.x, l.y, &x, &y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

Vec3 SdlApp::WindowToWorld(float x, float y) const {
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(m_renderer, static_cast<int>(std::lround(x)),
                              static_cast<int>(std::lround(y)), &lx, &ly);
    return LogicalToWorld(lx, ly, kLogicalWidth, kLogicalHeight);
}

void SdlApp::SetWindowSize(int w, int h) {
    SDL_SetWindowSize(m_window, w, h);
    SDL_PumpEvents();
}

void SdlApp::HandleEvent(const SDL_Event& e) {
    // Mouse positions arrive in logical coordinates: the renderer maps them through its
    // letterbox. Touches come as mouse events too (SDL's touch-to-mouse mapping).
    auto world = [](int x, int y) {
        return LogicalToWorld(static_cast<float>(x), static_cast<float>(y), kLogicalWidth,
                              kLogicalHeight);
    };
    switch (e.type) {
        case SDL_QUIT:
            m_quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                m_quit = true;
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                m_input->CancelPointer();
            m_inputSeen = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT)
                m_input->PointerDown(world(e.button.x, e.button.y));
            m_inputSeen = true;
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.state & SDL_BUTTON_LMASK) {
                m_input->PointerMove(world(e.motion.x, e.motion.y));
                m_inputSeen = true;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT)
                m_input->PointerUp(world(e.button.x, e.button.y));
            m_inputSeen = true;
            break;
        case SDL_TEXTINPUT:
            m_input->TextInput(e.text.text);
            m_inputSeen = true;
            break;
        case SDL_TEXTEDITING:
            m_input->TextEditing(e.edit.text);
            m_inputSeen = true;
            break;
        case SDL_KEYDOWN: {
            SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_ESCAPE || k == SDLK_AC_BACK)
                m_input->KeyPressed(PointerInput::Key::Back);
            else if (k == SDLK_RETURN || k == SDLK_KP_ENTER)
                m_input->KeyPressed(PointerInput::Key::Enter);
            else if (k == SDLK_BACKSPACE)
                m_input->KeyPressed(PointerInput::Key::Backspace);
            else if (k == SDLK_a && (e.key.keysym.mod & KMOD_CTRL))
                m_input->KeyPressed(PointerInput::Key::SelectAll);
            else if (k == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
                char* text = SDL_GetClipboardText();
                m_input->TextInput(text ? text : "");
                SDL_free(text);
            }
            m_inputSeen = true;
            break;
        }
        default:
            break;
    }
}

void SdlApp::Render() {
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    m_sceneRenderer->SetBackground(m_options.background);
    std::vector<DrawItem> items = BuildDrawList(m_scene);
    m_sceneRenderer->Draw(items, m_input->editing(), PixelScale(), m_scene.time().realtime);
    m_sceneRenderer->EndFrame();

    Fnv f;
    for (const DrawItem& i : items)
        f.Add(fs::DrawSignature(i));
    if (const EditState* e = m_input->editing()) {
        f.Add(e->buffer);
        f.Add(e->composition);
        f.Add(std::floor(m_scene.time().realtime / 0.6));  // the caret blinks
    }
    if (f.h == m_lastSignature) {
        ++m_sameFrames;
    } else {
        m_sameFrames = 0;
        m_lastSignature = f.h;
    }
}

Picture SdlApp::ReadPixels() {
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(m_renderer, &outW, &outH);
    outW = std::max(outW, 1);
    outH = std::max(outH, 1);
    // SDL reads its viewport, the letterboxed logical screen, into the top-left corner of a
    // buffer as wide as the window; the picture is that corner.
    std::vector<std::uint8_t> full(static_cast<size_t>(outW) * outH * 4, 0);
    if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, full.data(), outW * 4) !=
        0)
        Log::Error("capture: cannot read the window: ", SDL_GetError());
    Letterbox box = Letterbox::Of(outW, outH, kLogicalWidth, kLogicalHeight);
    Picture p;
    p.width = std::clamp(static_cast<int>(std::floor(kLogicalWidth * box.scale + 0.01f)), 1, outW);
    p.height =
        std::clamp(static_cast<int>(std::floor(kLogicalHeight * box.scale + 0.01f)), 1, outH);
    p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y) {
        std::copy_n(full.data() + static_cast<size_t>(y) * outW * 4, p.width * 4,
                    p.rgba.data() + static_cast<size_t>(y) * p.width * 4);
    }
    return p;
}

std::optional<std::string> SdlApp::Capture(const std::string& name) {
    if (m_options.captureDir.empty())
        return std::nullopt;
    Render();
    Picture p = ReadPixels();
    std::string path =
        (std::filesystem::path(m_options.captureDir) / CaptureFileName(++m_captureNumber, name))
            .string();
    std::string error;
    if (!WritePngFile(path, p, &error)) {
        Log::Error("capture: ", error);
        return std::nullopt;
    }
    Log::Debug("capture: ", path);
    return path;
}

bool SdlApp::Step(double dt) {
    std::uint64_t t0 = SDL_GetPerformanceCounter();
    SDL_Event e;
    while (SDL_PollEvent(&e))
        HandleEvent(e);
    if (m_quit)
        return false;
    m_scene.Frame(dt);
    Render();

    if (!m_options.captureDir.empty() && m_options.captureName) {
        std::string name = m_options.captureName();
        double now = m_scene.time().realtime;
        if (name != m_shownName) {
            // A screen shown too briefly is captured now, before the new one settles.
            if (!m_pendingName.empty())
                Capture(m_pendingName);
            m_shownName = name;
            m_pendingName = name;
            m_pendingSince = now;
        }
        if (!m_pendingName.empty() && now - m_pendingSince + 1e-9 >= m_options.captureDelay) {
            Capture(m_pendingName);
            m_pendingName.clear();
        }
    }
    SDL_RenderPresent(m_renderer);
    double work = Seconds(SDL_GetPerformanceCounter() - t0);
    m_stats.work.push_back(work);
    if (!m_stats.firstFrameAt)
        m_stats.firstFrameAt = Seconds(SDL_GetPerformanceCounter() - m_openedAt);
    if (m_options.onFrame)
        m_options.onFrame();
    return !m_quit;
}

void SdlApp::Run() {
    double interval = 1.0 / std::max(1.0, m_options.fps);
    SDL_DisplayMode mode;
    if (m_options.vsync &&
        SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(m_window), &mode) == 0 &&
        mode.refresh_rate > 0)
        interval = 1.0 / mode.refresh_rate;
    const std::uint64_t start = SDL_GetPerformanceCounter();
    std::uint64_t last = start;
    auto now = [] { return SDL_GetPerformanceCounter(); };
    while (!m_quit) {
        bool idle = m_sameFrames >= kIdleFrames && !m_input->dragging();
        double wait = interval;
        if (idle)
            wait = std::clamp(m_scene.NextWakeDelay().value_or(kIdleWait), interval, kIdleWait);
        double deadline = Seconds(last - start) + wait;
        if (m_options.runForSeconds > 0)
            deadline = std::min(deadline, m_options.runForSeconds);
        m_inputSeen = false;
        for (double t = Seconds(now() - start); t < deadline && !m_quit;
             t = Seconds(now() - start)) {
            int ms = std::max(1, static_cast<int>(std::ceil((deadline - t) * 1000)));
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, ms)) {
                HandleEvent(e);
                if (idle && m_inputSeen)
                    break;  // answer input at once
            }
        }
        if (m_inputSeen)
            m_sameFrames = 0;
        std::uint64_t t = now();
        if (m_options.runForSeconds > 0 && Seconds(t - start) >= m_options.runForSeconds)
            break;
        double dt = std::min(Seconds(t - last), 0.25);
        last = t;
        if (m_quit || !Step(dt))
            break;
    }
}

void SdlApp::PushPointer(Uint32 type, Vec3 world) {
    SDL_FPoint w = WorldToWindow(world);
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = SDL_GetWindowID(m_window);
        e.motion.x = static_cast<Sint32>(w.x);
        e.motion.y = static_cast<Sint32>(w.y);
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.windowID = SDL_GetWindowID(m_window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<Sint32>(w.x);
        e.button.y = static_cast<Sint32>(w.y);
    }
    SDL_PushEvent(&e);
}

void SdlApp::PushClick(Vec3 world) {
    PushPointer(SDL_MOUSEBUTTONDOWN, world);
    PushPointer(SDL_MOUSEBUTTONUP, world);
}

void SdlApp::PushDrag(Vec3 from, Vec3 to, int steps) {
    steps = std::max(1, steps);
    PushPointer(SDL_MOUSEBUTTONDOWN, from);
    for (int i = 1; i <= steps; ++i)
        PushPointer(SDL_MOUSEMOTION, from + (to - from) * (static_cast<float>(i) / steps));
    PushPointer(SDL_MOUSEBUTTONUP, to);
}

int RunWindow(Scene& scene, const WindowOptions& options) {
    std::string error;
    std::unique_ptr<SdlApp> app = SdlApp::Open(scene, options, &error);
    if (!app) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    app->Run();
    return 0;
}

}  // namespace fs
