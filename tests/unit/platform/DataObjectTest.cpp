// Data objects that announce their changes through the containers that
// hold them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataContainer.h"
#include "platform/data/DataList.h"
#include "platform/data/DataObjectEvent.h"

using namespace vorn::platform;

namespace {

// The setters go through assign(), which stores the value and announces the property name only if
// the value differs.
class Item : public DataObject {
 public:
  void setLabel(const std::string& v) { assign(label_, v, "label"); }
  void setAmount(double v) { assign(amount_, v, "amount"); }

 private:
  std::string label_;
  // NaN never equals itself, so a plain comparison would take NaN over NaN for a change; assign()
  // has to treat the two as the same.
  double amount_ = std::numeric_limits<double>::quiet_NaN();
};

// A record holding a list, as an offer list holds its offers.
class Shelf : public DataContainer {
 public:
  // Links the list to the shelf. Without this a change in an item would stop at the list.
  Shelf() { hold(items); }
  DataList<Item> items;
};

// Records the changes heard at one object. The listener captures this, so a Heard must stay where
// it was built and not be copied or moved.
struct Heard {
  std::vector<std::string> properties;
  std::vector<EventDispatcher*> targets;
  std::vector<std::shared_ptr<DataObject>> data;
  ListenerHandle handle;
  explicit Heard(EventDispatcher& on) {
    handle = on.listen<DataObjectEvent>(DataObjectEvent::CHANGE, [this](DataObjectEvent& e) {
      properties.push_back(e.property);
      targets.push_back(e.target());
      data.push_back(e.data);
    });
  }
};

}  // namespace

TEST(DataObject, AChangeBubblesOnceThroughEveryContainerThatHoldsIt) {
  Shelf shelf;
  auto a = std::make_shared<Item>();
  auto b = std::make_shared<Item>();
  shelf.items.push_back(a);
  shelf.items.push_back(b);
  Heard atShelf(shelf), atList(shelf.items), atItem(*b);

  b->setLabel("30,00\u00a0руб.");
  b->setLabel("30,00\u00a0руб.");  // the same text: nothing
  a->setAmount(5);
  a->setAmount(std::numeric_limits<double>::quiet_NaN());
  b->setAmount(std::numeric_limits<double>::quiet_NaN());  // not a number again: nothing

  // Five calls give three events: the label of b, then a going from NaN to 5 and back to NaN.
  EXPECT_EQ(atShelf.properties, (std::vector<std::string>{"label", "amount", "amount"}));
  // The target stays the item that changed, however many containers the event has passed through.
  EXPECT_EQ(atShelf.targets, (std::vector<EventDispatcher*>{b.get(), a.get(), a.get()}));
  EXPECT_EQ(atShelf.data[0], b);
  EXPECT_EQ(atList.properties.size(), 3u);
  EXPECT_EQ(atItem.properties, std::vector<std::string>{"label"});
}

TEST(DataObject, OnlyTheContainerThatHoldsAnItemNowHearsIt) {
  auto item = std::make_shared<Item>();
  auto first = std::make_unique<DataList<Item>>();
  DataList<Item> second;
  first->push_back(item);
  Heard atFirst(*first), atSecond(second);

  second.push_back(item);  // moves the link: the item is in one container at a time
  item->setLabel("a");
  EXPECT_TRUE(atFirst.properties.empty());
  EXPECT_EQ(atSecond.properties.size(), 1u);
  EXPECT_EQ(first->held().size(), 0u);

  second.clear();
  item->setLabel("b");
  EXPECT_EQ(atSecond.properties.size(), 1u) << "a released item no longer bubbles";
  EXPECT_EQ(item->container(), nullptr);

  // Whichever goes first, the other forgets it.
  auto third = std::make_unique<DataList<Item>>();
  third->push_back(item);
  third.reset();
  // The item outlives its container here, so a link left in place would point to freed memory at
  // the next change.
  EXPECT_EQ(item->container(), nullptr);
  Heard atItem(*item);
  item->setLabel("c");
  EXPECT_EQ(atItem.properties.size(), 1u);

  DataList<Item> fourth;
  {
    auto shortLived = std::make_shared<Item>();
    fourth.push_back(shortLived);
    fourth.clear();
  }
  EXPECT_TRUE(fourth.held().empty());
}

TEST(DataObject, AContainerCannotHoldItselfOrOneThatHoldsIt) {
  // A change would go round in a circle.
  struct Chain : DataContainer {
    void take(DataObject& o) { hold(o); }
  };
  Chain top, middle, leaf;
  top.take(middle);
  middle.take(leaf);
  // The three refusals reach further up each time: the container itself, its direct holder, and
  // the holder of its holder.
  EXPECT_THROW(top.take(top), std::invalid_argument);
  EXPECT_THROW(middle.take(top), std::invalid_argument);
  EXPECT_THROW(leaf.take(top), std::invalid_argument);
  // A refused hold changes nothing: top still has no container and leaf still belongs to middle.
  EXPECT_EQ(top.container(), nullptr);
  EXPECT_EQ(leaf.container(), &middle);

  DataList<Item> list;
  // The null is rejected before the list is touched, so no empty slot remains.
  EXPECT_THROW(list.push_back(nullptr), std::invalid_argument);
  EXPECT_TRUE(list.empty());
}
