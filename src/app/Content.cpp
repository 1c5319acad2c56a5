/*
 * Supplies two fixed English texts for the player. Each is built on the first call and returned by
 * reference, which stays valid until the program exits. The compiler joins neighbouring literals
 * without adding anything, so a space at the end of a piece separates words and only \n starts a
 * new line.
 */
#include "app/Content.h"

namespace fs::content {

// The numbers here are plain prose and not tied to any constant, so a change to the rules has to
// be repeated by hand. As stated, one hand shares out 220 points (20 cards at 10, four fives at
// 5), so reaching 1000 takes at least five hands. A fee of 300 pays 1600, 800, 400 and 200.
const std::string& HowToPlayText() {
    static const std::string text =
        "Four seats, one pack of 52 cards, 13 cards each.\n"
        "\n"
        "Arrange your hand into four sets: cards 1-3, 4-6 and 7-9 are three sets of three, "
        "cards 10-13 the last set of four. Drag cards to reorder them, or press Arrange. "
        "Press Ready when your order is final.\n"
        "\n"
        "A hand is four tricks. In each trick every seat plays its next set and the best set "
        "takes all the cards:\n"
        "  troy - three of a rank (7 7 7)\n"
        "  color run - three in sequence of one suit (6 5 4 of hearts)\n"
        "  run - three in sequence (A K Q); ace-three-two counts too\n"
        "  color - three of one suit\n"
        "  pair - two of a rank over a lower card (K K 5); two of a rank under the third card "
        "(A 5 5) make no pair: that set is an indi\n"
        "  indi - none of these; the highest cards win\n"
        "Between sets of the same kind the higher ranks win; on a tie you win first, then the "
        "seat across, then left, then right. In the set of four, three of its cards make the "
        "kind and the fourth adds its rank.\n"
        "\n"
        "Aces, kings, queens, jacks and tens are worth 10 points, fives 5. The points you take "
        "in a hand add to your total. The match ends when a total reaches 1000: first place "
        "pays 16 times a third of the entrance fee, second 8, third 4, fourth 2.";
    return text;
}

// A promise to the player: code that stores or sends further data needs a matching change here.
const std::string& PrivacyPolicyText() {
    static const std::string text =
        "foursets keeps your profile on this device: your nickname, your picture, your coins, "
        "experience, matches won and lost, your country as your system reports it, and your "
        "settings. Achievements and the leaderboard are kept with your account. A few counters "
        "(daily reward time, reminders, achievement progress) stay in this device's settings.\n"
        "\n"
        "Online play sends your nickname and picture to the players of your room through the "
        "room server you connect to. Nothing else leaves your device, nothing is sold, and "
        "there is no tracking. Delete the game's data folder to remove everything.";
    return text;
}

}  // namespace fs::content
