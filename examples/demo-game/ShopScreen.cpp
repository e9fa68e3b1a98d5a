/*
 * Draws the shop as a shaded panel with one card per offer and keeps the cards' price lines
 * current. The constructor lays everything out from the shared offer list, ties each buy button to
 * its own offer, then listens for changes on the list. A change runs priceChanged(), which
 * rewrites every price line through showPrice(). Both rely on priceLabels_ and offers_->purchases
 * sharing one order, so the list must not be reordered or shortened while the panel is open.
 */
#include "ShopScreen.h"

#include <cmath>

#include "GameButton.h"
#include "core/Tracer.h"
#include "platform/data/DataObjectEvent.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/Matrix.h"
#include "platform/display/Shape.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::demogame {

namespace {

constexpr double kCardW = 236, kCardH = 250, kGap = 20, kPad = 28;
constexpr std::uint32_t kPriceColour = 0xf5c26b;
constexpr std::uint32_t kWaitingColour = 0x9a948a;

std::shared_ptr<platform::TextField> label(int size, std::uint32_t colour, bool bold, double width,
                                           const std::string& text) {
  auto l = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(size, colour, bold, "center"));
  l->setWidth(width);
  l->setText(text);
  // Measured last, because the text height depends on the font, width and text set above.
  l->setHeight(l->textHeight() + 4);
  return l;
}

void plate(platform::Graphics& g, double w, double h, std::uint32_t top, std::uint32_t bottom, double alpha) {
  platform::Matrix m;
  // The quarter turn makes the gradient run from top to bottom instead of left to right.
  m.createGradientBox(w, h, 3.14159265358979 / 2);
  g.lineStyle(1.5, 0xc89b5a, 0.7);
  g.beginGradientFill("linear", {top, bottom}, {alpha, alpha}, {0, 255}, m);
  g.drawRoundRect(0, 0, w, h, 18);
  g.endFill();
}

// NaN is caught first because casting it to an integer is undefined. The cast drops the fraction,
// so 4.9 reads "4".
std::string whole(double n) { return std::isnan(n) ? "0" : std::to_string(static_cast<long long>(n)); }

}  // namespace

// Parsed on the first call only; later calls return the same object.
const nlohmann::json& ShopScreen::serverOffers() {
  static const nlohmann::json offers = nlohmann::json::parse(R"({
    "lottery_max": 5,
    "purchases": [
      {"id": "101", "money1": 100, "money1_add": 0, "energy": 0, "price": 75, "price_name": "price_rub",
       "google": "ru.vorn.reals.100"},
      {"id": "102", "money1": 500, "money1_add": 50, "energy": 10, "price": 299, "price_name": "price_rub",
       "money1_prev": 25, "google": "ru.vorn.reals.500"},
      {"id": "103", "money1": 1200, "money1_add": 300, "energy": 20, "raid_quota": 2, "gift_id": "armor_1",
       "price": 599, "price_name": "price_rub", "time_left": 200000, "google": "ru.vorn.reals.1200"}
    ]})");
  return offers;
}

std::string ShopScreen::buyButtonName(std::size_t index) { return "buy" + std::to_string(index); }

