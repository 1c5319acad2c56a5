#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Picture.h"
#include "rules/Seat.h"
#include "screens/UiPanel.h"

namespace fs {

class Image;
class Player;
class SceneObject;
class Text;

// "Leave the match?" over the table: what leaving costs, and the two answers. Escape stays.
class ExitQuestionOverlay : public UiPanel {
  public:
    using UiPanel::UiPanel;
    std::string Name() const override { return "ExitPanel"; }
    bool IsOverlay() const override { return true; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

    // What leaving costs, in words.
    void SetCost(const std::string& cost);
    Text* cost() const { return m_cost; }

  private:
    Text* m_cost = nullptr;
};

// The scoreboard over the table: a column per seat (local, right, top, left), a line per hand,
// the totals at the foot, on an opaque panel. Escape closes the one the player opened; between
// hands it closes by itself (it has no close button then).
class ScoreboardOverlay : public UiPanel {
  public:
    // A column's row area below its `rows` origin, and the line height of a row (a row is
    // authored at kRowMax and scaled down to at least kRowMin).
    static constexpr float kRowsHeight = 520;
    static constexpr float kRowMax = 44;
    static constexpr float kRowMin = 21;

    struct Column {
        Text* nickname = nullptr;
        Image* avatar = nullptr;
        Text* total = nullptr;
        SceneObject* rows = nullptr;
    };

    using UiPanel::UiPanel;
    std::string Name() const override { return "ScoreboardPanel"; }
    bool IsOverlay() const override { return true; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

    // The name and picture over the seat's column.
    void SetSeat(Seat seat, const std::string& nickname, const Sprite& avatar);
    // One line per hand played and the totals, from the match.
    void Fill();
    // Whether the player may close it (its close button shows).
    void SetClosable(bool closable);
    bool closable() const;

    const Column& column(Seat seat) const { return m_columns[Index(seat)]; }

  private:
    // Places the row of `hand` (1-based) of `hands` rows in its column.
    void PlaceRow(SceneObject& row, int hand, int hands) const;

    std::array<Column, kSeatCount> m_columns{};  // indexed by Index(seat)
    SceneObject* m_close = nullptr;
    SceneObject* m_rowTemplate = nullptr;
};

// The end of the match, over the table: the places with names, avatars and totals, the coins
// won beside `coinIcon`, home, share and the video; and the share view. Escape goes home, as
// the home button does.
class FinishOverlay : public UiPanel {
  public:
    FinishOverlay(UIManager& manager, Sprite coinIcon)
        : UiPanel(manager), m_coinIcon(std::move(coinIcon)) {}
    std::string Name() const override { return "FinishGamePanel"; }
    bool IsOverlay() const override { return true; }
    SceneObject* Build(Scene& scene, SceneObject* parent) override;
    void Back() override;

    // The ranking (best first) with each place's match total, and the local seat's pay.
    void Fill(const std::vector<Player*>& ranking, int pay);
    // The coins the local seat won (the server's settlement, when it came later).
    void SetCoinsWon(int pay);
    // The ranking view, or the share view.
    void ShowRanking();
    void ShowShareView();
    // What is shared with the picture.
    std::string ShareText() const;
    // Tells the player where the shared picture was saved ("" when it was not).
    void SetShareResult(const std::string& savedTo);

    SceneObject* ranking() const { return m_ranking; }
    SceneObject* shareView() const { return m_shareView; }
    Text* nickname(int place) const { return m_nicknames[place]; }
    Text* coinsWon() const { return m_coinsWon; }
    Text* shareText() const { return m_shareText; }
    Text* shareResult() const { return m_shareResult; }
    Text* shareSummary() const { return m_shareSummary; }

  private:
    Sprite m_coinIcon;
    Text* m_nicknames[4] = {};
    Text* m_totals[4] = {};
    Image* m_avatars[4] = {};
    Text* m_coinsWon = nullptr;
    SceneObject* m_ranking = nullptr;
    SceneObject* m_shareView = nullptr;
    Text* m_shareText = nullptr;
    Text* m_shareResult = nullptr;
    Text* m_shareSummary = nullptr;
};

}  // namespace fs
