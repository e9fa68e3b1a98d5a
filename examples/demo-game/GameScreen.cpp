/*
 * Shows the demo game's camp: a scene with a mission card, counters, a button bar and at most one
 * panel, with a pause overlay above them. The constructor settles the player and level and asks
 * for the pictures; the screen is built once, when it is on the stage and every picture has been
 * answered for. After that the buttons change the counters, open panels or send events, either to
 * the game wrapper or over the stage, which acts as the bus to the launcher. The paused state is
 * shared by the timer, the actions and the overlay.
 */
#include "GameScreen.h"

#include <algorithm>
#include <cmath>

#include "DonateController.h"
#include "GameButton.h"
#include "MobileGameControllerWrapper.h"
#include "ShopScreen.h"
#include "commerce/purchases/PurchasesSerializer.h"
#include "core/Tracer.h"
#include "gamemodule/StageEventBus.h"
#include "platform/data/DataObjectEvent.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/Matrix.h"
#include "platform/display/Stage.h"
#include "platform/events/DataEvent.h"
#include "platform/events/DynamicEvent.h"
#include "platform/modules/ClassSpace.h"
#include "platform/store/LocalStore.h"
#include "toolkit/ScaleSettings.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::demogame {

using platform::Event;
using W = gamemodule::IMobileGameControllerWrapper;

namespace {

constexpr const char* kStoreName = "vornzone";
// The player id used when the sign-in data carries no usable uid.
constexpr const char* kDemoPlayerId = "4217";
// The heights of the two bars; the hero, the mission card and the news line are placed from them
// too, so a change here moves those as well.
constexpr double kTopBar = 72;
constexpr double kBottomBar = 88;

std::shared_ptr<platform::TextField> label(int size, std::uint32_t colour, bool bold, const std::string& align,
                                           double width, const std::string& text) {
  auto l = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(size, colour, bold, align));
  l->setWidth(width);
  l->setText(text);
  // Measured from the text, so the width and the text have to be set first.
  l->setHeight(l->textHeight() + 4);
  return l;
}

// Text over the scene keeps a dark edge so it reads on sky and fire alike.
void outline(const std::shared_ptr<platform::TextField>& l) {
  l->setFilters({std::make_shared<platform::GlowFilter>(0x000000, 0.85, 4, 4, 3)});
}

// Writes a number with a space between groups of three digits, counted from the right: for 12500
// the space goes in at index 2, where three digits remain, giving "12 500".
std::string grouped(int n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

// Draws a rounded plate from the graphics' origin; the quarter turn of the gradient box shades it
// from top to bottom.
void darkPlate(platform::Graphics& g, double w, double h, double alpha = 0.78) {
  platform::Matrix m;
  m.createGradientBox(w, h, 3.14159265358979 / 2);
  g.lineStyle(1.5, 0xc89b5a, 0.7);
  g.beginGradientFill("linear", {0x2b2a30, 0x15141a}, {alpha, alpha}, {0, 255}, m);
  g.drawRoundRect(0, 0, w, h, 18);
  g.endFill();
}

}  // namespace

// The order matters: an icon's index decides its place in the friends panel, and the size of the
// list is the number of friends shown there.
const std::vector<std::string>& GameScreen::friendIcons() {
  static const std::vector<std::string> icons = {
      "lib/graphics/icons/avatars/players/demo_face_1.png", "lib/graphics/icons/avatars/players/demo_face_2.png",
      "lib/graphics/icons/avatars/players/demo_face_3.png", "lib/graphics/icons/avatars/players/demo_face_4.png",
      "lib/graphics/icons/avatars/players/demo_face_5.png"};
  return icons;
}

std::string GameScreen::campPicture() {
  std::string name = CAMP;
  // CAMP has to contain "%s", or find returns npos and replace throws std::out_of_range. Before
  // the scale settings are initialised the "/75" folder is used.
  name.replace(name.find("%s"), 2, toolkit::ScaleSettings::inited() ? toolkit::ScaleSettings::resourcePath() : "/75");
  return name;
}