ShopScreen::ShopScreen(std::shared_ptr<commerce::PurchaseListData> offers, double areaW, double areaH,
                       std::function<std::shared_ptr<platform::Bitmap>()> coin, Buy buy, std::function<void()> close)
    : offers_(std::move(offers)) {
  setName("shopPanel");
  // The shade takes the pointer, so the camp waits until the shop closes.
  graphics().beginFill(0x000000, 0.6);
  graphics().drawRect(0, 0, areaW, areaH);
  graphics().endFill();

  const std::size_t n = offers_->purchases.size();
  // Three offers give 56 + 708 + 40 = 804. The test on n keeps the unsigned n - 1 from wrapping
  // round when the list is empty, leaving just the padding, 56.
  const double boxW = kPad * 2 + kCardW * static_cast<double>(n) + kGap * static_cast<double>(n ? n - 1 : 0);
  // This comes to 430: cards run from 88 to 338, and the close button from 362 to 410.
  const double boxH = 96 + kCardH + 84;
  auto box = std::make_shared<platform::Sprite>();
  box->setName("shopBox");
  // Rounding keeps the box on whole pixels. In an area 1024 wide, a box of 804 starts at 110.
  box->setX(std::round((areaW - boxW) / 2));
  box->setY(std::round((areaH - boxH) / 2));
  plate(box->graphics(), boxW, boxH, 0x2b2a30, 0x15141a, 0.96);
  box->setFilters({std::make_shared<platform::DropShadowFilter>(8, 90, 0x000000, 0.7, 20, 20, 1)});
  addChild(box);

  auto title = label(24, kPriceColour, true, boxW, "ЛАВКА ТОРГОВЦА");
  title->setY(16);
  box->addChild(title);
  std::string sub = "Реалы открывают снаряжение и ускоряют рейды";
  if (offers_->lotteryBonus > 0) sub += " · в лотерее до " + whole(offers_->lotteryBonus) + " реалов";
  auto subtitle = label(14, 0xd8d2c4, false, boxW - 2 * kPad, sub);
  subtitle->setX(kPad);
  subtitle->setY(52);
  box->addChild(subtitle);

  for (std::size_t i = 0; i < n; ++i) {
    const auto& offer = offers_->purchases[i];
    auto card = std::make_shared<platform::Sprite>();
    card->setName("offer" + std::to_string(i));
    // Cards start at 28, 284 and 540; the third ends at 776, which leaves the same padding on the
    // right of an 804 box.
    card->setX(kPad + static_cast<double>(i) * (kCardW + kGap));
    card->setY(88);
    const bool action = offer->isAction();
    plate(card->graphics(), kCardW, kCardH, action ? 0x4a2f1a : 0x34333a, action ? 0x24160c : 0x1c1b21, 1);
    box->addChild(card);

    if (action) {
      auto ribbon = label(12, 0x2a1c08, true, 150, "АКЦИЯ · " + whole(offer->daysLeft) + " дн.");
      auto back = std::make_shared<platform::Shape>();
      back->graphics().beginFill(0xf5a03a);
      back->graphics().drawRoundRect(0, 0, 150, ribbon->height(), 10);
      back->graphics().endFill();
      // The ribbon spans 76 to 226 on a 236 wide card and sticks out 10 above its top edge. The
      // backing is added before the text so that the text is drawn over it.
      back->setX(kCardW - 160);
      back->setY(-10);
      ribbon->setX(kCardW - 160);
      ribbon->setY(-10);
      card->addChild(back);
      card->addChild(ribbon);
    }
    // Asked for once per card, as a display object can have only one parent. Without a coin
    // function or a picture the card simply has no icon.
    if (auto icon = coin ? coin() : nullptr) {
      // One factor for both axes keeps the proportions: a picture 88 high is scaled by 0.5 to 44.
      const double s = 44.0 / icon->bitmapData()->height();
      icon->setScaleX(s);
      icon->setScaleY(s);
      icon->setX(std::round((kCardW - icon->bitmapData()->width() * s) / 2));
      icon->setY(18);
      card->addChild(icon);
    }
    auto amount = label(26, 0xFFFFFF, true, kCardW, whole(offer->reals) + " реалов");
    amount->setY(66);
    card->addChild(amount);
    std::string extra = "без бонуса";
    if (offer->bonusType() == commerce::PurchaseItemData::BONUS_TYPE_ALL)
      extra = "+" + whole(offer->bonusReals) + " и подарок";
    else if (offer->bonusType() == commerce::PurchaseItemData::BONUS_TYPE_MONEY)
      extra = "+" + whole(offer->bonusReals) + " в подарок";
    auto bonus = label(15, 0x9fd88a, true, kCardW, extra);
    bonus->setY(102);
    card->addChild(bonus);
    std::string perks;
    if (offer->bonus0 > 0) perks += "энергия +" + whole(offer->bonus0);
    // The separator is added only after an energy part: bonus0 of 10 and bonus1 of 2 give "энергия
    // +10 · рейды +2", while bonus1 alone gives "рейды +2".
    if (offer->bonus1 > 0) perks += std::string(perks.empty() ? "" : " · ") + "рейды +" + whole(offer->bonus1);
    auto perkLine = label(13, 0xd8d2c4, false, kCardW, perks.empty() ? " " : perks);
    perkLine->setY(126);
    card->addChild(perkLine);

    // Left blank here; the priceChanged() call that ends the constructor fills in the text and
    // colour.
    auto price = label(22, kWaitingColour, true, kCardW, " ");
    price->setName("price" + std::to_string(i));
    price->setY(148);
    card->addChild(price);
    // Pushed once per offer in loop order, which is what lets showPrice() use one index for both
    // lists.
    priceLabels_.push_back(price);

    // The handler captures its own copies of buy and offer, so it doesn't depend on the loop's
    // references after the constructor returns.
    auto button = std::make_shared<GameButton>(buyButtonName(i), "КУПИТЬ", kCardW - 40, 46, GameButton::accent(),
                                               [buy, offer] {
                                                 if (buy) buy(offer);
                                               });
    button->setX(20);
    button->setY(kCardH - 46 - 16);
    card->addChild(button);
  }

  auto closeBtn = std::make_shared<GameButton>("closePanel", "ЗАКРЫТЬ", 160, 48, GameButton::plain(),
                                               [close] {
                                                 if (close) close();
                                               });
  closeBtn->setX(std::round((boxW - 160) / 2));
  closeBtn->setY(boxH - 48 - 20);
  box->addChild(closeBtn);

  // Every offer's price change bubbles up to the list.
  listeners_.listen(*offers_, platform::DataObjectEvent::CHANGE, [this](platform::Event&) { priceChanged(); });
  // The prices the serializer already knew.
  priceChanged();
}

// The index must be valid in both lists, as nothing checks it here. An empty price string means
// the price is not known yet and shows the waiting text in grey.
void ShopScreen::showPrice(std::size_t index) {
  const auto& offer = offers_->purchases[index];
  const auto& label = priceLabels_[index];
  const bool known = !offer->priceWithCurrency().empty();
  label->setTextColor(known ? kPriceColour : kWaitingColour);
  label->setText(known ? offer->priceWithCurrency() : "цена уточняется…");
}

// The event isn't examined for which offer changed, so all the lines are refreshed each time.
void ShopScreen::priceChanged() {
  bool all = true;
  std::string prices;
  for (std::size_t i = 0; i < priceLabels_.size(); ++i) {
    showPrice(i);
    const auto& text = offers_->purchases[i]->priceWithCurrency();
    if (text.empty()) all = false;
    prices += (i ? " | " : "") + text;
  }
  // Logged once, the first time no price is empty; later changes still update the labels. An empty
  // list counts as complete, because nothing clears the flag.
  if (all && !allShownLogged_) {
    allShownLogged_ = true;
    core::Tracer::add("DemoGame: the shop shows the store's prices: " + prices);
  }
}

}  // namespace vorn::demogame
