/*
 * Tests the slot machine at two levels. The rules for prizes, step counts and step intervals are
 * called directly with fixed numbers. The spinner tests open the overlay in a running game, where
 * a spin takes the fee of 50 at once, the rows come to rest one step at a time, and the machine
 * then pays the prize for their positions. The flag m_check marks a win as paid, which keeps the
 * settling in later frames from paying it again.
 */
#include "platform/engine/Widgets.h"
#include "profile/SlotMachine.h"
#include "profile/SlotRow.h"
#include "rewards/RewardsFixture.h"
#include "screens/SpinnerOverlay.h"

namespace fs {
namespace {

using test::RewardsFixture;

TEST(SlotRules, PrizesOfRestingPositions) {
    struct Case {
        int l, m, r, prize;
    };
    // Three equal positions pay 250 and two equal neighbours 100. Equal outer rows with a
    // different middle pay nothing.
    for (Case c : {Case{100, 100, 100, 250}, Case{100, 100, 30, 100}, Case{30, 100, 100, 100},
                   Case{100, 30, 100, 0}, Case{30, 100, -40, 0}}) {
        EXPECT_EQ(SlotMachine::PrizeOf(c.l, c.m, c.r), c.prize) << c.l << " " << c.m << " " << c.r;
    }
}

TEST(SlotRules, StepCountsAreRaisedToMultiplesOfThree) {
    // A multiple of three stays as it is: 30 gives 30, while 31 and 32 both give 33.
    for (auto [draw, n] : {std::pair{30, 30}, {31, 33}, {32, 33}, {33, 33}, {58, 60}, {59, 60}}) {
        EXPECT_EQ(SlotRow::StepCountOf(draw), n) << draw;
    }
}

TEST(SlotRules, IntervalsOfAThirtyStepSpin) {
    for (int i = 0; i < 30; ++i) {
        // The spin slows in four stages, and the step at each limit still has the shorter
        // interval: step 8 waits 0.025 s, step 9 waits 0.05 s.
        const float expected = i <= 8 ? 0.025f : i <= 15 ? 0.05f : i <= 28 ? 0.15f : 0.2f;
        EXPECT_FLOAT_EQ(SlotRow::IntervalAfter(i, 30), expected) << i;
    }
    // N = 60 turns at 15, 30 and 57.
    EXPECT_FLOAT_EQ(SlotRow::IntervalAfter(15, 60), 0.025f);
    EXPECT_FLOAT_EQ(SlotRow::IntervalAfter(16, 60), 0.05f);
    EXPECT_FLOAT_EQ(SlotRow::IntervalAfter(31, 60), 0.15f);
    EXPECT_FLOAT_EQ(SlotRow::IntervalAfter(58, 60), 0.2f);
}

class Spinner : public RewardsFixture {
  protected:
    void SetUp() override {
        Launch();
        ui().SpinnerButton();
        // The overlay owns the machine; this is just a pointer into the scene.
        machine = ui().RootOf<SpinnerOverlay>()->GetComponentsInChildren<SlotMachine>().at(0);
        RunFor(0.1);  // the player presses in a later frame
    }
    bool AllRest() const {
        for (SlotRow* r : machine->m_rows) {
            if (!r->m_rowStoped)
                return false;
        }
        return true;
    }
    // Works out the prize from where the rows really stopped, so the tests need not know the
    // outcome of the draw.
    int Prize() const {
        return SlotMachine::PrizeOf(machine->m_rows[0]->m_stopedSlot,
                                    machine->m_rows[1]->m_stopedSlot,
                                    machine->m_rows[2]->m_stopedSlot);
    }
    // Resting positions run from 660 down to -740 in steps of 70. For example, 660 - 100 is 560,
    // or 8 steps, so 100 is on the grid.
    static bool OnGrid(int y) { return y <= 660 && y >= -740 && (660 - y) % 70 == 0; }