GameScreen::GameScreen(platform::WeakRef<MobileGameControllerWrapper> game, const nlohmann::json& authParams)
    : game_(std::move(game)) {
  setName("DemoGameScreen");
  // The player: the game server's public player id ("uid") when the
  // sign-in gave one, the demo's own player otherwise (a test configuration
  // signs nobody in). auser and asess are the account's credentials: the
  // game sends them back to its server and never shows or reports them.
  playerId_ = kDemoPlayerId;
  if (authParams.is_object() && authParams.contains("uid")) {
    const auto& u = authParams["uid"];
    // The uid may come as a string or as an integer; an empty string or any other type leaves the
    // demo id in place.
    if (u.is_string() && !u.get<std::string>().empty()) playerId_ = u.get<std::string>();
    if (u.is_number_integer()) playerId_ = std::to_string(u.get<long long>());
  }
  nickname_ = "Сталкер " + playerId_;
  // The first key that holds a non-empty string wins, so "anick" goes before "nick"; with neither,
  // the name made from the id stays.
  for (const char* key : {"anick", "nick"}) {
    if (authParams.is_object() && authParams.contains(key) && authParams[key].is_string() &&
        !authParams[key].get<std::string>().empty()) {
      nickname_ = authParams[key].get<std::string>();
      break;
    }
  }
  core::Tracer::add("DemoGame: the player is " + nickname_ + " (id " + playerId_ + ")");

  auto store = platform::LocalStore::open(kStoreName);
  const auto stored = store->get(LEVEL_KEY);
  // A missing, non-numeric or below-one value is ignored and the level keeps its initial value; a
  // fraction is cut, so 3.7 becomes 3.
  if (stored.is_number() && stored.get<double>() >= 1) level_ = static_cast<int>(stored.get<double>());
  // Writes the level back at once, so the store holds a valid one even after a first run or a
  // rejected value.
  setLevel(level_);

  energyTimer_ = std::make_unique<platform::Timer>(ENERGY_TICK_MS);
  listeners_.listen(*energyTimer_, "timer", [this](Event&) { energyTick(); });
  // The timer runs before the screen is built, so energy can grow while there are no labels yet;
  // refreshTopBar allows for that.
  energyTimer_->start();

  listeners_.listen(*this, Event::ADDED_TO_STAGE, [this](Event& e) {
    // Only the screen's own first arrival counts. A second pass would listen for the rating event
    // twice and measure the area again under a finished layout.
    if (e.target() != this || onStage_) return;
    onStage_ = true;
    if (auto* s = stage()) {
      double scale = toolkit::ScaleSettings::inited() ? toolkit::ScaleSettings::scale() : 1.0;
      // The layout works in unscaled units with a minimum size: 1920 by 1080 at scale 1.5 gives
      // 1280 by 720, while at scale 2 the resulting 960 by 540 is raised to 1024 by 620.
      areaW_ = std::max(1024.0, s->fullScreenWidth() / scale);
      areaH_ = std::max(620.0, s->fullScreenHeight() / scale);
      // The launcher tells the game that a rating went out.
      listeners_.listen(*s, gamemodule::StageEventBus::SEND_RATE_TO_SERVER,
                        [this](Event&) { news("Оценка отправлена. Спасибо!"); });
    }
    buildWhenReady();
  });

  const std::vector<std::string> names = {campPicture(), HERO, AVATAR, ENERGY, GOLD, SILVER};
  // Set before the requests, because a picture already held calls back from inside request. A
  // count set afterwards would miss that arrival, never reach zero, and the screen would never be
  // built.
  picturesPending_ = names.size();
  for (const auto& name : names)
    art_.request(name, weak_.bind([name](GameScreen* self, std::shared_ptr<platform::BitmapData> p) {
      self->pictureArrived(name, std::move(p));
    }));
}

GameScreen::~GameScreen() = default;

// Wraps a method as a button callback. The shared pointer keeps the screen alive until the method
// returns, since an action such as changing the account can make the launcher drop it midway. This
// needs the screen to be owned by a shared_ptr.
std::function<void()> GameScreen::action(void (GameScreen::*fn)()) {
  return weak_.bind([fn](GameScreen* self) {
    auto keep = self->shared_from_this();
    (self->*fn)();
  });
}

