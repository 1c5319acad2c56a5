#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AutoPlayer.h"
#include "app/GameSession.h"
#include "cards/CardDisplay.h"
#include "match/GameManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Widgets.h"
#include "platform/inproc/InProcessService.h"
#include "screens/TableOverlays.h"
#include "seats/Player.h"
#include "support/DeviceStatics.h"

namespace fs::test {

// Log lines of every device, each with the number of the device that wrote it.
class DeviceLog : public LogSink {
  public:
    DeviceLog() : LogSink(LogLevel::Debug) {}
    struct Line {
        int device;
        LogLevel level;
        std::string text;
    };
    void Write(LogLevel level, std::string_view line) override {
        lines.push_back({current, level, std::string(line)});
        if (std::getenv("FS_ONLINE_TRACE") && level == LogLevel::Error)
            std::fprintf(stderr, "[%d] %.*s\n", current, static_cast<int>(line.size()),
                         line.data());
    }
    int Count(int device, const std::string& prefix) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const Line& l) {
            return (device < 0 || l.device == device) && l.text.starts_with(prefix);
        }));
    }
    int current = -1;
    std::vector<Line> lines;
};

// Up to four devices of the game in one process, each with its own scene and client of one
// in-process room service, run in step in virtual time.
class OnlineFixture : public ::testing::Test {
  protected:
    struct Device {
        std::unique_ptr<ProtocolClient> client;
        std::unique_ptr<GameSession> session;
        DeviceStatics statics;
        bool autoPlay = true;  // presses auto play, auto sort and ready on every ready panel
        AutoPlayer player;
        bool gone = false;  // disconnected by the test; no longer run
        double pace = 1;    // game seconds per second of the others (below 1: a slow device)
        double coinsAtStart = 0;
    };

    OnlineFixture() {
        Random::SeedDefault(77);
        Log::AddSink(&log);
        InProcessService::Config config;
        config.clock = [this] { return clockNow; };  // the rate limit counts virtual time
        service = InProcessService::Create(std::move(config));
    }
    ~OnlineFixture() override {
        for (size_t i = 0; i < devices.size(); ++i) {
            devices[i].statics.Restore();
            devices[i].session.reset();
            devices[i].client.reset();
        }
        DeviceStatics::Fresh().Restore();
        CloudService::ResetCache();
        Log::RemoveSink(&log);
        Random::ReseedDefaultFromSystem();
    }

    // Runs `fn` with device i's state in place and returns its result.
    template <typename F>
    decltype(auto) OnDevice(int i, F&& fn) {
        Device& d = devices[static_cast<size_t>(i)];
        d.statics.Restore();
        log.current = i;
        struct Save {
            Device& d;
            ~Save() { d.statics.Save(); }
        } save{d};
        return fn();
    }

    // A new device at its main menu, connected and in the lobby.
    int AddDevice() {
        const int index = static_cast<int>(devices.size());
        devices.emplace_back();
        Device& d = devices.back();
        DeviceStatics::Fresh().Restore();
        log.current = index;
        d.client = service->MakeClient();
        d.session = GameSession::OpenInMemory();
        d.session->UseMultiplayer(d.client.get(), {"foursets", "1", "inproc"});
        d.session->Load();
        d.statics.Save();
        EXPECT_TRUE(RunUntil(
            [&] {
                return OnDevice(
                    index, [] { return GameSession::AtMainMenu() && NetManager::m_isConnected; });
            },
            60));
        d.coinsAtStart = OnDevice(index, [] { return CloudService::m_coin; });
        return index;
    }

