// The server's offer list read by the two serializers, and the store's
// prices filled in from the store product list.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridges/orvs/ORVSInitiator.h"
#include "commerce/purchases/GooglePlayPurchasesSerializer.h"
#include "commerce/purchases/LoadPurchasesCommand.h"
#include "commerce/purchases/PurchasesSerializer.h"
#include "core/LauncherContext.h"
#include "platform/data/DataObjectEvent.h"
#include "support/NativeScript.h"
#include "support/TestSupport.h"
#include "toolkit/GUIConfig.h"

using namespace vorn;
using commerce::GooglePlayPurchasesSerializer;
using commerce::LoadPurchasesCommand;
using commerce::PurchaseItemData;
using commerce::PurchaseListData;
using commerce::PurchasesSerializer;
using nlohmann::json;

namespace {

// The game service's id; the tests' native half needs no secret.
core::LauncherContext serviceSettings() {
  core::LauncherContext settings;
  settings.gameServiceId = 92;
  return settings;
}

// The no-break space between amount and currency. In UTF-8 it is the two bytes C2 A0, which the
// emulator test spells out, and an ordinary space would not compare equal.
const std::string NBSP = "\u00a0";

// Starts with the service supported and initialised, so a serializer's product query is recorded
// by the scripted service and stays open until the test sends an answer.
class PurchasesSerializerTest : public test::LoopTest {
 protected:
  PurchasesSerializerTest() {
    service.answer("ORVS_isSupported", true);
    bridges::orvs::ORVSInitiator::init(serviceSettings());
  }
  // The waiting queries, the service state and the emulator flag are static. A query left open by
  // one test would otherwise take the first answer of the next.
  ~PurchasesSerializerTest() override {
    LoadPurchasesCommand::resetForTesting();
    bridges::orvs::ORVSInitiator::resetForTesting();
    toolkit::GUIConfig::resetForTesting();
  }

  // The store answers the last product query.
  void storeAnswers(const json& products) {
    service.emit("loadingPaymentsResponce", products.dump());
    loop.drain();
  }
  // Returns the raw JSON text of the queries, such as ["p.1"], so the comparisons cover the order
  // and the repeats of the ids as well.
  std::vector<std::string> productQueries() const {
    std::vector<std::string> out;
    for (const auto& c : service.callsOf("ORVSBank_loadProducts")) out.push_back(c.args.at(0).get<std::string>());
    return out;
  }

  test::NativeScript service{"ru.larvo.games.ORVService"};
};

std::vector<std::string> ids(const PurchaseListData& list) {
  std::vector<std::string> out;
  for (const auto& p : list.purchases) out.push_back(p->id);
  return out;
}

json product(const std::string& id, const std::string& price) { return {{"productId", id}, {"price", price}}; }

}  // namespace

TEST_F(PurchasesSerializerTest, BothKeepTheServersOrderAndReadTheLotteryBonus) {
  // The bonus comes as a string and the second id as a number: "5" has to be read as 5, and 7 has
  // to become the text "7".
  const json list = json::parse(R"({"lottery_max": "5", "purchases": [{"id": "b", "google": "p.b"}, {"id": 7}]})");
  PurchasesSerializer base;
  GooglePlayPurchasesSerializer store;
  // The cast gives both entries the same pointer type, which a braced list in a range-for needs.
  for (PurchasesSerializer* s : {&base, static_cast<PurchasesSerializer*>(&store)}) {
    auto out = s->deserialize(list);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->lotteryBonus, 5);
    EXPECT_EQ(ids(*out), (std::vector<std::string>{"b", "7"}));
  }
  struct Case {
    json lottery;
    double bonus;
  };
  // Text that is no number gives 0, spaces around a number are dropped and true counts as 1. The
  // null row stands for a list without the key, as the check below leaves it out.
  for (const Case& c : {Case{"x", 0}, Case{nullptr, 0}, Case{0, 0}, Case{" 12 ", 12}, Case{true, 1}}) {
    SCOPED_TRACE(c.lottery.dump());
    json l = {{"purchases", json::array({{{"id", "1"}}})}};
    if (!c.lottery.is_null()) l["lottery_max"] = c.lottery;
    EXPECT_EQ(base.deserialize(l)->lotteryBonus, c.bonus);
    EXPECT_EQ(store.deserialize(l)->lotteryBonus, c.bonus);
  }
}