void GameScreen::pictureArrived(const std::string& name, std::shared_ptr<platform::BitmapData> picture) {
  if (picture) pictures_[name] = std::move(picture);
  // A picture that failed counts as answered too, so one missing image leaves a gap in the camp
  // instead of holding up the whole screen.
  if (picturesPending_ > 0) --picturesPending_;
  buildWhenReady();
}

// Each call makes a new bitmap over the shared pixels, because a display object has one parent and
// the gold picture is used in both the top bar and the shop. Gives null for a picture that did not
// arrive, which callers have to check.
std::shared_ptr<platform::Bitmap> GameScreen::picture(const std::string& name) const {
  auto it = pictures_.find(name);
  if (it == pictures_.end()) return nullptr;
  return std::make_shared<platform::Bitmap>(it->second, true);
}

void GameScreen::buildWhenReady() {
  // Reached from the stage arrival and from every picture, in whatever order they come; the last
  // condition to be met starts the build, and built_ stops a second one.
  if (built_ || !onStage_ || picturesPending_ > 0) return;
  build();
}

void GameScreen::build() {
  // Set first, because refreshTopBar and pause, both called during the build, do nothing visible
  // while it is false.
  built_ = true;
  if (auto* s = stage()) s->setColor(0x000000);

  // The camp fills the screen, cut evenly on the longer side.
  if (auto camp = picture(campPicture())) {
    // The larger ratio covers both directions: a 1024 by 768 picture on 1280 by 720 gives 1.25 and
    // 0.9375, so it is drawn 1280 by 960 and loses 120 at the top and at the bottom.
    const double s = std::max(areaW_ / camp->bitmapData()->width(), areaH_ / camp->bitmapData()->height());
    camp->setScaleX(s);
    camp->setScaleY(s);
    camp->setX((areaW_ - camp->bitmapData()->width() * s) / 2);
    camp->setY((areaH_ - camp->bitmapData()->height() * s) / 2);
    camp->setName("camp");
    addChild(camp);
  }
  if (auto hero = picture(HERO)) {
    hero->setName("hero");
    hero->setX(std::round(areaW_ * 0.2 - hero->bitmapData()->width() / 2.0));
    // The picture's lower edge lies 24 below the top of the bottom bar, which is added later and
    // so is drawn over it.
    hero->setY(areaH_ - kBottomBar - hero->bitmapData()->height() + 24);
    hero->setFilters({std::make_shared<platform::DropShadowFilter>(10, 60, 0x000000, 0.55, 16, 8, 1)});
    addChild(hero);
  }
  buildMission();
  buildTopBar();
  buildBottomBar();

  newsLabel_ = label(17, 0xFFF1D0, true, "center", areaW_, "Добро пожаловать в лагерь, " + nickname_ + "!");
  newsLabel_->setY(areaH_ - kBottomBar - newsLabel_->height() - 6);
  newsLabel_->setName("news");
  outline(newsLabel_);
  addChild(newsLabel_);

  // A pause that came before the build could only set the flag and stop the timer; calling it
  // again now adds the overlay, above everything added so far.
  if (paused_) pause();
  core::Tracer::add("DemoGame: the camp screen is ready (" + std::to_string(pictures_.size()) + " pictures)");
  // Announced last, when the screen is complete, and a single time.
  if (!userSent_) {
    userSent_ = true;
    sendToGame(platform::DataEvent(W::USER_ADDED, playerId_));
  }
}