    SlotMachine* machine = nullptr;
};

TEST_F(Spinner, ASpinBelowTheFeeLeavesANegativeBalancePlusItsPrize) {
    // 40 is less than the fee of 50, yet the spin goes ahead and leaves -10.
    CloudService::m_instance->SetCoin(40);
    EXPECT_TRUE(machine->m_spinButton->Press());
    EXPECT_EQ(CloudService::m_coin, -10);
    EXPECT_FALSE(machine->m_spinButton->interactable);
    EXPECT_TRUE(machine->m_fee->activeSelf());
    EXPECT_EQ(session->audio().PlayCount("m_spinMachineAudio"), 1);
    // Refused while the rows turn: no second fee.
    machine->SpinButton();
    EXPECT_EQ(CloudService::m_coin, -10);
    // Steps of 0.01 s are finer than the shortest row interval of 0.025 s.
    ASSERT_TRUE(RunUntil([&] { return AllRest(); }, 30, 0.01));
    // Gives the machine frames in which to settle once the rows are at rest.
    RunFor(0.1);
    for (SlotRow* r : machine->m_rows) {
        EXPECT_TRUE(OnGrid(r->m_stopedSlot)) << r->m_stopedSlot;
        EXPECT_GE(r->m_randomValue, 30);
        EXPECT_LE(r->m_randomValue, 60);
        EXPECT_EQ(r->m_randomValue % 3, 0);
    }
    EXPECT_EQ(CloudService::m_coin, -10 + Prize());
    EXPECT_EQ(machine->m_prizeValue, Prize());
    EXPECT_EQ(machine->m_check, Prize() > 0);
    EXPECT_FALSE(machine->m_fee->activeSelf());
    EXPECT_TRUE(machine->m_spinButton->interactable);
}

TEST_F(Spinner, AResultIsPaidOnce) {
    const double coins = CloudService::m_coin;
    const int notices = ui().notificationCount();
    // Sets up an unpaid result by hand, with no spin and so no fee.
    machine->m_check = false;
    machine->m_rows[0]->m_stopedSlot = 100;
    machine->m_rows[1]->m_stopedSlot = 100;
    machine->m_rows[2]->m_stopedSlot = 100;
    RunFor(0.2);  // every frame settles again
    EXPECT_EQ(CloudService::m_coin, coins + 250);
    EXPECT_EQ(ui().notificationCount(), notices + 1);
    EXPECT_EQ(ui().lastNotification(), "+250");
    EXPECT_EQ(machine->m_prizeText->text, "250");
    EXPECT_TRUE(machine->m_prizeText->object().activeSelf());
    // Nothing won: nothing paid, and the result stays open.
    machine->m_check = false;
    // Leaves 100, 30, 100, which pays nothing although the outer rows match.
    machine->m_rows[1]->m_stopedSlot = 30;
    RunFor(0.2);
    EXPECT_EQ(CloudService::m_coin, coins + 250);
    EXPECT_FALSE(machine->m_check);
    EXPECT_EQ(machine->m_prizeText->text, "0");
    EXPECT_FALSE(machine->m_prizeText->object().activeSelf()) << "a loss shows a big 0";
}

TEST_F(Spinner, ClosingMidSpinStopsTheSoundAndSettlesTheSpin) {
    const double coins = CloudService::m_coin;
    machine->SpinButton();
    // Even the shortest spin, of 30 steps, takes over two seconds, so the rows are still turning.
    RunFor(0.3);
    ASSERT_FALSE(AllRest());
    const int stops = session->audio().StopCount("m_spinMachineAudio");
    ui().CloseSpinnerButton();
    EXPECT_EQ(session->audio().StopCount("m_spinMachineAudio"), stops + 1);
    // No frame has run since the close, so the rows must be brought to rest and the prize paid
    // inside that call.
    EXPECT_TRUE(AllRest());
    for (SlotRow* r : machine->m_rows)
        EXPECT_TRUE(OnGrid(r->m_stopedSlot)) << r->m_stopedSlot;
    // The fee is kept and the prize is added: three equal rows would give coins - 50 + 250.
    EXPECT_EQ(CloudService::m_coin, coins - 50 + Prize());
    // Open again: a new spin is possible.
    ui().SpinnerButton();
    RunFor(0.1);
    EXPECT_TRUE(machine->m_spinButton->interactable);
}

}  // namespace
}  // namespace fs
