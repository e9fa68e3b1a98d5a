/*
 * Checks the table of UI event names against the rule that derives a constant's name from its
 * value, and checks what an event keeps when it is copied. The first test runs each table entry
 * through constantFor, except for a map of exceptions that must match exactly. The second sends
 * one event and then its clone through a dispatcher and counts both arrivals.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "platform/events/EventDispatcher.h"
#include "toolkit/control/events/UIEvent.h"

using vorn::toolkit::UIEvent;

namespace {

// The regular rule: the value's words in capitals joined by underscores; a
// run of capitals is one word ("quickPVPRequested" -> QUICK_PVP_REQUESTED),
// digits stay with the word before them.
std::string constantFor(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    bool upper = std::isupper(static_cast<unsigned char>(c));
    if (upper && i > 0) {
      // A capital after a lower-case letter or a digit starts a word: the W in "openBonus3Window"
      // follows a 3, which gives OPEN_BONUS3_WINDOW.
      bool prevLower = std::islower(static_cast<unsigned char>(value[i - 1])) ||
                       std::isdigit(static_cast<unsigned char>(value[i - 1]));
      bool nextLower = i + 1 < value.size() && std::islower(static_cast<unsigned char>(value[i + 1]));
      bool prevUpper = std::isupper(static_cast<unsigned char>(value[i - 1]));
      // Within a run of capitals, only one followed by a lower-case letter opens a new word: in
      // "quickPVPRequested" the V and the second P get no underscore, the R does.
      if (prevLower || (prevUpper && nextLower)) out += '_';
    }
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

TEST(UIEventTest, CatalogueFollowsTheNamingRuleExceptEightNames) {
  const std::map<std::string, std::string> irregular{
      {"SCREEN_CHANGED", "stateChanged"},
      {"REQUEST_SLOT_CANGE", "requestSlotChange"},
      {"REQUEST_CLAN_AUCTION_BID", "requestClanAurctionBid"},
      {"REQUEST_AUCTION_PUT_LOT", "requestAurctionPutLot"},
      {"REQUEST_AUCTION_BID", "requestAurctionBid"},
      {"REQUEST_AUCTION_TAKE", "requestAurctionTake"},
      {"TUTOR_CONTOL_DRAWED", "tutorControlDrawed"},
      {"TUTOR_CONTOL_CLEARED", "tutorControlCleared"},
  };
  const auto& names = UIEvent::typeNames();
  EXPECT_EQ(names.size(), 93u);
  std::set<std::string> values;
  int seenIrregular = 0;
  for (const auto& [constant, value] : names) {
    // The set holds std::string, so two constants that share a value are caught by content, not by
    // pointer.
    EXPECT_TRUE(values.insert(value).second) << "twice: " << value;
    if (auto it = irregular.find(constant); it != irregular.end()) {
      EXPECT_EQ(value, it->second) << constant;
      ++seenIrregular;
    } else {
      EXPECT_EQ(constant, constantFor(value)) << value;
    }
  }
  // Without this count, an exception whose constant has left the table would go unnoticed.
  EXPECT_EQ(seenIrregular, 8);
  EXPECT_STREQ(names.front().second, "uiCheckBoxSelected");
  EXPECT_STREQ(names.back().second, "backgroundShow");
  EXPECT_STREQ(UIEvent::QUICK_PVP_REQUESTED, "quickPVPRequested");
  EXPECT_STREQ(UIEvent::COMBO_BOX_OPEN, "comboBoxOpen");
  EXPECT_STREQ(UIEvent::OPEN_BONUS3_WINDOW, "openBonus3Window");
}

TEST(UIEventTest, CloneKeepsAttachedValuesAndTextShowsTheFlags) {
  UIEvent e(UIEvent::BUY_ITEM, true, true);
  e.set("itemId", 42);
  e.set("slot", "left");
  EXPECT_EQ(e.toString(), "[UIEvent type=\"buyItem\" bubbles=true cancelable=true eventPhase=0]");

  vorn::platform::EventDispatcher d;
  int heard = 0;
  auto h = d.listen(UIEvent::BUY_ITEM, [&](vorn::platform::Event&) { ++heard; });
  // Dispatched before cloning, so the copy is taken from an event that has already travelled.
  d.dispatchEvent(e);
  auto copy = e.clone();
  auto* ui = dynamic_cast<UIEvent*>(copy.get());
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->type(), "buyItem");
  EXPECT_TRUE(ui->bubbles());
  EXPECT_TRUE(ui->cancelable());
  EXPECT_EQ(ui->get("itemId"), 42);
  EXPECT_EQ(ui->get("slot"), "left");
  EXPECT_TRUE(ui->get("missing").is_null());
  d.dispatchEvent(*ui);  // a fresh copy travels again
  EXPECT_EQ(heard, 2);
}