void GameScreen::buildTopBar() {
  auto bar = std::make_shared<platform::Sprite>();
  bar->setName("topBar");
  platform::Matrix m;
  m.createGradientBox(areaW_, kTopBar, 3.14159265358979 / 2);
  bar->graphics().beginGradientFill("linear", {0x000000, 0x000000}, {0.85, 0.0}, {0, 255}, m);
  bar->graphics().drawRect(0, 0, areaW_, kTopBar + 16);
  bar->graphics().endFill();
  addChild(bar);

  // The avatar in a frame.
  auto frame = std::make_shared<platform::Shape>();
  frame->graphics().lineStyle(2, 0xd9b24a);
  frame->graphics().beginFill(0x1a1a1a);
  frame->graphics().drawRoundRect(14, 10, 54, 54, 10);
  frame->graphics().endFill();
  bar->addChild(frame);
  if (auto avatar = picture(AVATAR)) {
    avatar->setX(17);
    avatar->setY(13);
    // Each axis is scaled on its own, so a picture of any size becomes 48 by 48 and leaves a
    // margin of 3 inside the 54-unit frame.
    avatar->setScaleX(48.0 / avatar->bitmapData()->width());
    avatar->setScaleY(48.0 / avatar->bitmapData()->height());
    bar->addChild(avatar);
  }
  auto name = label(18, 0xFFFFFF, true, "left", 260, nickname_);
  name->setX(78);
  name->setY(8);
  outline(name);
  bar->addChild(name);
  levelLabel_ = label(14, 0xf5c26b, true, "left", 260, "");
  levelLabel_->setX(78);
  levelLabel_->setY(32);
  bar->addChild(levelLabel_);
  xpBar_ = std::make_shared<platform::Shape>();
  xpBar_->setX(78);
  xpBar_->setY(54);
  bar->addChild(xpBar_);

  // Energy, gold and silver along the right side.
  struct Counter {
    const char* picture;
    // Points at the screen's own label member, so the loop can create it and refreshTopBar can
    // fill it later.
    std::shared_ptr<platform::TextField>* label;
  };
  // Placed from the right edge inwards, so the screen reads energy, gold, silver from left to
  // right. With an area 1280 wide the plates start at 1136, 998 and 860.
  const Counter counters[] = {{SILVER, &silverLabel_}, {GOLD, &goldLabel_}, {ENERGY, &energyLabel_}};
  double right = areaW_ - 16;
  for (const auto& c : counters) {
    const double w = 128;
    auto plate = std::make_shared<platform::Shape>();
    plate->graphics().lineStyle(1, 0x8a7a5a, 0.8);
    plate->graphics().beginFill(0x000000, 0.55);
    plate->graphics().drawRoundRect(right - w, 18, w, 34, 17);
    plate->graphics().endFill();
    bar->addChild(plate);
    if (auto icon = picture(c.picture)) {
      // One factor for both axes keeps the icon's proportions; at 24 high it has 5 units of the
      // 34-unit plate above and below it.
      const double s = 24.0 / icon->bitmapData()->height();
      icon->setScaleX(s);
      icon->setScaleY(s);
      icon->setX(right - w + 10);
      icon->setY(23);
      bar->addChild(icon);
    }
    *c.label = label(16, 0xFFFFFF, true, "right", w - 50, "");
    (*c.label)->setX(right - w + 40);
    (*c.label)->setY(24);
    bar->addChild(*c.label);
    right -= w + 10;
  }
  // Has to follow the creation of all the labels and the bar: refreshTopBar checks levelLabel_
  // alone before it uses the others.
  refreshTopBar();
}

// Places the card against the right edge, under the top bar. Positions inside it are fixed, so a
// longer task text would run into the reward line at 140.
void GameScreen::buildMission() {
  const double w = 360, h = 262;
  auto card = std::make_shared<platform::Sprite>();
  card->setName("mission");
  card->setX(areaW_ - w - 28);
  card->setY(kTopBar + 22);
  darkPlate(card->graphics(), w, h);
  card->setFilters({std::make_shared<platform::DropShadowFilter>(6, 90, 0x000000, 0.6, 14, 14, 1)});
  addChild(card);

  auto title = label(13, 0xc89b5a, true, "left", w - 40, "ЗАДАНИЕ ДНЯ");
  title->setX(20);
  title->setY(16);
  card->addChild(title);
  auto name = label(22, 0xFFFFFF, true, "left", w - 40, "Зачистка старого склада");
  name->setX(20);
  name->setY(36);
  card->addChild(name);
  auto text = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(14, 0xd8d2c4, false, "left"));
  text->setWordWrap(true);
  text->setMultiline(true);
  text->setWidth(w - 40);
  text->setText("Мутанты заняли склад у восточной стены. Выбей их до темноты и верни ящики с патронами в лагерь.");
  // With wrapping on, the height depends on the number of lines, so it is read after both the
  // width and the text are set.
  text->setHeight(text->textHeight() + 4);
  text->setX(20);
  text->setY(70);
  card->addChild(text);
  auto reward = label(14, 0xf5c26b, true, "left", w - 40, "Награда: 40 опыта, 25 серебра");
  reward->setX(20);
  reward->setY(140);
  card->addChild(reward);
  auto fight = std::make_shared<GameButton>("battle", "В БОЙ", w - 40, 64, GameButton::accent(), action(&GameScreen::battle));
  fight->setX(20);
  // Keeps 22 units free under the button: 262 - 64 - 22 puts it at 176.
  fight->setY(h - 64 - 22);
  card->addChild(fight);
}

