#pragma once
// The demo game's one screen: the survivors' camp at dusk with the player's
// stalker, a top bar (avatar, name, level and experience, energy, gold and
// silver), a mission card with the "В БОЙ" button, a line for news, and a
// bottom row of buttons named after what they send: "shop" (the shop's
// offers with the store's prices, ShopScreen),
// "userIconsAdded", "startBackgroundLoading", "stopBackroundLoading",
// "showRateWindow", "clearAndLogin", "exit".
//
// Its pictures come through the launcher's resource-bundle manager by
// logical name; the screen is drawn once they are all in (a missing one is
// left out), and then "userAdded" goes out with the player's id, as a game
// does once its player is signed in.
//
// The player's level lives under "level" in the launcher's store: read at
// the start (1 when there is none), written back, and raised every third won
// battle. Back closes an open panel or asks whether to leave; Menu opens the
// settings; a pause dims the camp and stops the energy clock until resumed.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GameArt.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/events/ListenerGroup.h"
#include "platform/events/WeakFactory.h"
#include "platform/loop/Timer.h"

namespace vorn::commerce {
class PurchaseItemData;
}

namespace vorn::demogame {

class MobileGameControllerWrapper;
class GameButton;

class GameScreen : public platform::Sprite {
 public:
  // Pictures, by the logical names of the resource map. The camp comes in
  // the screen's resource folder, "/75" or "/100".
  static constexpr const char* CAMP = "lib/graphics/gfx/backgrounds%s/demo_camp.jpg";
  static constexpr const char* HERO = "lib/graphics/icons/avatars/players/demo_hero.png";
  static std::string campPicture();
  static constexpr const char* AVATAR = "lib/graphics/icons/avatars/players/demo_face_0.png";
  static constexpr const char* ENERGY = "lib/graphics/icons/demo/energy.png";
  static constexpr const char* GOLD = "lib/graphics/icons/demo/gold.png";
  static constexpr const char* SILVER = "lib/graphics/icons/demo/silver.png";
  // The friends the "userIconsAdded" button brings in.
  static const std::vector<std::string>& friendIcons();

  static constexpr const char* LEVEL_KEY = "level";
  static constexpr int BATTLES_PER_LEVEL = 3;
  static constexpr int MAX_ENERGY = 20;
  static constexpr int BATTLE_ENERGY = 4;
  static constexpr int ENERGY_TICK_MS = 5000;

  GameScreen(platform::WeakRef<MobileGameControllerWrapper> game, const nlohmann::json& authParams);
  ~GameScreen() override;

  void back();
  void showExitDialog();
  void showSettings();
  void pause();
  void resume();

  bool ready() const { return built_; }
  bool paused() const { return paused_; }
  int level() const { return level_; }
  const std::string& playerId() const { return playerId_; }
  // The panel open now ("settings", "exitDialog", "shop", "friends"), or "".
  const std::string& openPanelName() const { return panelName_; }

 private:
  void pictureArrived(const std::string& name, std::shared_ptr<platform::BitmapData> picture);
  void buildWhenReady();
  void build();
  void buildTopBar();
  void buildMission();
  void buildBottomBar();
  std::shared_ptr<platform::Bitmap> picture(const std::string& name) const;

  void battle();
  void showFriends();
  void showShop();
  void buy(const std::shared_ptr<commerce::PurchaseItemData>& offer);
  void startBackgroundLoading();
  void stopBackgroundLoading();
  void showRateWindow();
  void clearAndLogin();
  void exitGame();

  // A panel over the camp: a title, lines of text and buttons along its foot.
  std::shared_ptr<platform::Sprite> openPanel(const std::string& name, const std::string& title,
                                              const std::vector<std::string>& lines,
                                              std::vector<std::shared_ptr<GameButton>> buttons);
  void closePanel();
  std::shared_ptr<GameButton> closeButton();

  void news(const std::string& text);
  void refreshTopBar();
  void setLevel(int level);
  void energyTick();
  void sendToGame(platform::Event&& event);
  void sendOnBus(platform::Event&& event);
  // Runs fn on this screen while it lives, holding it for the call: a
  // button may lead to the screen's own removal.
  std::function<void()> action(void (GameScreen::*fn)());

  platform::WeakRef<MobileGameControllerWrapper> game_;
  std::string playerId_;
  std::string nickname_;
  int level_ = 1;
  int wins_ = 0;
  int energy_ = MAX_ENERGY;
  int gold_ = 250;
  int silver_ = 1480;
  bool onStage_ = false;
  bool built_ = false;
  bool paused_ = false;
  bool userSent_ = false;
  double areaW_ = 1024;
  double areaH_ = 620;

  GameArt art_;
  std::size_t picturesPending_ = 0;
  std::map<std::string, std::shared_ptr<platform::BitmapData>> pictures_;

  std::shared_ptr<platform::TextField> levelLabel_;
  std::shared_ptr<platform::Shape> xpBar_;
  std::shared_ptr<platform::TextField> energyLabel_;
  std::shared_ptr<platform::TextField> goldLabel_;
  std::shared_ptr<platform::TextField> silverLabel_;
  std::shared_ptr<platform::TextField> newsLabel_;
  std::shared_ptr<platform::Sprite> panel_;
  std::string panelName_;
  std::shared_ptr<platform::Sprite> pauseOverlay_;
  std::unique_ptr<platform::Timer> energyTimer_;

  platform::ListenerGroup listeners_;
  platform::WeakFactory<GameScreen> weak_{this};
};

}  // namespace vorn::demogame
