#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/Scene.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "platform/sdl/SdlApp.h"

namespace fs::testing {

// A hidden window of 960 x 540 on SDL's offscreen driver over a scene the test fills, with a
// fresh capture folder.
class WindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The software renderer needs no EGL; the offscreen driver's probe of the system's EGL
        // would only load it (and its allocations outlive the window).
        setenv("SDL_VIDEO_EGL_DRIVER", "none", 1);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        captureDir = std::filesystem::temp_directory_path() /
                     (std::string("fs-sdl-") + info->test_suite_name() + "-" + info->name() + "-" +
                      std::to_string(::getpid()));
        std::filesystem::remove_all(captureDir);
        options.width = 960;
        options.height = 540;
        options.hidden = true;
        options.vsync = false;
        options.softwareRenderer = true;
        options.audio = false;
        options.captureDir = captureDir.string();
    }
    void TearDown() override {
        app.reset();
        std::filesystem::remove_all(captureDir);
    }
    void Open() {
        std::string error;
        app = SdlApp::Open(scene, options, &error);
        ASSERT_TRUE(app) << error;
    }
    // A top-level object at `at` with a box of w x h.
    SceneObject* Box(const std::string& name, Vec3 at, float w, float h,
                     SceneObject* parent = nullptr) {
        SceneObject* o = scene.CreateObject(name, parent);
        o->localPosition = at;
        o->AddComponent<RectSize>(w, h);
        return o;
    }
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i)
            app->Step(1.0 / 60);
    }

    Scene scene;
    WindowOptions options;
    std::filesystem::path captureDir;
    std::unique_ptr<SdlApp> app;
};

}  // namespace fs::testing
