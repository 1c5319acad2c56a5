#include "screens/SpinnerOverlay.h"

#include <array>
#include <cassert>
#include <string>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/WidgetStyle.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "profile/SlotMachine.h"
#include "profile/SlotRow.h"
#include "screens/UIManager.h"
#include "screens/Widgets.h"

namespace fs {

namespace {
// Half the height of the spinner's window: the symbol at rest and one above and below it.
constexpr float kWindowHalf = 105;
// The window's edge, from its middle: the glass starts there.
constexpr float kWindowEdge = kWindowHalf + 35;
// How far each reel reaches under the glass, so that the glass alone draws the window's edge
// and the reel and its symbols end on the same row of pixels.
constexpr float kUnderGlass = 20;
constexpr Color kPanelColour{0.02f, 0.10f, 0.06f, 1};

// The spinner's result in words, in one place under the reels, and the coin balance.
class SpinnerStatus : public Behaviour {
  public:
    SlotMachine* slot = nullptr;
    Text* result = nullptr;
    Text* balance = nullptr;

  protected:
    void OnEnable() override { m_spun = false; }
    void Update(float) override {
        bool turning = false;
        for (const SlotRow* r : slot->m_rows)
            turning = turning || (r && !r->m_rowStoped);
        m_spun = m_spun || turning;
        std::string text = !m_spun   ? "Line up symbols in the middle row to win"
                           : turning ? "Spinning..."
                           : slot->m_prizeValue > 0
                               ? "You win " + std::to_string(slot->m_prizeValue) + " coins!"
                               : "No win this time";
        if (result->text != text)
            result->text = std::move(text);
        std::string coins = std::to_string(static_cast<long long>(CloudService::m_coin));
        if (balance->text != coins)
            balance->text = std::move(coins);
    }

  private:
    bool m_spun = false;
};

}  // namespace

SceneObject* SpinnerOverlay::Build(Scene& scene, SceneObject* parent) {
    assert(!m_symbols.empty());
    UIManager* u = &ui;
    SceneObject* panel = MakeGroup(scene, parent, Name());
    panel->AddComponent<RectSize>(kScreenWidth, kScreenHeight);
    panel->AddComponent<Image>()->color = kPanelColour;  // modal over the menu
    Text* title =
        MakeText(scene, panel, "SpinnerTitle", {0, 420, 0}, "Bonus spinner: 50 coins a spin");

    SceneObject* machine = MakeGroup(scene, panel, "SlotMachine", {0, 60, 0});
    std::array<SlotRow*, 3> rows{};
    for (int r = 0; r < 3; ++r) {
        SceneObject* column =
            MakeGroup(scene, machine, "Column" + std::to_string(r), {-200.0f + 200.0f * r, 0, 0});
        column->AddComponent<RectSize>(150.0f, 2 * (kWindowEdge + kUnderGlass));
        column->AddComponent<Image>()->color = {0.98f, 0.96f, 0.92f, 1};
        // The strip rests on the grid 660 - 70 k; each row starts at a different symbol.
        SceneObject* strip = MakeGroup(scene, column, "Strip", {0, 660.0f - 70.0f * (3 * r), 0});
        // Cell k shows at the centre when the strip rests at 660 - 70 k; one more cell at each
        // end repeats the other end, so the strip reads as a loop through its wrap.
        const int n = static_cast<int>(m_symbols.size());
        for (int k = -1; k <= n; ++k) {
            SceneObject* cell =
                MakeGroup(scene, strip, "Symbol" + std::to_string(k), {0, 70.0f * k - 660.0f, 0});
            cell->AddComponent<RectSize>(64.0f, 64.0f);
            cell->AddComponent<Image>()->sprite = m_symbols[static_cast<size_t>((k + n) % n)];
        }
        rows[static_cast<size_t>(r)] = strip->AddComponent<SlotRow>();
    }
    // The pay line across the three windows.
    SceneObject* line = MakeGroup(scene, machine, "PayLine");
    line->AddComponent<RectSize>(620.0f, 76.0f);
    line->AddComponent<Image>()->color = {0.96f, 0.78f, 0.25f, 0.25f};
    line->AddComponent<ImageStyle>()->raycastTarget = false;
    // The machine's glass: above and below each window the panel's own colour hides the rest of
    // its reel, whatever the strip does within a frame. It is a little wider than the reel, so
    // that no column of the reel's pixels shows past it. The title comes after, over them.
    for (int r = 0; r < 3; ++r) {
        for (float side : {1.0f, -1.0f}) {
            Image* cover = MakeBox(scene, machine, "Glass" + std::to_string(r),
                                   {-200.0f + 200.0f * r, side * (kWindowEdge + 600), 0}, 154, 1200,
                                   kPanelColour);
            cover->object().AddComponent<ImageStyle>()->raycastTarget = false;
        }
    }
    title->object().SetAsLastSibling();

    // The fee while the reels turn and the prize once they rest share one place.
    SceneObject* fee = MakeGroup(scene, panel, "FeeMarker", {0, -150, 0});
    fee->AddComponent<Text>()->text = "-50";
    SetFont(fee->GetComponent<Text>(), 44, true);
    Text* prize = MakeText(scene, panel, "PrizeText", {0, -150, 0}, "0");
    SetFont(prize, 44, true);
    Text* result = MakeText(scene, panel, "SpinResult", {0, -225, 0});
    SetSize(&result->object(), 1000, 56);
    SetFont(result, 38, true);
    result->color = {1, 0.88f, 0.5f, 1};
    Image* coinIcon = MakeImage(scene, panel, "BalanceCoin", {-830, 450, 0});
    SetSize(&coinIcon->object(), 52, 52);
    coinIcon->sprite = m_coinIcon;
    Text* balance = MakeText(scene, panel, "Balance", {-660, 450, 0});
    SetSize(&balance->object(), 280, 56);
    SetFont(balance, 40, true);
    balance->object().GetComponent<TextStyle>()->align = TextAlign::Left;
    Button* spin = MakeButton(scene, panel, "SpinButton", {0, -360, 0}, "Spin", nullptr);
    SlotMachine* slot = machine->AddComponentWith<SlotMachine>([&](SlotMachine& m) {
        m.m_spinButton = spin;
        m.m_prizeText = prize;
        m.m_fee = fee;
        m.m_rows = rows;
    });
    spin->onClick = [slot] { slot->SpinButton(); };
    panel->AddComponentWith<SpinnerStatus>([&](SpinnerStatus& st) {
        st.slot = slot;
        st.result = result;
        st.balance = balance;
    });
    MakeButton(scene, panel, "CloseSpinnerButton", {800, 450, 0}, "Close",
               [u] { u->CloseSpinnerButton(); });
    return panel;
}

void SpinnerOverlay::Back() {
    ui.CloseSpinnerButton();
}

}  // namespace fs
