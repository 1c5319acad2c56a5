#include "app/LoginStoreMessage.h"

#include "platform/engine/Component.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Widgets.h"
#include "screens/UIManager.h"
#include "screens/Widgets.h"

namespace fs {

namespace {
// Copies the shell's store message into the line (device stores may be set aside while the
// panel is up: the game services open at sign-in).
class StoreMessageLine : public Behaviour {
  public:
    UIManager* ui = nullptr;
    Text* line = nullptr;

  protected:
    void Update(float) override {
        if (ui && line)
            line->text = ui->StoreMessage();
    }
};
}  // namespace

void BuildLoginStoreMessage(Scene& scene, SceneObject* loginPanel, UIManager& ui) {
    UIManager* u = &ui;
    ui.m_storeMessageLogin = MakeText(scene, loginPanel, "StoreMessage", {0, -200, 0});
    SetSize(&ui.m_storeMessageLogin->object(), 1500, 160);
    loginPanel->AddComponentWith<StoreMessageLine>([u](StoreMessageLine& l) {
        l.ui = u;
        l.line = u->m_storeMessageLogin;
    });
    Button* fresh = MakeButton(scene, loginPanel, "FreshStartButton", {0, -360, 0}, "Start afresh",
                               [u] { u->FreshStartButton(); });
    ui.m_freshStartButtonLogin = &fresh->object();
    ui.m_freshStartButtonLogin->SetActive(false);
}

}  // namespace fs