void GameScreen::buildBottomBar() {
  auto bar = std::make_shared<platform::Sprite>();
  bar->setName("bottomBar");
  bar->setY(areaH_ - kBottomBar);
  platform::Matrix m;
  m.createGradientBox(areaW_, kBottomBar, 3.14159265358979 / 2);
  bar->graphics().beginGradientFill("linear", {0x000000, 0x000000}, {0.0, 0.9}, {0, 120}, m);
  bar->graphics().drawRect(0, 0, areaW_, kBottomBar);
  bar->graphics().endFill();
  addChild(bar);

  struct Entry {
    const char* name;
    const char* caption;
    GameButton::Look look;
    void (GameScreen::*fn)();
  };
  // One row makes one button, from left to right. The name is what input scripts tap, and several
  // rows reuse the name of the event their action sends.
  const Entry entries[] = {
      {"shop", "МАГАЗИН", GameButton::gold(), &GameScreen::showShop},
      {W::USER_ICONS_ADDED, "ДРУЗЬЯ", GameButton::plain(), &GameScreen::showFriends},
      {W::START_BACKGROUND_LOADING, "ДОКАЧАТЬ", GameButton::plain(), &GameScreen::startBackgroundLoading},
      {W::STOP_BACKGROUND_LOADING, "СТОП", GameButton::plain(), &GameScreen::stopBackgroundLoading},
      {gamemodule::StageEventBus::SHOW_RATE_WINDOW, "ОЦЕНИТЬ", GameButton::plain(), &GameScreen::showRateWindow},
      {gamemodule::StageEventBus::CLEAR_AND_LOGIN, "АККАУНТ", GameButton::plain(), &GameScreen::clearAndLogin},
      {W::EXIT, "ВЫХОД", GameButton::danger(), &GameScreen::exitGame},
  };
  const double gap = 10, margin = 16;
  const double count = static_cast<double>(std::size(entries));
  // The buttons share what the margins and gaps leave, so another row narrows them all. For seven
  // buttons on 1280 that is 1280 - 32 - 60 = 1188, or 169 each after rounding down.
  const double w = std::floor((areaW_ - 2 * margin - gap * (count - 1)) / count);
  double x = margin;
  for (const auto& e : entries) {
    auto b = std::make_shared<GameButton>(e.name, e.caption, w, 52, e.look, action(e.fn));
    b->setX(x);
    b->setY(kBottomBar - 52 - 14);
    bar->addChild(b);
    x += w + gap;
  }
}

// Brings the counters and the progress bar in line with the current values. Code that changes
// level, wins, energy, gold or silver has to call it, as nothing else updates them.
void GameScreen::refreshTopBar() {
  if (!built_ || !levelLabel_) return;
  levelLabel_->setText("Уровень " + std::to_string(level_) + " · победы " + std::to_string(wins_) + "/" +
                       std::to_string(BATTLES_PER_LEVEL));
  auto& g = xpBar_->graphics();
  g.clear();
  g.beginFill(0x000000, 0.6);
  g.drawRoundRect(0, 0, 160, 8, 8);
  g.endFill();
  g.beginFill(0xf5a03a);
  // Half the wins needed fill 80 of the 160 units; the minimum of 8 keeps a rounded stub visible
  // at zero wins.
  g.drawRoundRect(0, 0, std::max(8.0, 160.0 * wins_ / BATTLES_PER_LEVEL), 8, 8);
  g.endFill();
  energyLabel_->setText(std::to_string(energy_) + "/" + std::to_string(MAX_ENERGY));
  goldLabel_->setText(grouped(gold_));
  silverLabel_->setText(grouped(silver_));
}

