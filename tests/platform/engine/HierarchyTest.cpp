/*
 * Checks the engine's scene tree and the widgets on it. The tree tests build a small scene, change
 * it through its objects and read back order, places, active state or components. Removal of
 * components and objects takes effect only when Scene::Frame runs, so those tests look both before
 * and after a frame. The widget test sets values once from code and once as the user would, and
 * records which of the two reaches the handlers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/engine/Widgets.h"

namespace fs {
namespace {

// Children are named in sibling order, so one comparison checks both who is there and in what
// order.
std::vector<std::string> ChildNames(const SceneObject& o) {
    std::vector<std::string> out;
    for (int i = 0; i < o.childCount(); ++i)
        out.push_back(o.GetChild(i)->name());
    return out;
}

// Positions pass through rotations in floating point, so they are compared within 0.001 on each
// axis.
void ExpectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
    EXPECT_NEAR(a.z, b.z, 1e-3);
}

TEST(Hierarchy, ChildOrderFollowsSiblingIndexMoves) {
    Scene scene;
    SceneObject* hand = scene.CreateObject("hand");
    for (const char* n : {"a", "b", "c", "d"})
        scene.CreateObject(n, hand);

    // The index is the place after the move: "a" leaves 0, the others close up, and it ends at 2
    // behind "b" and "c".
    hand->GetChild(0)->SetSiblingIndex(2);
    EXPECT_EQ(ChildNames(*hand), (std::vector<std::string>{"b", "c", "a", "d"}));
    hand->GetChild(0)->SetAsLastSibling();
    EXPECT_EQ(ChildNames(*hand), (std::vector<std::string>{"c", "a", "d", "b"}));
    hand->GetChild(3)->SetSiblingIndex(99);  // clamped
    EXPECT_EQ(hand->GetChild(3)->name(), "b");
    EXPECT_EQ(hand->GetChild(2)->GetSiblingIndex(), 2);

    SceneObject* other = scene.CreateObject("other");
    // A move to another parent takes the child out of the old list, and the rest close up in their
    // order.
    hand->GetChild(0)->SetParent(other);
    EXPECT_EQ(ChildNames(*hand), (std::vector<std::string>{"a", "d", "b"}));
    EXPECT_EQ(other->GetChild(0)->parent(), other);
    // A null parent makes the object a root; it stays in the scene and can still be found.
    other->GetChild(0)->SetParent(nullptr);
    EXPECT_EQ(other->childCount(), 0);
    EXPECT_EQ(scene.Find("c")->parent(), nullptr);
}

TEST(Hierarchy, WorldTransformComposesParents) {
    Scene scene;
    SceneObject* table = scene.CreateObject("table");
    table->localPosition = {100, 50, 0};
    table->SetLocalEulerAngles({0, 0, 90});
    table->localScale = {2, 2, 1};
    SceneObject* card = scene.CreateObject("card", table);
    card->localPosition = {10, 0, 0};

    ExpectNear(card->position(), {100, 70, 0});  // (10,0) scaled to (20,0), turned to (0,20)
    EXPECT_NEAR(card->rotation().EulerAngles().z, 90, 1e-3);

    // Re-parenting keeps the world place by default, and not when asked otherwise.
    SceneObject* pile = scene.CreateObject("pile");
    pile->localPosition = {-5, -5, 0};
    card->SetParent(pile);
    ExpectNear(card->position(), {100, 70, 0});
    // The pile is neither turned nor scaled, so the local place is the difference: 100 + 5 and 70
    // + 5.
    ExpectNear(card->localPosition, {105, 75, 0});
    // With false the local numbers stay and the world place moves: (105,75) doubles to (210,150),
    // turns to (-150,210) and lands at (-50,260).
    card->SetParent(table, false);
    ExpectNear(card->localPosition, {105, 75, 0});

    // SetPosition takes a world place. Under this table the local one becomes (-25,50), which
    // doubles and turns to (-100,-50) and cancels the table's (100,50).
    card->SetPosition({0, 0, 0});
    ExpectNear(card->position(), {0, 0, 0});
    // The rotation is a world one too, so the table's own quarter turn must be allowed for.
    card->SetRotation(Quat::Euler(0, 90, 0));
    EXPECT_LT(AngleBetween(card->rotation(), Quat::Euler(0, 90, 0)), 0.01f);
}

TEST(Hierarchy, EulerAnglesRoundTrip) {
    const Vec3 cases[] = {{0, 0, 0}, {0, 90, 0}, {0, 0, -30}, {10, 20, 30}, {45, 300, 170}};
    for (Vec3 c : cases) {
        Quat q = Quat::Euler(c);
        Quat back = Quat::Euler(q.EulerAngles());
        // Different Euler angles can describe one rotation, so the rotations are compared and not
        // the three numbers.
        EXPECT_LT(AngleBetween(q, back), 0.01f) << c.x << " " << c.y << " " << c.z;
    }
    // Angles are read back as positive values: -30 comes out as 330.
    EXPECT_NEAR(Quat::Euler(0, 0, -30).EulerAngles().z, 330, 1e-3);
}

TEST(Hierarchy, ActiveInHierarchyFollowsAncestors) {
    Scene scene;
    SceneObject* panel = scene.CreateObject("panel");
    SceneObject* button = scene.CreateObject("button", panel);
    panel->SetActive(false);
    // Switching the panel off leaves the button's own flag alone, so switching it on again is
    // enough to bring the button back.
    EXPECT_TRUE(button->activeSelf());
    EXPECT_FALSE(button->activeInHierarchy());
    panel->SetActive(true);
    EXPECT_TRUE(button->activeInHierarchy());
}

TEST(Hierarchy, ComponentsAreFoundByTypeAndRemovedAtFrameEnd) {
    Scene scene;
    SceneObject* o = scene.CreateObject("o");
    Image* img = o->AddComponent<Image>();
    o->AddComponent<Text>()->text = "hi";
    EXPECT_EQ(o->GetComponent<Image>(), img);
    EXPECT_EQ(o->GetComponent<Text>()->text, "hi");
    scene.CreateObject("child", o)->AddComponent<Image>();
    // The search includes the object itself: one image on "o" and one on its child.
    EXPECT_EQ(o->GetComponentsInChildren<Image>().size(), 2u);

    o->RemoveComponent(img);
    EXPECT_EQ(o->GetComponent<Image>(), img);  // still there during the frame
    scene.Frame(0.016);
    EXPECT_EQ(o->GetComponent<Image>(), nullptr);
}

TEST(Hierarchy, DestroyIsDeferredAndTakesChildren) {
    Scene scene;
    SceneObject* a = scene.CreateObject("a");
    scene.CreateObject("a1", a);
    scene.CreateObject("b");
    scene.Destroy(a);
    // The child can still be reached here because the first Destroy has only marked the tree.
    scene.Destroy(a->GetChild(0));  // also going with its parent: destroyed once
    EXPECT_TRUE(a->IsPendingDestroy());
    EXPECT_NE(scene.Find("a1"), nullptr);
    scene.Frame(0.016);
    EXPECT_EQ(scene.Find("a"), nullptr);
    EXPECT_EQ(scene.Find("a1"), nullptr);
    // Only "b" is left as a root.
    EXPECT_EQ(scene.rootCount(), 1);
}

TEST(Hierarchy, InstantiateCopiesTreeAndComponents) {
    Scene scene;
    SceneObject* tmpl = scene.CreateObject("card");
    tmpl->localPosition = {1, 2, 3};
    tmpl->AddComponent<Image>()->color = {1, 0, 0, 1};
    scene.CreateObject("shine", tmpl)->AddComponent<Text>()->text = "x";
    tmpl->SetActive(false);
    SceneObject* parent = scene.CreateObject("hand");

    SceneObject* copy = scene.Instantiate(*tmpl, parent);
    EXPECT_EQ(copy->parent(), parent);
    // The copy takes over the template's inactive state, so whoever instantiates it has to switch
    // it on.
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_EQ(copy->localPosition, (Vec3{1, 2, 3}));
    ASSERT_NE(copy->GetComponent<Image>(), nullptr);
    // The copy has an image of its own with equal values; changing one must not change the other.
    EXPECT_NE(copy->GetComponent<Image>(), tmpl->GetComponent<Image>());
    EXPECT_EQ(copy->GetComponent<Image>()->color, (Color{1, 0, 0, 1}));
    ASSERT_EQ(copy->childCount(), 1);
    EXPECT_EQ(copy->GetChild(0)->GetComponent<Text>()->text, "x");
}

}  // namespace
}  // namespace fs

#include "platform/engine/Widgets.h"

namespace fs {
namespace {

TEST(Widgets, CodeNeverFiresHandlersInputDoes) {
    Scene scene;
    SceneObject* o = scene.CreateObject("settings");
    auto* slider = o->AddComponent<Slider>();
    slider->minValue = 0.5f;
    slider->maxValue = 4;
    std::vector<float> changes;
    slider->onValueChanged = [&](float v) { changes.push_back(v); };
    slider->SetValueWithoutNotify(2);
    EXPECT_FLOAT_EQ(slider->value(), 2);
    slider->SetValueFromUser(9);  // clamped
    // Only the user's 9 is recorded, already limited to 4; the 2 set from code left no entry.
    EXPECT_EQ(changes, (std::vector<float>{4}));

    auto* field = o->AddComponent<InputField>();
    std::vector<std::string> edits;
    field->onEndEdit = [&](const std::string& t) { edits.push_back(t); };
    field->SetTextWithoutNotify("Ada");
    field->EndEditFromUser("Grace");
    EXPECT_EQ(edits, (std::vector<std::string>{"Grace"}));
    // The limit counts UTF-8 bytes: "Ayşe" has five, two of them for "ş". Three would split that
    // letter, so "Ay" remains; four take it in whole.
    field->characterLimit = 3;
    field->EndEditFromUser("Ayşe");  // the third byte is inside the "ş": it goes whole
    EXPECT_EQ(field->text(), "Ay");
    field->characterLimit = 4;
    field->EndEditFromUser("Ayşe");
    EXPECT_EQ(field->text(), "Ayş");

    auto* button = o->AddComponent<Button>();
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    EXPECT_TRUE(button->Press());
    button->interactable = false;
    EXPECT_FALSE(button->Press());
    button->interactable = true;
    // A button on an inactive object refuses the press even though it is interactable.
    o->SetActive(false);
    EXPECT_FALSE(button->Press());
    // Of the three presses only the first was accepted, and a refused one must not reach the
    // handler.
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace fs
