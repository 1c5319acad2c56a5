#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "platform/engine/PointerEvents.h"
#include "platform/sdl/PointerInput.h"

namespace fs {
namespace {

using testing::WindowFixture;

// Records the drag events it receives, as a card's drag behaviour would get them.
class DragRecorder : public Behaviour, public PointerDragHandler {
  public:
    struct Event {
        char kind;  // 'b'egin, 'd'rag, 'e'nd
        Vec3 at;
    };
    std::vector<Event> events;
    void OnBeginDrag(Vec3 p) override { events.push_back({'b', p}); }
    void OnDrag(Vec3 p) override { events.push_back({'d', p}); }
    void OnEndDrag(Vec3 p) override { events.push_back({'e', p}); }
};

class InputTest : public WindowFixture {
  protected:
    Button* MakeButton(const std::string& name, Vec3 at, int* presses) {
        SceneObject* o = Box(name, at, 200, 80);
        o->AddComponent<Image>();
        auto* b = o->AddComponent<Button>();
        b->onClick = [presses] { ++*presses; };
        return b;
    }
};

TEST_F(InputTest, ClickPressesTheTopmostEnabledButtonOnly) {
    int enabled = 0, disabled = 0, covered = 0;
    MakeButton("enabled", {-400, 0, 0}, &enabled);
    MakeButton("disabled", {0, 0, 0}, &disabled)->interactable = false;
    MakeButton("covered", {400, 0, 0}, &covered);
    SceneObject* label = Box("label", {0, 0, 0}, 100, 40,
                             scene.Find("enabled"));  // a child label: the click reaches its button
    label->AddComponent<Text>()->text = "Play";
    Box("cover", {400, 0, 0}, 300, 300)->AddComponent<Image>();  // drawn over "covered"
    Open();
    Frames();

    app->PushClick({-400, 0, 0});
    app->PushClick({-420, 10, 0});  // on the label
    app->PushClick({0, 0, 0});
    app->PushClick({400, 0, 0});
    app->PushClick({-400, 300, 0});  // nothing there
    Frames();
    EXPECT_EQ(enabled, 2);
    EXPECT_EQ(disabled, 0);
    EXPECT_EQ(covered, 0);

    // Pressed on one button and released on another: no click.
    app->PushPointer(SDL_MOUSEBUTTONDOWN, {-400, 0, 0});
    app->PushPointer(SDL_MOUSEBUTTONUP, {-400, 300, 0});
    Frames();
    EXPECT_EQ(enabled, 2);
}

TEST_F(InputTest, DragOfACardSendsBeginMovesAndEndInWorldUnits) {
    SceneObject* card = scene.CreateObject("card");
    card->localPosition = {-300, -200, 0};
    card->AddComponent<Image>();
    auto* rec = card->AddComponent<DragRecorder>();
    int presses = 0;
    card->AddComponent<Button>()->onClick = [&] { ++presses; };
    Open();
    Frames();

    app->PushDrag({-300, -200, 0}, {500, 100, 0}, 4);
    Frames();
    ASSERT_GE(rec->events.size(), 3u);
    EXPECT_EQ(rec->events.front().kind, 'b');
    EXPECT_EQ(rec->events.back().kind, 'e');
    for (size_t i = 1; i + 1 < rec->events.size(); ++i)
        EXPECT_EQ(rec->events[i].kind, 'd');
    // Positions come back through the window's pixels: within two logical units.
    EXPECT_NEAR(rec->events.back().at.x, 500, 2);
    EXPECT_NEAR(rec->events.back().at.y, 100, 2);
    EXPECT_NEAR(rec->events[rec->events.size() - 2].at.x, 500, 2);
    EXPECT_EQ(presses, 0);  // a drag is not a click

    // A press that hardly moves is a click, not a drag.
    rec->events.clear();
    app->PushDrag({-300, -200, 0}, {-297, -198, 0}, 2);
    Frames();
    EXPECT_TRUE(rec->events.empty());
    EXPECT_EQ(presses, 1);
}

TEST_F(InputTest, DragEndReachesAHandlerSwitchedOffMidDrag) {
    SceneObject* card = scene.CreateObject("card");
    card->AddComponent<Image>();
    auto* rec = card->AddComponent<DragRecorder>();
    Open();
    Frames();
    app->PushPointer(SDL_MOUSEBUTTONDOWN, {0, 0, 0});
    app->PushPointer(SDL_MOUSEMOTION, {100, 0, 0});
    Frames();
    rec->SetEnabled(false);
    app->PushPointer(SDL_MOUSEBUTTONUP, {100, 0, 0});
    Frames();
    ASSERT_FALSE(rec->events.empty());
    EXPECT_EQ(rec->events.back().kind, 'e');
}

TEST_F(InputTest, SliderMovedByMouseFiresAndOneSetFromCodeDoesNot) {
    SceneObject* o = Box("slider", {0, 0, 0}, 400, 40);
    auto* slider = o->AddComponent<Slider>();
    std::vector<float> fired;
    slider->onValueChanged = [&](float v) { fired.push_back(v); };
    SceneObject* t = Box("toggle", {0, -200, 0}, 100, 40);
    auto* toggle = t->AddComponent<Slider>();
    toggle->wholeNumbers = true;
    int toggled = 0;
    toggle->onValueChanged = [&](float) { ++toggled; };
    Open();

    slider->SetValueWithoutNotify(0.25f);
    toggle->SetValueWithoutNotify(1);
    Frames();
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(toggled, 0);

    app->PushDrag({100, 0, 0}, {200, 0, 0}, 2);  // 75 %, then to the right end
    app->PushClick({-40, -200, 0});              // the toggle's left part: 0
    Frames();
    ASSERT_FALSE(fired.empty());
    EXPECT_NEAR(fired.front(), 0.75f, 0.01f);
    EXPECT_NEAR(slider->value(), 1.0f, 0.01f);
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(toggle->value(), 0);
}

TEST_F(InputTest, TextFieldEditsWithTypingAndIme) {
    SceneObject* o = Box("nickname", {0, 0, 0}, 500, 80);
    auto* field = o->AddComponent<InputField>();
    field->characterLimit = 8;
    field->SetTextWithoutNotify("Ali");
    std::vector<std::string> ended;
    field->onEndEdit = [&](const std::string& s) { ended.push_back(s); };
    Open();
    Frames();

    app->PushClick({0, 0, 0});
    Frames();
    ASSERT_TRUE(app->input().editing());
    app->input().TextEditing("\xC5\x9F");  // an IME composition is shown, not yet typed
    EXPECT_EQ(app->input().editing()->composition, "\xC5\x9F");
    app->input().TextInput("\xC5\x9F");  // committed: "ş"
    app->input().KeyPressed(PointerInput::Key::Backspace);
    app->input().TextInput("can\xC3\xB6\xC3\xB6");  // 3 + "can" + "ö" fit 8 bytes; the rest not
    EXPECT_TRUE(ended.empty());
    app->input().KeyPressed(PointerInput::Key::Enter);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], "Alican\xC3\xB6");
    EXPECT_EQ(field->text(), "Alican\xC3\xB6");