// The level in memory changes first and stays in force when the flush fails; the failure is only
// logged, and play goes on.
void GameScreen::setLevel(int level) {
  level_ = level;
  auto store = platform::LocalStore::open(kStoreName);
  store->set(LEVEL_KEY, level_);
  try {
    store->flush();
  } catch (const std::exception& e) {
    core::Tracer::add("DemoGame: the level was not saved:", e.what());
  }
}

void GameScreen::news(const std::string& text) {
  core::Tracer::add("DemoGame: " + text);
  // Before the build there is no label, and the text reaches the log alone.
  if (newsLabel_) newsLabel_->setText(text);
}

void GameScreen::energyTick() {
  // Energy grows by one a tick and stops at the maximum, so a full store is not redrawn.
  if (paused_ || energy_ >= MAX_ENERGY) return;
  ++energy_;
  refreshTopBar();
}

void GameScreen::battle() {
  if (paused_) return;
  // Too little energy costs nothing and changes nothing; otherwise the price is taken before the
  // rewards are added.
  if (energy_ < BATTLE_ENERGY) {
    news("Не хватает энергии: отдохни у костра");
    return;
  }
  energy_ -= BATTLE_ENERGY;
  silver_ += 25;
  // The win that completes a level resets the count and adds 10 gold on top of the usual 25
  // silver. setLevel runs before the news line, which prints the new level.
  if (++wins_ >= BATTLES_PER_LEVEL) {
    wins_ = 0;
    setLevel(level_ + 1);
    gold_ += 10;
    news("Склад зачищен! Новый уровень: " + std::to_string(level_));
  } else {
    news("Склад зачищен! +40 опыта, +25 серебра");
  }
  refreshTopBar();
}

void GameScreen::showFriends() {
  nlohmann::json bundles = nlohmann::json::array();
  for (const auto& name : friendIcons()) bundles.push_back(name);
  // The wrapper gets the complete list of names before this screen requests the same pictures for
  // its panel.
  sendToGame(platform::DynamicEvent(W::USER_ICONS_ADDED, {{"bundles", bundles}}));
  auto panel = openPanel("friends", "ДРУЗЬЯ", {"Отряд в сети: " + std::to_string(friendIcons().size()) + " бойцов"},
                         {closeButton()});
  // The launcher loads and keeps the icons; they join the panel as they come.
  for (std::size_t i = 0; i < friendIcons().size(); ++i) {
    // The callback holds the panel's box weakly: if the panel was closed before a picture came,
    // the lock fails and the icon is dropped.
    art_.request(friendIcons()[i], weak_.bind([i, weak = std::weak_ptr<platform::Sprite>(panel)](
                                                  GameScreen*, std::shared_ptr<platform::BitmapData> p) {
      auto target = weak.lock();
      if (!target || !p) return;
      auto icon = std::make_shared<platform::Bitmap>(p, true);
      icon->setScaleX(56.0 / p->width());
      icon->setScaleY(56.0 / p->height());
      // The index fixes the place, whatever order the pictures arrive in. Five icons of 56 at a
      // step of 68 span 328, so starting at 56 centres them in the 440-wide box.
      icon->setX(56 + static_cast<double>(i) * 68);
      icon->setY(90);
      target->addChild(icon);
    }));
  }
}