TEST_F(PurchasesSerializerTest, AListWithoutOffersIsNoneForTheBaseAndAnEmptyListForTheStore) {
  PurchasesSerializer base;
  GooglePlayPurchasesSerializer store;
  // In order: an empty array, no "purchases" key, an object in place of the array, an array at the
  // top level, and an entry that is no object.
  for (const char* text : {R"({"purchases": [], "lottery_max": 5})", R"({"lottery_max": 5})",
                           R"({"purchases": {"id": "1"}})", R"([])", R"({"purchases": ["not an offer"]})"}) {
    SCOPED_TRACE(text);
    // A caller of the base has to expect null here, while the store's serializer still returns a
    // list that can be used.
    EXPECT_EQ(base.deserialize(json::parse(text)), nullptr);
    auto out = store.deserialize(json::parse(text));
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->purchases.empty());
  }
  EXPECT_TRUE(productQueries().empty()) << "no product id, no question to the store";
}

TEST_F(PurchasesSerializerTest, TheBaseCleansEveryNumberAndWritesThePriceFromItsTemplate) {
  PurchasesSerializer base;
  auto out = base.deserialize(json::parse(R"({"purchases": [
    {"id": "1", "money1": 100, "money1_add": "20", "energy": 5, "raid_quota": 1, "money8": 3, "gift_id": "g1",
     "price": 75, "price_name": "price_rub", "money1_prev": 10, "time_left": 200000, "google": "p.1"},
    {"id": "2", "money1": "lots", "money1_add": null, "gift_id": "", "price": "abc", "time_left": 86399},
    {"id": "3", "price": 12.5, "price_name": "no_such_template"}]})"));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->purchases.size(), 3u);
  const auto& full = *out->purchases[0];
  // The amounts in this offer all differ, so a field read from the wrong key would show. The keys
  // do not match the field names: "energy" fills bonus0, "raid_quota" bonus1 and "money8" bonus2.
  EXPECT_EQ(full.reals, 100);
  EXPECT_EQ(full.bonusReals, 20);
  EXPECT_EQ(full.bonus0, 5);
  EXPECT_EQ(full.bonus1, 1);
  EXPECT_EQ(full.bonus2, 3);
  EXPECT_EQ(full.prevRealsBonus, 10);
  EXPECT_EQ(full.giftId, "g1");
  EXPECT_EQ(full.price, 75);
  EXPECT_EQ(full.priceTemplateName, "price_rub");
  EXPECT_EQ(full.priceWithCurrency(), "75 руб.");
  EXPECT_EQ(full.purchaseId, std::nullopt) << "only the store's serializer reads the product id";
  EXPECT_TRUE(full.isAction());
  // 200000 / 86400 is about 2.3, and only whole days count.
  EXPECT_EQ(full.daysLeft, 2);

  const auto& sparse = *out->purchases[1];
  // Covers text, an explicit null and missing keys alike; the base turns them all into 0.
  for (double v : {sparse.reals, sparse.bonusReals, sparse.bonus0, sparse.bonus1, sparse.bonus2, sparse.prevRealsBonus,
                   sparse.price})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(sparse.giftId, std::nullopt);
  EXPECT_EQ(sparse.priceTemplateName, std::nullopt);
  EXPECT_EQ(sparse.priceWithCurrency(), "") << "no template, no text";
  EXPECT_TRUE(sparse.isAction());
  // 86399 is one second short of a day, so the offer is an action with 0 days left.
  EXPECT_EQ(sparse.daysLeft, 0);
  // A missing string shows as its key, with nothing to put the price into.
  EXPECT_EQ(out->purchases[2]->priceWithCurrency(), "no_such_template");
  EXPECT_FALSE(out->purchases[2]->isAction());
}

TEST_F(PurchasesSerializerTest, TheStoreReadsValuesWithoutCleanUpAndTakesTheProductIdInsteadOfATemplate) {
  GooglePlayPurchasesSerializer store;
  auto out = store.deserialize(json::parse(R"({"purchases": [
    {"id": "1", "money1": "lots", "money1_add": "20", "price": 75, "price_name": "price_rub", "time_left": "x",
     "google": "p.1"},
    {"id": "2", "google": ""}]})"));
  ASSERT_EQ(out->purchases.size(), 2u);
  const auto& first = *out->purchases[0];
  // NaN is unequal even to itself, so EXPECT_EQ could not check it. The base gives 0 for the same
  // "lots".
  EXPECT_TRUE(std::isnan(first.reals)) << "not numeric stays not a number";
  EXPECT_EQ(first.bonusReals, 20);
  EXPECT_EQ(first.bonus0, 0) << "missing is 0";
  EXPECT_EQ(first.price, 75);
  EXPECT_EQ(first.priceTemplateName, std::nullopt);
  EXPECT_EQ(first.priceWithCurrency(), "");
  EXPECT_EQ(first.purchaseId, "p.1");
  // The unreadable "x" makes the days NaN, yet the offer must not count as an action.
  EXPECT_TRUE(std::isnan(first.daysLeft));
  EXPECT_FALSE(first.isAction());
  // An empty product id counts as none, so the query below asks for "p.1" alone.
  EXPECT_EQ(out->purchases[1]->purchaseId, std::nullopt);
  EXPECT_EQ(productQueries(), std::vector<std::string>{R"(["p.1"])"});
}

