// Frames of the desktop window with SDL's software renderer on the offscreen video driver: a
// table of 52 card faces in four fans, with texts and buttons. Also prints the time from the
// start of the program to the first frame shown and the peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/SdlApp.h"
#include "screens/TableLayout.h"

namespace {

using namespace fs;

// Read during static initialisation, before the body of main runs. Shared subtracts it once the
// first frame has been stepped, so window setup and scene building count in the printed time.
const auto kMainEntered = std::chrono::steady_clock::now();

// Four fans of 13 faces, laid out as the seats' hands, with a few labels and buttons.
void BuildTable(Scene& scene) {
    for (Seat s : kPlayOrder) {
        const layout::Fan& fan = layout::SeatAt(s).hand;
        SceneObject* hand = scene.CreateObject("hand");
        hand->localPosition = fan.position;
        hand->SetLocalEulerAngles({0, 0, fan.tilt});
        for (int i = 0; i < 13; ++i) {
            SceneObject* card = scene.CreateObject("card", hand);
            // Steps from the middle card, -6 to 6. With i = 0, k is -6: the card sits 6 spacings
            // to the left, is lowered by rotation * 21 (6 * 7 / 2) and is turned by +6 rotations.
            // With i = 6 all three are zero. The drop grows by one more rotation per step, which
            // bends the row into an arc.
            int k = i - 6;
            card->localPosition = {
                static_cast<float>(fan.spacing * k),
                -static_cast<float>(fan.rotation * (std::abs(k) * (std::abs(k) + 1) / 2)), 0};
            card->SetLocalEulerAngles({0, 0, static_cast<float>(-k * fan.rotation)});
            card->AddComponent<Image>()->sprite =
                NamedSprite("card " + std::to_string(Index(s)) + "-" + std::to_string(i + 2));
        }
    }
    const char* labels[] = {"Ready", "Auto arrange", "Auto play", "Play"};
    for (int i = 0; i < 4; ++i) {
        SceneObject* b = scene.CreateObject("button");
        // Centres at -450, -150, 150 and 450; at a width of 260 this leaves gaps of 40.
        b->localPosition = {-450.0f + 300 * i, -200, 0};
        b->AddComponent<RectSize>(260, 80);
        b->AddComponent<Image>()->color = {0.95f, 0.6f, 0.15f, 1};
        b->AddComponent<Button>();
        SceneObject* t = scene.CreateObject("label", b);
        t->AddComponent<RectSize>(260, 80);
        t->AddComponent<Text>()->text = labels[i];
    }
    for (int i = 0; i < 4; ++i) {
        SceneObject* t = scene.CreateObject("score");
        t->localPosition = {-700.0f + 460 * i, 500, 0};
        t->AddComponent<Text>()->text = "CPU " + std::to_string(i) + "  " + std::to_string(120 * i);
    }
}

// The app is opened on the scene, so the scene is declared first: members are destroyed in reverse
// order, and the app would go before it.
struct Window {
    Scene scene;
    std::unique_ptr<SdlApp> app;
};

// Builds the window on the first call and returns the same one afterwards, so repeated runs of the
// benchmark reuse it. It is never deleted, so no window teardown runs at exit.
Window& Shared() {
    static Window* w = [] {
        // These must be set before SdlApp::Open starts SDL. The final 0 keeps a value already
        // present in the environment, so a caller can choose another driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (!std::getenv("FS_BENCH_GPU"))
            setenv("SDL_VIDEO_EGL_DRIVER", "none", 0);  // the software renderer needs no EGL
        auto* win = new Window;
        BuildTable(win->scene);
        WindowOptions o;
        o.hidden = true;
        // Waiting for the display's refresh would otherwise hide the cost of a frame.
        o.vsync = false;
        o.softwareRenderer = !std::getenv("FS_BENCH_GPU");
        if (const char* dir = std::getenv("FS_BENCH_CAPTURE"))
            o.captureDir = dir;
        std::string error;
        win->app = SdlApp::Open(win->scene, o, &error);
        if (!win->app) {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            std::exit(1);
        }
        win->app->Step(1.0 / 60);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              kMainEntered)
                        .count();
        std::printf("first frame: %.1f ms after main, %.1f ms after opening the window\n", ms,
                    *win->app->stats().firstFrameAt * 1000);
        // Captured only after the time above is taken, so it does not add to the first-frame
        // figure.
        if (std::getenv("FS_BENCH_CAPTURE"))
            win->app->Capture("table");
        return win;
    }();
    return *w;
}

void BM_WindowFrame52Cards(benchmark::State& state) {
    Window& w = Shared();
    for (auto _ : state)
        w.app->Step(1.0 / 60);
    // Taken from the app's own frame statistics, in seconds, hence the factor 1000.
    state.counters["p99_ms"] = w.app->stats().Quantile(0.99) * 1000;
    state.counters["median_ms"] = w.app->stats().Quantile(0.5) * 1000;
}
BENCHMARK(BM_WindowFrame52Cards)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Opens the window before the benchmarks run, so that setup stays out of the timed loop.
    Shared();
    benchmark::RunSpecifiedBenchmarks();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Linux reports ru_maxrss in kilobytes: 51200 prints as 50.0 MB. The peak covers setup as well
    // as the benchmark.
    std::printf("peak resident memory: %.1f MB\n", ru.ru_maxrss / 1024.0);
    benchmark::Shutdown();
    return 0;
}
