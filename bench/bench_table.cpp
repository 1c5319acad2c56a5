// Figures for the table: one random deal with the card objects of four seats, and one headless
// frame of a table holding 52 card objects in fans.
#include <benchmark/benchmark.h>

#include "app/TableScene.h"
#include "cards/CardManager.h"
#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Scene.h"
#include "seats/CurvedHand.h"
#include "seats/Player.h"

namespace {

using namespace fs;

// Destroys the previous deal's card objects outside the timed region.
void ClearCards(Scene& scene, TableScene& t) {
    for (Player* p : t.seats) {
        for (SceneObject* c : p->m_cardList)
            scene.Destroy(c);
        p->m_cardList.clear();
    }
    scene.Frame(0);
}

void BM_RandomDeal(benchmark::State& state) {
    Scene scene;
    TableScene t = TableScene::Build(scene, nullptr);
    scene.Frame(0);
    for (auto _ : state) {
        t.cardManager->DistributeCards();
        state.PauseTiming();
        ClearCards(scene, t);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RandomDeal);

void BM_TableFrame(benchmark::State& state) {
    Scene scene;
    TableScene t = TableScene::Build(scene, nullptr);
    scene.Frame(0);
    t.cardManager->DistributeCards();
    // 52 card objects in fans: 13 in the local hand, the others split over hands, table places
    // and won piles, as in the middle of a hand.
    for (int s = 0; s < 4; ++s) {
        Player* p = t.seats[s];
        p->m_curvedHand->SetEnabled(true);
        for (size_t k = 0; k < p->m_cardList.size(); ++k) {
            SceneObject* target = p->m_cardPosition;
            if (s > 0 && k < 3)
                target = p->m_tablePosition;
            if (s > 0 && k >= 3 && k < 6)
                target = p->m_handPosition;
            p->m_cardList[k]->SetParent(target);
        }
    }
    for (int i = 0; i < 10; ++i)
        scene.Frame(1.0 / 60);
    for (auto _ : state)
        scene.Frame(1.0 / 60);
}
BENCHMARK(BM_TableFrame);

}  // namespace

BENCHMARK_MAIN();