TEST_F(PurchasesSerializerTest, TimeLeftMakesAnActionAndWholeDays) {
  struct Case {
    json timeLeft;
    bool action;
    double days;
  };
  // The rows sit around the edges: one second short of a day, exactly one day, zero and below. -5
  // has to give 0 days, where plain rounding down of -5 / 86400 would give -1.
  const Case cases[] = {{200000, true, 2}, {86399, true, 0}, {86400, true, 1}, {0, false, 0}, {-5, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeLeft.dump());
    const json list = {{"purchases", json::array({{{"id", "1"}, {"time_left", c.timeLeft}}})}};
    // The serializers are temporaries; the lists they return stay usable after them. These offers
    // have no product id, so no query is left waiting either.
    for (auto out : {PurchasesSerializer().deserialize(list), GooglePlayPurchasesSerializer().deserialize(list)}) {
      EXPECT_EQ(out->purchases[0]->isAction(), c.action);
      EXPECT_EQ(out->purchases[0]->daysLeft, c.days);
      EXPECT_EQ(out->isAction(), c.action);
    }
  }
  // One offer with time left is enough to make the whole list an action.
  auto mixed = PurchasesSerializer().deserialize(json::parse(R"({"purchases": [{"id": "1"}, {"id": "2", "time_left": 60}]})"));
  EXPECT_TRUE(mixed->isAction());
}

TEST_F(PurchasesSerializerTest, BonusTypeNeedsBonusCurrencyAndCountsTheGift) {
  struct Case {
    const char* offer;
    int type;
  };
  // The gift only matters once there is bonus currency, so a gift alone gives NONE. The "many" row
  // is 0 in the base but NaN in the store's serializer, so testing the amount for "not 0" would
  // wrongly pass it.
  const Case cases[] = {
      {R"({"id": "1", "money1_add": 20, "gift_id": "g1"})", PurchaseItemData::BONUS_TYPE_ALL},
      {R"({"id": "1", "money1_add": 20})", PurchaseItemData::BONUS_TYPE_MONEY},
      {R"({"id": "1", "money1_add": 20, "gift_id": ""})", PurchaseItemData::BONUS_TYPE_MONEY},
      {R"({"id": "1", "money1_add": 0, "gift_id": "g1"})", PurchaseItemData::BONUS_TYPE_NONE},
      {R"({"id": "1", "gift_id": "g1"})", PurchaseItemData::BONUS_TYPE_NONE},
      {R"({"id": "1", "money1_add": "many", "gift_id": "g1"})", PurchaseItemData::BONUS_TYPE_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offer);
    const json list = {{"purchases", json::array({json::parse(c.offer)})}};
    EXPECT_EQ(PurchasesSerializer().deserialize(list)->purchases[0]->bonusType(), c.type);
    EXPECT_EQ(GooglePlayPurchasesSerializer().deserialize(list)->purchases[0]->bonusType(), c.type);
  }
  EXPECT_EQ(PurchaseItemData("fresh").bonusType(), PurchaseItemData::BONUS_TYPE_NONE);
}

