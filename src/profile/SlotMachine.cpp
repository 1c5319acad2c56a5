#include "profile/SlotMachine.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "profile/CloudService.h"
#include "profile/ProfileHooks.h"
#include "profile/SlotRow.h"

namespace fs {

Signal<>& SlotMachine::HandlePulled() {
    static Signal<> pulled;
    return pulled;
}

int SlotMachine::PrizeOf(int left, int middle, int right) {
    if (left == middle && middle == right)
        return kTriplePrize;
    if (left == middle || middle == right)
        return kPairPrize;
    return 0;  // left = right alone pays nothing
}

void SlotMachine::Start() {
    if (m_fee)
        m_fee->SetActive(false);
    m_check = true;
}

bool SlotMachine::AllRest() const {
    for (const SlotRow* r : m_rows) {
        if (r && !r->m_rowStoped)
            return false;
    }
    return true;
}

void SlotMachine::SpinButton() {
    if (!AllRest())
        return;
    m_check = false;
    if (m_fee)
        m_fee->SetActive(true);
    HandlePulled().Emit();
    if (m_spinButton)
        m_spinButton->interactable = false;
    if (ProfileSounds::Current())
        ProfileSounds::Current()->SpinMachineAudio();
    // No balance check: a spin below 50 coins leaves a negative balance.
    if (CloudService::m_instance)
        CloudService::m_instance->SetCoin(CloudService::m_coin - kFee);
}

void SlotMachine::Update(float) {
    if (!AllRest()) {
        m_prizeValue = 0;
        if (m_prizeText)
            m_prizeText->object().SetActive(false);
        return;
    }
    if (m_fee)
        m_fee->SetActive(false);
    CheckResult();
    // Only a win is written over the reels; a loss is said in words under them.
    if (m_prizeText) {
        m_prizeText->text = std::to_string(m_prizeValue);
        m_prizeText->object().SetActive(m_prizeValue > 0);
    }
    if (m_spinButton)
        m_spinButton->interactable = true;
}

void SlotMachine::CheckResult() {
    if (m_check)
        return;
    m_prizeValue = 0;
    if (!m_rows[0] || !m_rows[1] || !m_rows[2])
        return;
    const int prize =
        PrizeOf(m_rows[0]->m_stopedSlot, m_rows[1]->m_stopedSlot, m_rows[2]->m_stopedSlot);
    if (prize == 0)
        return;  // m_check stays false: nothing to pay
    m_check = true;
    m_prizeValue = prize;
    if (CloudService::m_instance)
        CloudService::m_instance->SetCoin(CloudService::m_coin + prize);
    if (ProfileView::Current())
        ProfileView::Current()->NewNotification(prize);
}

void SlotMachine::OnDisable() {
    if (ProfileSounds::Current())
        ProfileSounds::Current()->SpinMachineAudioStop();
    // Closed mid-spin: the rows come to rest where they would have, and the spin is settled now,
    // so the fee paid is never left without its result.
    if (!AllRest()) {
        for (SlotRow* r : m_rows) {
            if (r)
                r->FinishNow();
        }
        CheckResult();
    }
}

}  // namespace fs
