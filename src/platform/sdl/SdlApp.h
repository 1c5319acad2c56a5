#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Picture.h"

namespace fs {

class Scene;
class PointerInput;
class SceneRenderer;
class SdlAudioOutput;
class SdlHaptics;
class SdlPlatformShell;
class TextCache;

// How the window is opened and run.
struct WindowOptions {
    std::string title = "foursets";
    int width = 1280;  // initial size of the window, in screen points
    int height = 720;
    bool vsync = true;  // pace by the display; without it (or where it does not block)
                        // frames are paced at `fps`
    double fps = 60;
    bool softwareRenderer = false;  // SDL's software renderer even where a GPU one exists
    bool hidden = false;            // do not show the window (tests)
    bool audio = true;              // open the mixer
    bool fourColourSuits = false;
    double runForSeconds = 0;  // Run returns after this much real time; 0: until closed
    std::string fontDir = "/usr/share/fonts/truetype/dejavu";
    Color background{0.05f, 0.30f, 0.18f, 1};  // the table cloth under everything
    // Captures: with a directory, every change of captureName's answer saves a PNG of the window
    // there, numbered and named after it ("003-MainMenu.png"), once the new screen has been
    // shown for captureDelay seconds (or at once when it changes again before that).
    std::string captureDir;
    std::function<std::string()> captureName;
    double captureDelay = 0.4;
    // Escape (or the system's back key) while no text is being edited.
    std::function<void()> onBack;
    // Called after each frame has been drawn (scripted input, measurements).
    std::function<void()> onFrame;
};

// Frame figures of a run, in seconds.
struct FrameStats {
    std::vector<double> work;  // time spent per frame: events, scene frame, drawing, presenting
    std::optional<double> firstFrameAt;  // from opening the window to the first frame shown
    // The q-quantile (0.5 median, 0.99) of the work times; 0 without frames.
    double Quantile(double q) const;
};

// The logical screen inside a window of w x h pixels: the largest 16:9 (logical aspect) area,
// centred, with bars on the other axis.
struct Letterbox {
    float x, y, scale;  // offset in window pixels and window pixels per logical unit
    static Letterbox Of(int windowW, int windowH, float logicalW, float logicalH);
    // World units (origin at the centre, y up) of a window pixel position.
    Vec3 ToWorld(float windowX, float windowY, float logicalW, float logicalH) const;
};

// The desktop window of a scene: a resizable, high-DPI aware window showing the scene's logical
// 1920 x 1080 landscape screen letterboxed at any size; SDL input turned into the engine's
// widget events; sound, haptics and the platform shell through SDL.
class SdlApp {
  public:
    static constexpr float kLogicalWidth = 1920;
    static constexpr float kLogicalHeight = 1080;

    // Opens the window; nullptr with `error` set when SDL, the window or the fonts fail.
    static std::unique_ptr<SdlApp> Open(Scene& scene, WindowOptions options, std::string* error);
    ~SdlApp();
    SdlApp(const SdlApp&) = delete;
    SdlApp& operator=(const SdlApp&) = delete;

    // One frame: handles the pending events, runs the scene's frame of `dt` seconds of real time
    // and draws it. false once the window has been closed.
    bool Step(double dt);
    // Runs frames with measured real time until the window closes or runForSeconds pass. No busy
    // loop: between frames it waits for events up to the next frame, and when the drawn picture
    // has not changed for a while, up to the scene's next wake-up (at most 0.1 s).
    void Run();
    void RequestQuit() { m_quit = true; }

    // Saves a PNG of the window now (the current picture) as the next numbered capture; the
    // path, or nullopt when there is no capture folder or the file cannot be written.
    std::optional<std::string> Capture(const std::string& name);
    // The logical screen as last drawn, at the window's pixel size (DrawPixels draws first).
    Picture ReadPixels();
    // The scene as it is now, drawn and read back (a screenshot taken within a frame).
    Picture DrawPixels() {
        Render();
        return ReadPixels();
    }

    // Scripted input through SDL's event queue, at world positions: a click, and a drag in
    // `steps` moves. The events are handled by the next Step.
    void PushClick(Vec3 world);
    void PushDrag(Vec3 from, Vec3 to, int steps = 8);
    void PushPointer(Uint32 type, Vec3 world);
    // Window position (screen points) of a world position, and back.
    SDL_FPoint WorldToWindow(Vec3 world) const;
    Vec3 WindowToWorld(float x, float y) const;
    // Resizes the window (screen points).
    void SetWindowSize(int w, int h);

    PointerInput& input() { return *m_input; }
    SceneRenderer& renderer() { return *m_sceneRenderer; }
    SdlAudioOutput& audio() { return *m_audio; }
    SdlHaptics& haptics() { return *m_haptics; }
    SdlPlatformShell& shell() { return *m_shell; }
    const FrameStats& stats() const { return m_stats; }
    SDL_Window* window() const { return m_window; }
    SDL_Renderer* sdlRenderer() const { return m_renderer; }
    int captureCount() const { return m_captureNumber; }

  private:
    SdlApp(Scene& scene, WindowOptions options);
    bool Init(std::string* error);
    void HandleEvent(const SDL_Event& e);
    void Render();
    std::uint64_t DrawSignature() const;
    float PixelScale() const;

    Scene& m_scene;
    WindowOptions m_options;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    bool m_sdlUp = false, m_ttfUp = false, m_audioUp = false;
    std::unique_ptr<TextCache> m_text;
    std::unique_ptr<SceneRenderer> m_sceneRenderer;
    std::unique_ptr<PointerInput> m_input;
    std::unique_ptr<SdlAudioOutput> m_audio;
    std::unique_ptr<SdlHaptics> m_haptics;
    std::unique_ptr<SdlPlatformShell> m_shell;
    bool m_quit = false;
    bool m_inputSeen = false;
    FrameStats m_stats;
    std::uint64_t m_openedAt = 0;
    // captures
    int m_captureNumber = 0;
    std::string m_shownName;
    std::string m_pendingName;
    double m_pendingSince = 0;
    // idle detection
    std::uint64_t m_lastSignature = 0;
    int m_sameFrames = 0;
};

// Opens a window on `scene`, runs it until it is closed or runForSeconds pass, and returns the
// exit status: 0, or 1 with an "error: ..." line on stderr when the window cannot be opened.
int RunWindow(Scene& scene, const WindowOptions& options);

}  // namespace fs
