#include "app/GameSession.h"

#include "app/GameScene.h"
#include "profile/CloudService.h"
#include "screens/UIManager.h"

namespace fs {

GameSession::GameSession()
    : m_scene(std::make_unique<Scene>()), m_picker(*m_scene), m_driver(*m_scene) {}

GameSession::~GameSession() {
    // The scene's managers hold the backends: they go first.
    m_scene.reset();
}

std::unique_ptr<GameSession> GameSession::OpenLocal(const LocalServicesConfig& config,
                                                    std::string* error) {
    std::unique_ptr<GameSession> s(new GameSession());
    s->m_backends = LocalProfileBackends::Open(*s->m_scene, config, error);
    if (!s->m_backends)
        return nullptr;
    return s;
}

std::unique_ptr<GameSession> GameSession::OpenInMemory() {
    std::unique_ptr<GameSession> s(new GameSession());
    s->m_backends = LocalProfileBackends::OpenInMemory(*s->m_scene);
    return s;
}

void GameSession::Load(AudioOutput* audio, PlatformShell* shell, PhotoPicker* picker,
                       GameServices* games) {
    GamePlatform platform;
    platform.store = &m_backends->store();
    platform.games = games ? games : &m_backends->gameServices();
    platform.device = &m_backends->device();
    platform.audio = audio ? audio : &m_audio;
    platform.shell = shell ? shell : &m_shell;
    platform.picker = picker ? picker : &m_picker;
    m_scene->SetBuilder([platform](Scene& scene) { BuildGameScene(scene, platform); });
    m_scene->Load();
}

bool GameSession::AtMainMenu() {
    UIManager* ui = UIManager::m_instance;
    return ui && CloudService::m_loaded && ui->ShownPanel() == ui->m_mainPanel;
}

}  // namespace fs