TEST_F(PurchasesSerializerTest, TheStoresAnswerFillsThePricesAndEachRealChangeIsAnnouncedOnce) {
  GooglePlayPurchasesSerializer store;
  auto list = store.deserialize(json::parse(R"({"purchases": [
    {"id": "1", "google": "p.1"}, {"id": "2"}, {"id": "3", "google": "p.3"}, {"id": "4", "google": "p.1"}]})"));
  // Offer 2 has no product id and is left out, while "p.1" appears twice because offers 1 and 4
  // share it. Repeats are not merged.
  EXPECT_EQ(productQueries(), std::vector<std::string>{R"(["p.1","p.3","p.1"])"});
  std::vector<std::string> changed;
  auto handle = list->listen<platform::DataObjectEvent>(platform::DataObjectEvent::CHANGE, [&](platform::DataObjectEvent& e) {
    // Reads the price from the offer inside the event, which shows that the new price is already
    // set when the change is announced.
    changed.push_back(e.dataAs<PurchaseItemData>()->id + "=" + e.dataAs<PurchaseItemData>()->priceWithCurrency());
  });
  auto prices = [&] {
    std::vector<std::string> out;
    for (const auto& p : list->purchases) out.push_back(p->priceWithCurrency());
    return out;
  };

  // The first product of an id wins; an offer without a product id keeps no price.
  storeAnswers(json::array({product("p.1", "75,00" + NBSP + "руб."), product("p.1", "1,00"), product("p.9", "9")}));
  // Offers 1 and 4 both take the first "p.1" price, not the later "1,00". Offer 3 stays empty
  // because the answer has no "p.3", and "p.9" belongs to no offer.
  EXPECT_EQ(prices(), (std::vector<std::string>{"75,00" + NBSP + "руб.", "", "", "75,00" + NBSP + "руб."}));
  // Offer 3 went from no price to no price, which is not a change and so is not announced.
  EXPECT_EQ(changed, (std::vector<std::string>{"1=75,00" + NBSP + "руб.", "4=75,00" + NBSP + "руб."}));
  EXPECT_EQ(LoadPurchasesCommand::waitingCount(), 0u);

  // The same prices again announce nothing; a product gone clears its price.
  changed.clear();
  // Hands the products over directly, since no query is waiting any more that an answer could
  // finish. Only offer 3 changes, from "" to "299".
  store.applyStoreProducts(json::array({product("p.1", "75,00" + NBSP + "руб."), product("p.3", "299")}));
  EXPECT_EQ(changed, std::vector<std::string>{"3=299"});
  changed.clear();
  // "p.1" is missing now, so both offers that share it lose their price and each is announced,
  // while offer 3 keeps "299" in silence.
  store.applyStoreProducts(json::array({product("p.3", "299")}));
  EXPECT_EQ(changed, (std::vector<std::string>{"1=", "4="}));
  changed.clear();
  store.applyStoreProducts(json::object());  // no list at all: no product matches
  // Only offer 3 still had a price to lose; 1 and 4 were already empty.
  EXPECT_EQ(changed, std::vector<std::string>{"3="});
  EXPECT_TRUE(console.contains("the store product list is no list"));
}

TEST_F(PurchasesSerializerTest, ALateAnswerFillsTheLatestListAndAnswersGoToTheQueriesInTheirOrder) {
  GooglePlayPurchasesSerializer store;
  auto first = store.deserialize(json::parse(R"({"purchases": [{"id": "1", "google": "p.1"}]})"));
  auto second = store.deserialize(json::parse(R"({"purchases": [{"id": "2", "google": "p.2"}, {"id": "3", "google": "p.3"}]})"));
  EXPECT_EQ(productQueries(), (std::vector<std::string>{R"(["p.1"])", R"(["p.2","p.3"])"}));
  // Reading a second list does not cancel the first query, so two answers are still due.
  EXPECT_EQ(LoadPurchasesCommand::waitingCount(), 2u);

  // The answer to the first query reaches the latest list; the second one
  // then finishes it.
  storeAnswers(json::array({product("p.1", "10"), product("p.2", "20")}));
  EXPECT_EQ(first->purchases[0]->priceWithCurrency(), "") << "the earlier list is no longer the serializer's";
  // The answer belongs to the first query but is matched against the second list: "p.2" gives
  // offer 2 its price, "p.1" finds no offer there and offer 3 has no product yet.
  EXPECT_EQ(second->purchases[0]->priceWithCurrency(), "20");
  EXPECT_EQ(second->purchases[1]->priceWithCurrency(), "");
  // Finishes the second query and replaces the whole picture: offer 2 moves from "20" to "21" and
  // offer 3 gets its first price.
  storeAnswers(json::array({product("p.2", "21"), product("p.3", "31")}));
  EXPECT_EQ(second->purchases[0]->priceWithCurrency(), "21");
  EXPECT_EQ(second->purchases[1]->priceWithCurrency(), "31");
  EXPECT_EQ(LoadPurchasesCommand::waitingCount(), 0u);

  // An answer nobody asked for changes nothing.
  storeAnswers(json::array({product("p.2", "99")}));
  EXPECT_EQ(second->purchases[0]->priceWithCurrency(), "21");
  EXPECT_TRUE(console.contains("a store product list nobody waits for"));

  // A target list is filled in place.
  auto target = std::make_shared<PurchaseListData>();
  // The same pointer comes back, so whoever already holds the target sees the new offers. The
  // offer has no product id and therefore starts no query.
  EXPECT_EQ(store.deserialize(json::parse(R"({"purchases": [{"id": "4"}], "lottery_max": 2})"), target), target);
  EXPECT_EQ(ids(*target), std::vector<std::string>{"4"});
  EXPECT_EQ(target->lotteryBonus, 2);
}

