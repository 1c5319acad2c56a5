#pragma once

#include <gtest/gtest.h>

#include "app/TableScene.h"
#include "cards/CardManager.h"
#include "match/GameManager.h"
#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/services/AudioOutput.h"
#include "seats/Player.h"

namespace fs::test {

// The real table, headless, with a seeded random source and the log captured.
class TableFixture : public ::testing::Test {
  protected:
    TableFixture() {
        Random::SeedDefault(1234);
        table = TableScene::Build(scene, &audio);
        driver.Step(0);  // first frame: every behaviour starts
    }
    ~TableFixture() override { Random::ReseedDefaultFromSystem(); }

    Player& seat(int i) { return *table.seats[i]; }  // 0 local, 1 right, 2 top, 3 left
    CardManager& cards() { return *table.cardManager; }

    ScopedLogCapture log;
    RecordingAudioOutput audio;
    Scene scene;
    TableScene table;
    HeadlessDriver driver{scene};
};

}  // namespace fs::test
