#include <cstdio>
#include <optional>
#include <string>

#include "app/CliSupport.h"
#include "app/Commands.h"
#include "app/TableScene.h"
#include "cards/CardManager.h"
#include "platform/engine/HeadlessDriver.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "rules/CardCode.h"
#include "seats/Player.h"

namespace fs {

// `foursets deal [--seed S]`: one random deal on the real table, printed as four lines
// "SEAT CODE..." in the order local, right, top, left.
int RunDeal(int argc, char** argv) {
    CLI::App app("Deal one random hand to the four seats and print it", "foursets deal");
    CommonOptions common;
    common.AddTo(app);
    std::optional<std::uint64_t> seed;
    app.add_option("--seed", seed, "Seed for a reproducible deal");
    if (int rc = ParseArguments(app, argc, argv); rc >= 0)
        return rc;
    common.Apply();
    LogSetup logs;
    logs.ForCommand(common.log);

    if (seed) {
        Random::SeedDefault(*seed);
    }
    Scene scene;
    TableScene table = TableScene::Build(scene, nullptr);
    HeadlessDriver driver(scene);
    driver.Step(0);
    table.cardManager->DistributeCards();

    for (Seat seat : kPlayOrder) {
        std::string line(SeatName(seat));
        for (const std::string& code : ListToString(table.seats[Index(seat)]->CardsInPlayOrder()))
            line += " " + code;
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

}  // namespace fs