TEST_F(PurchasesSerializerTest, AnAnswerAfterTheSerializerIsGoneHarmsNothing) {
  auto store = std::make_shared<GooglePlayPurchasesSerializer>();
  auto list = store->deserialize(json::parse(R"({"purchases": [{"id": "1", "google": "p.1"}]})"));
  // The query is still waiting at this point. Its answer has to be taken off the queue without
  // touching the serializer, and the list, which the test still holds, keeps its empty price.
  store.reset();
  storeAnswers(json::array({product("p.1", "10")}));
  EXPECT_EQ(list->purchases[0]->priceWithCurrency(), "");
  EXPECT_EQ(LoadPurchasesCommand::waitingCount(), 0u);
}

TEST_F(PurchasesSerializerTest, OnAnEmulatorTheSampleProductsAnswerAtOnce) {
  // Has to be set before deserialize, because that is where the products are asked for.
  toolkit::GUIConfig::setIsEmulator(true);
  GooglePlayPurchasesSerializer store;
  auto list = store.deserialize(json::parse(R"({"purchases": [
    {"id": "1", "google": "ru.larvo.games.vornzone.reals.pack1"}, {"id": "2", "google": "ru.vorn.not.in.sample"}]})"));
  // No answer was sent and the loop was not drained, so the price must have been filled in during
  // deserialize itself.
  EXPECT_EQ(list->purchases[0]->priceWithCurrency(), "30,00\xC2\xA0руб.");
  EXPECT_EQ(list->purchases[1]->priceWithCurrency(), "");
  EXPECT_TRUE(productQueries().empty()) << "the emulator's store is not asked";

  // The requested id is not in the sample. The result is the full sample list all the same, so the
  // command does not filter by the ids it was given.
  auto command = std::make_shared<LoadPurchasesCommand>(std::vector<std::string>{"anything"});
  command->execute();
  ASSERT_EQ(command->state(), platform::AsyncCommand::State::Completed);
  const json expected = json::parse(R"([
    {"productId": "android.test.purchased", "title": "Sample Title",
     "description": "Sample description for product: android.test.purchased.", "price": "32,09\u00a0руб.",
     "price_amount_micros": 990000, "price_currency_code": "USD", "type": "inapp"},
    {"productId": "ru.larvo.games.vornzone.reals.pack1", "title": "Один Реал", "description": "1 реал.",
     "price": "30,00\u00a0руб.", "price_amount_micros": 990000, "price_currency_code": "USD", "type": "inapp"},
    {"productId": "ru.larvo.games.vornzone.reals.pack10", "title": "Пакет 10 реалов + 2 бесплатно",
     "description": "Пакет 10 реалов + 2 бесплатно.12 реалов по цене 10. 20% экономии.", "price": "320,90\u00a0руб.",
     "price_amount_micros": 990000, "price_currency_code": "USD", "type": "inapp"}])");
  // Stops the test here if there is no result, as the next line dereferences it.
  ASSERT_TRUE(command->resultAs<json>());
  EXPECT_EQ(*command->resultAs<json>(), expected);
}

TEST_F(PurchasesSerializerTest, OffAnEmulatorTheStoreIsAskedEvenWithoutTheServiceAndTheCommandWaitsForIt) {
  // The fixture has already initialised the service as supported, so that state has to be dropped
  // before init can run with the new answer.
  bridges::orvs::ORVSInitiator::resetForTesting();
  service.answer("ORVS_isSupported", false);
  bridges::orvs::ORVSInitiator::init(serviceSettings());
  ASSERT_FALSE(bridges::orvs::ORVSInitiator::inited());

  auto command = std::make_shared<LoadPurchasesCommand>(std::vector<std::string>{"p.1", "p.2"});
  int completions = 0;
  command->onComplete([&](platform::CommandEvent&) { ++completions; });
  command->execute();
  EXPECT_EQ(productQueries(), std::vector<std::string>{R"(["p.1","p.2"])"});
  // Moves the loop's clock far ahead to show that no timeout ends the command.
  loop.advance(600000);
  EXPECT_EQ(command->state(), platform::AsyncCommand::State::Running) << "never fails, waits for the store";
  storeAnswers(json::array({product("p.1", "1")}));
  storeAnswers(json::array({product("p.1", "2")}));
  // The first answer completes the command. The second finds nobody waiting, so it neither
  // completes it again nor replaces the result.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(*command->resultAs<json>(), json::array({product("p.1", "1")}));
}