void GameScreen::showShop() {
  // A new shop object is enough to reach the serializer, because the demo's class keeps it in a
  // static slot shared by all its objects.
  auto shop = platform::ClassSpace::instance().createAs<gamemodule::IDonateController>(
      gamemodule::IDonateController::CLASS_NAME);
  // Stays null when there is no shop class, no serializer was set or it is of another type; each
  // case ends in the panel that says the trader did not come.
  auto serializer = shop ? std::dynamic_pointer_cast<commerce::PurchasesSerializer>(shop->serializer()) : nullptr;
  std::shared_ptr<commerce::PurchaseListData> offers;
  if (serializer) offers = serializer->deserialize(ShopScreen::serverOffers());
  if (!offers || offers->purchases.empty()) {
    openPanel("shop", "МАГАЗИН", {"Торговец сегодня не пришёл.", "Загляни позже."}, {closeButton()});
    return;
  }
  // Goes before the name is set, since closing clears panelName_.
  closePanel();
  panelName_ = "shop";
  panel_ = std::make_shared<ShopScreen>(
      offers, areaW_, areaH_, [this] { return picture(GOLD); },
      weak_.bind([](GameScreen* self, const std::shared_ptr<commerce::PurchaseItemData>& offer) {
        auto keep = self->shared_from_this();
        self->buy(offer);
      }),
      action(&GameScreen::closePanel));
  addChild(panel_);
  if (pauseOverlay_) addChild(pauseOverlay_);
  core::Tracer::add("DemoGame: panel shop (" + std::to_string(offers->purchases.size()) + " offers)");
}

void GameScreen::buy(const std::shared_ptr<commerce::PurchaseItemData>& offer) {
  if (paused_) return;
  news("Заказ отправлен в магазин: " + std::to_string(static_cast<long long>(offer->reals)) + " реалов");
  // Only passes the offer on; the gold and silver counters are not touched here.
  sendOnBus(platform::DataObjectEvent(gamemodule::StageEventBus::PURCHASE, offer));
}

void GameScreen::startBackgroundLoading() {
  sendToGame(Event(W::START_BACKGROUND_LOADING));
  news("Докачиваем ресурсы следующего уровня");
}

void GameScreen::stopBackgroundLoading() {
  sendToGame(Event(W::STOP_BACKGROUND_LOADING));
  news("Докачка остановлена");
}

void GameScreen::showRateWindow() {
  news("Спасибо, что оцениваете игру!");
  sendOnBus(Event(gamemodule::StageEventBus::SHOW_RATE_WINDOW));
}

void GameScreen::clearAndLogin() {
  core::Tracer::add("DemoGame: changing account");
  // The launcher takes this screen away while it handles this.
  sendOnBus(Event(gamemodule::StageEventBus::CLEAR_AND_LOGIN));
}

void GameScreen::exitGame() {
  core::Tracer::add("DemoGame: leaving the game");
  sendToGame(Event(W::EXIT));
}

// Handles one step back: an open panel is closed first, and only a bare camp brings up the exit
// question. A second step while that question is open therefore closes it and stays in the game.
void GameScreen::back() {
  if (paused_) return;
  if (!panelName_.empty()) {
    closePanel();
    return;
  }
  showExitDialog();
}

void GameScreen::showExitDialog() {
  if (!built_) return;
  auto leave = std::make_shared<GameButton>("exitConfirm", "ВЫЙТИ", 140, 48, GameButton::danger(),
                                            action(&GameScreen::exitGame));
  auto stay = std::make_shared<GameButton>("exitCancel", "ОСТАТЬСЯ", 140, 48, GameButton::plain(),
                                           action(&GameScreen::closePanel));
  openPanel("exitDialog", "ВЫЙТИ ИЗ ИГРЫ?", {"Лагерь будет ждать твоего возвращения."}, {leave, stay});
}

void GameScreen::showSettings() {
  // The paused check matters because a panel could otherwise open during a pause through a call
  // that does not come from a button.
  if (!built_ || paused_) return;
  openPanel("settings", "НАСТРОЙКИ",
            {"Звук: включён", "Музыка: включена", "Игрок: " + nickname_ + " (id " + playerId_ + ")",
             "Уровень: " + std::to_string(level_)},
            {closeButton()});
}

// Makes a new button each time, as every panel needs its own child.
std::shared_ptr<GameButton> GameScreen::closeButton() {
  return std::make_shared<GameButton>("closePanel", "ЗАКРЫТЬ", 140, 48, GameButton::plain(),
                                      action(&GameScreen::closePanel));
}