    // Escape cancels: the text stays as it was and nothing fires; back is not sent.
    int backs = 0;
    app->input().onBack = [&] { ++backs; };
    app->PushClick({0, 0, 0});
    Frames();
    app->input().TextInput("xyz");
    app->input().KeyPressed(PointerInput::Key::Back);
    EXPECT_EQ(field->text(), "Alican\xC3\xB6");
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_EQ(backs, 0);
    app->input().KeyPressed(PointerInput::Key::Back);
    EXPECT_EQ(backs, 1);

    // Ctrl+A selects the whole text: typing replaces it; Backspace after it empties the field.
    app->PushClick({0, 0, 0});
    Frames();
    app->input().KeyPressed(PointerInput::Key::SelectAll);
    app->input().TextInput("Robin");
    app->input().TextInput("!");
    EXPECT_EQ(app->input().editing()->buffer, "Robin!");
    app->input().KeyPressed(PointerInput::Key::SelectAll);
    app->input().KeyPressed(PointerInput::Key::Backspace);
    app->input().TextInput("Al");
    app->input().KeyPressed(PointerInput::Key::Enter);
    EXPECT_EQ(field->text(), "Al");
}

// The window's pixels map to the same world point at any window size: SDL's letterbox agrees
// with ours.
TEST_F(InputTest, LetterboxMapsWindowPixelsToWorldAtTwoSizes) {
    SceneObject* card = scene.CreateObject("card");
    card->AddComponent<Image>()->enabled = true;
    card->AddComponent<RectSize>(1920, 1080);
    auto* rec = card->AddComponent<DragRecorder>();
    Open();
    for (auto [w, h] : {std::pair{1000, 1000}, std::pair{1600, 600}}) {
        app->SetWindowSize(w, h);
        Frames();
        int ww = 0, wh = 0;
        SDL_GetWindowSize(app->window(), &ww, &wh);
        ASSERT_EQ(ww, w);
        Letterbox box = Letterbox::Of(ww, wh, 1920, 1080);
        // Window pixels of world (300, -200) and (-900, 500), by our letterbox.
        auto pixel = [&](Vec3 p) {
            return SDL_Point{static_cast<int>(std::lround(box.x + (p.x + 960) * box.scale)),
                             static_cast<int>(std::lround(box.y + (540 - p.y) * box.scale))};
        };
        rec->events.clear();
        SDL_Point a = pixel({300, -200, 0}), b = pixel({-900, 500, 0});
        for (auto [type, pt] :
             {std::pair{Uint32{SDL_MOUSEBUTTONDOWN}, a}, std::pair{Uint32{SDL_MOUSEMOTION}, b},
              std::pair{Uint32{SDL_MOUSEBUTTONUP}, b}}) {
            SDL_Event e{};
            e.type = type;
            if (type == SDL_MOUSEMOTION) {
                e.motion.windowID = SDL_GetWindowID(app->window());
                e.motion.x = pt.x;
                e.motion.y = pt.y;
                e.motion.state = SDL_BUTTON_LMASK;
            } else {
                e.button.windowID = SDL_GetWindowID(app->window());
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = pt.x;
                e.button.y = pt.y;
            }
            SDL_PushEvent(&e);
        }
        Frames();
        ASSERT_EQ(rec->events.size(), 3u) << w << "x" << h;
        float tolerance = 1.5f / box.scale;  // a window pixel, and SDL's whole logical units
        EXPECT_NEAR(rec->events[0].at.x, -900, tolerance);  // begin sends where it moved to
        EXPECT_NEAR(rec->events[0].at.y, 500, tolerance);
        Vec3 back = app->WindowToWorld(static_cast<float>(a.x), static_cast<float>(a.y));
        EXPECT_NEAR(back.x, 300, tolerance);
        EXPECT_NEAR(back.y, -200, tolerance);
    }
}

}  // namespace
}  // namespace fs