    NetManager& Net(int i) { return *devices[static_cast<size_t>(i)].statics.net; }
    UIManager& Ui(int i) { return *devices[static_cast<size_t>(i)].statics.ui; }
    CardManager& Table(int i) { return *devices[static_cast<size_t>(i)].statics.cards; }
    GameManager& Game(int i) { return *devices[static_cast<size_t>(i)].statics.game; }
    double Coins(int i) { return devices[static_cast<size_t>(i)].statics.coin; }
    // The points of each closed hand of seat `p` on device `i`, as its score sheet shows them.
    std::vector<int> HandScores(int i, const Player* p) {
        return OnDevice(i, [&] {
            std::vector<int> out;
            for (int h = 1; h <= Game(i).Model().HandsPlayed(); ++h)
                out.push_back(Game(i).HandPointsOf(p, h));
            return out;
        });
    }
    int HandsTotal(int i, const Player* p) {
        int sum = 0;
        for (int v : HandScores(i, p))
            sum += v;
        return sum;
    }

    // One frame of `dt` on every device still running, then the checks of every frame.
    void Round(double dt) {
        clockNow += dt;
        for (size_t i = 0; i < devices.size(); ++i) {
            Device& d = devices[i];
            if (d.gone)
                continue;
            OnDevice(static_cast<int>(i), [&] {
                d.session->scene().Frame(dt * d.pace);
                if (d.autoPlay)
                    d.player.Press();
            });
        }
        for (size_t i = 0; i < devices.size(); ++i)
            CheckHiddenHands(static_cast<int>(i));
    }

    bool RunUntil(const std::function<bool()>& done, double limitSeconds) {
        double waited = 0;
        while (!done()) {
            if (waited > limitSeconds)
                return false;
            double dt = 0.25;
            for (size_t i = 0; i < devices.size(); ++i) {
                if (devices[i].gone)
                    continue;
                if (auto d = devices[i].session->scene().NextWakeDelay())
                    dt = std::min(dt, *d);
            }
            dt = std::max(dt, 0.02);
            Round(dt);
            waited += dt;
        }
        return true;
    }

    bool FinishShown(int i) {
        return !devices[static_cast<size_t>(i)].gone && Ui(i).RootOf<FinishOverlay>()->activeSelf();
    }

    // A device that does not deal never holds the card of another seat's hand before it is
    // played: every card object still in such a hand names no card.
    void CheckHiddenHands(int i) {
        Device& d = devices[static_cast<size_t>(i)];
        if (d.gone || !d.statics.net || !d.statics.cards || d.statics.net->IsMaster() ||
            !d.statics.net->InRoom())
            return;
        CardManager& cm = *d.statics.cards;
        for (Player* seat : {cm.m_playerRight, cm.m_playerUp, cm.m_playerLeft}) {
            for (SceneObject* obj : seat->m_cardList) {
                auto* display = obj->GetComponent<CardDisplay>();
                if (display && display->m_card) {
                    ++hiddenViolations;
                    return;
                }
            }
            for (const Card* c : seat->CardsInPlayOrder()) {
                if (c) {
                    ++hiddenViolations;
                    return;
                }
            }
        }
        // Nor does its match model: the other seats' hands are face down there.
        GameManager& gm = *d.statics.game;
        std::optional<Seat> own;
        OnDevice(i, [&] { own = gm.SeatOf(cm.m_player); });
        for (Seat s : kPlayOrder) {
            for (const Card* c : gm.Model().Cards(s).hand.view()) {
                if (own && s != *own && c) {
                    ++hiddenViolations;
                    return;
                }
            }
        }
    }

    // The devices 0..n-1 meet in one random-match room (device 0 creates it).
    void MeetInRandomRoom(int n) {
        for (int i = 0; i < n; ++i) {
            if (i >= static_cast<int>(devices.size()))
                AddDevice();
            OnDevice(i, [&] { Net(i).StartMultiplayer(); });
            ASSERT_TRUE(RunUntil([&] { return Net(i).InRoom(); }, 10)) << "device " << i;
        }
    }

    std::shared_ptr<InProcessService> service;
    std::vector<Device> devices;
    DeviceLog log;
    int hiddenViolations = 0;
    double clockNow = 0;
};

}  // namespace fs::test