// Replaces whatever panel is open, so there is never more than one. Returns the inner box, not the
// full-screen panel, so that callers can add content in the box's coordinates, as showFriends
// does.
std::shared_ptr<platform::Sprite> GameScreen::openPanel(const std::string& name, const std::string& title,
                                                        const std::vector<std::string>& lines,
                                                        std::vector<std::shared_ptr<GameButton>> buttons) {
  closePanel();
  panelName_ = name;
  panel_ = std::make_shared<platform::Sprite>();
  panel_->setName(name);
  // The shade over the whole camp takes the pointer, so the camp's buttons
  // wait until the panel is closed.
  panel_->graphics().beginFill(0x000000, 0.55);
  panel_->graphics().drawRect(0, 0, areaW_, areaH_);
  panel_->graphics().endFill();
  auto box = std::make_shared<platform::Sprite>();
  // The friends' faces get a row of their own under the text.
  const double extra = name == "friends" ? 76 : 0;
  // One line of text gives 176; the friends panel adds 76 for the faces and gets 252, which puts
  // its button at 186, below the icons that end at 146.
  const double w = 440, h = 150 + 26.0 * static_cast<double>(lines.size()) + extra;
  box->setX(std::round((areaW_ - w) / 2));
  box->setY(std::round((areaH_ - h) / 2));
  darkPlate(box->graphics(), w, h, 0.95);
  box->setFilters({std::make_shared<platform::DropShadowFilter>(8, 90, 0x000000, 0.7, 20, 20, 1)});
  panel_->addChild(box);
  auto heading = label(20, 0xf5c26b, true, "center", w, title);
  heading->setY(16);
  box->addChild(heading);
  double y = 56;
  for (const auto& line : lines) {
    auto l = label(15, 0xe8e2d4, false, "center", w - 40, line);
    l->setX(20);
    l->setY(y);
    box->addChild(l);
    y += 26;
  }
  const double bw = 140, gap = 16;
  // Centres the row: one button starts at 150, two start at 72 and 228.
  double x = (w - bw * static_cast<double>(buttons.size()) - gap * static_cast<double>(buttons.size() - 1)) / 2;
  for (auto& b : buttons) {
    b->setX(x);
    b->setY(h - 48 - 18);
    box->addChild(b);
    x += bw + gap;
  }
  addChild(panel_);
  if (pauseOverlay_) addChild(pauseOverlay_);  // the pause stays on top
  core::Tracer::add("DemoGame: panel " + name);
  return box;
}

void GameScreen::closePanel() {
  // Does nothing without a panel, so openPanel and showShop can call it unconditionally.
  if (!panel_) return;
  removeChild(panel_);
  panel_.reset();
  // back takes a non-empty name to mean an open panel, so name and panel have to be cleared
  // together.
  panelName_.clear();
}

// May come before the build or repeatedly: the flag and the timer are handled each time, the
// overlay is made once.
void GameScreen::pause() {
  paused_ = true;
  energyTimer_->stop();
  if (!built_ || pauseOverlay_) return;
  pauseOverlay_ = std::make_shared<platform::Sprite>();
  pauseOverlay_->setName("pause");
  pauseOverlay_->graphics().beginFill(0x05060a, 0.7);
  pauseOverlay_->graphics().drawRect(0, 0, areaW_, areaH_);
  pauseOverlay_->graphics().endFill();
  auto text = label(40, 0xFFFFFF, true, "center", areaW_, "ПАУЗА");
  text->setY(areaH_ / 2 - text->height() / 2);
  outline(text);
  pauseOverlay_->addChild(text);
  addChild(pauseOverlay_);
  core::Tracer::add("DemoGame: paused");
}

void GameScreen::resume() {
  // A resume without a pause must not start the timer again.
  if (!paused_) return;
  paused_ = false;
  energyTimer_->start();
  // There is no overlay when the pause both came and ended before the build.
  if (pauseOverlay_) {
    removeChild(pauseOverlay_);
    pauseOverlay_.reset();
  }
  core::Tracer::add("DemoGame: resumed");
}

// Takes a temporary event by rvalue reference, which as a named variable can be passed on to
// dispatchEvent. The event is dropped if the wrapper is gone.
void GameScreen::sendToGame(Event&& event) {
  if (auto* game = game_.get()) game->dispatchEvent(event);
}

void GameScreen::sendOnBus(Event&& event) {
  // Off the stage there is no bus, and the event is dropped.
  if (auto* s = stage()) s->dispatchEvent(event);
}

}  // namespace vorn::demogame
