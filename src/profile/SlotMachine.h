#pragma once

#include <array>

#include "platform/engine/Component.h"
#include "platform/services/Signal.h"

namespace fs {

class Button;
class SceneObject;
class SlotRow;
class Text;

// The bonus spinner: every spin costs 50 coins; when the three rows rest, two equal neighbouring
// rows pay 100 and three equal rows pay 250.
class SlotMachine : public Behaviour {
  public:
    static constexpr int kFee = 50;
    static constexpr int kPairPrize = 100;
    static constexpr int kTriplePrize = 250;

    Button* m_spinButton = nullptr;
    Text* m_prizeText = nullptr;
    SceneObject* m_fee = nullptr;      // the fee marker, shown while the rows turn
    std::array<SlotRow*, 3> m_rows{};  // left to right
    int m_prizeValue = 0;  // the prize of the current spin; 0 while turning or when none
    bool m_check = true;   // no unpaid result

    // Raised once per spin; every row starts on it. Never without a handler list.
    static Signal<>& HandlePulled();

    // The spin button: refused while a row turns; otherwise takes the fee and starts the rows.
    void SpinButton();
    // Settles a spin once all rows rest: pays its prize once.
    void CheckResult();
    // The prize of rows resting at `left`, `middle` and `right`.
    static int PrizeOf(int left, int middle, int right);

  protected:
    void Start() override;
    void Update(float dt) override;
    void OnDisable() override;

  private:
    bool AllRest() const;
};

}  // namespace fs
