/*
 * Turns the ready panel's visibility, looked at on every call, into one round of button presses
 * for each time the panel comes up.
 */
#include "app/AutoPlayer.h"

#include "match/GameManager.h"
#include "platform/engine/SceneObject.h"
#include "screens/TablePanel.h"
#include "screens/UIManager.h"

namespace fs {

void AutoPlayer::Press() {
    UIManager* ui = UIManager::m_instance;
    GameManager* gm = GameManager::m_instance;
    if (!ui || !gm || !ui->Table().m_readyGamePanel)
        return;
    const bool readyUp = ui->Table().m_readyGamePanel->activeInHierarchy();
    if (readyUp && !m_pressedThisHand) {
        if (m_autoPlay && !gm->m_autoMode)
            ui->AutoPlayButton();
        ui->AutoSortButton();
        ui->ReadyButton();
        m_pressedThisHand = true;
    } else if (!readyUp) {
        // Seeing the panel hidden is what arms the next round, so Press has to keep being called
        // between hands too.
        m_pressedThisHand = false;
    }
}

}  // namespace fs
