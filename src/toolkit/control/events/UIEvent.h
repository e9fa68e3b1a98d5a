/*
 * Holds the event names in one X-macro list and expands that list wherever the names are needed.
 * The class body turns each row into a string constant, and typeNames() in the source file turns
 * the same row into a pair of texts, so the row for SCREEN_CHANGED gives both a constant equal to
 * "stateChanged" and the pair "SCREEN_CHANGED", "stateChanged". A row added, renamed or moved in
 * the list therefore changes both results together. The list macro stays defined after this header
 * because the source file expands it again, while the small helper macros are undefined right
 * after use.
 */
#pragma once
// The toolkit's event: a type, the bubbles and cancelable flags, and any
// number of named values attached at will (set/get of DynamicEvent). Its
// type names are the vocabulary shared with the game's interface; the
// launcher itself only raises the two tutorial notices.
//
// Each constant is its value's words in capitals joined by underscores,
// except eight names the game has always spelt its own way (SCREEN_CHANGED
// is "stateChanged", the auction ones keep "Aurction" in their values, the
// tutorial ones drop a letter of "CONTROL"): keep them as they are, the
// game's interface matches on these exact texts.

#include <string>
#include <utility>
#include <vector>

#include "platform/events/DynamicEvent.h"

// X(constant, value), in the catalogue's order.
#define VORN_UI_EVENT_TYPES(X)                                         \
  X(UI_CHECK_BOX_SELECTED, "uiCheckBoxSelected")                       \
  X(UI_CHECK_BOX_UNSELECTED, "uiCheckBoxUnselected")                   \
  X(OK_SELECTION, "okSelection")                                       \
  X(CANCEL_SELECTION, "cancelSelection")                               \
  X(MINIMIZE, "minimize")                                              \
  X(COMBO_BOX_SELECTION, "comboBoxSelection")                          \
  X(COMBO_BOX_OPEN, "comboBoxOpen")                                    \
  X(COMBO_BOX_CLOSE, "comboBoxClose")                                  \
  X(NEAREST_PVP_MISSION_TIMEOUT, "nearestPvpMissionTimeout")           \
  X(QUICK_PVP_REQUESTED, "quickPVPRequested")                          \
  X(CLAIM_REQUESTED, "claimRequested")                                 \
  X(RAID_REQUESTED, "raidRequested")                                   \
  X(ASSAULT_REQUESTED, "assaultRequested")                             \
  X(PATROL_REQUESTED, "patrolRequested")                               \
  X(ADD_TO_FRIENDS_REQUESTED, "addToFriendsRequested")                 \
  X(ADD_TO_IGNORE_REQUESTED, "addToIgnoreRequested")                   \
  X(REMOVE_FROM_FRIENDS_REQUESTED, "removeFromFriendsRequested")       \
  X(REMOVE_FROM_IGNORE_REQUESTED, "removeFromIgnoreRequested")         \
  X(BUY_ENERGY, "buyEnergy")                                           \
  X(SCREEN_CHANGED, "stateChanged")                                    \
  X(SWITCH_TO_SCREEN, "switchToScreen")                                \
  X(REQUEST_QUEST_ACTION, "requestQuestAction")                        \
  X(REQUEST_MISSION, "requestMission")                                 \
  X(REQUEST_RANDOM_MISSION, "requestRandomMission")                    \
  X(REQUEST_CLAN_MISSION, "requestClanMission")                        \
  X(REQUEST_CLAN_OPERATION_OBJECTIVE, "requestClanOperationObjective") \
  X(START_OPERATION_ROUND, "startOperationRound")                      \
  X(CANCEL_CLAIM, "cancelClaim")                                       \
  X(START_CLAN_OPERATION, "startClanOperation")                        \
  X(ABORT_CLAN_OPERATION, "abortClanOperation")                        \
  X(TAKE_REGULAR_CLANOP_REWARD, "takeRegularClanopReward")             \
  X(TAKE_DOUBLE_CLANOP_REWARD, "takeDoubleClanopReward")               \
  X(BUTTON_CLICKED, "buttonClicked")                                   \
  X(REQUEST_SLOT_CANGE, "requestSlotChange")                           \
  X(UPGRADE_ITEM, "upgradeItem")                                       \
  X(MODERNIZE_ITEM, "modernizeItem")                                   \
  X(ROLL_TRAIT, "rollTrait")                                           \
  X(REROLL_TRAIT, "rerollTrait")                                       \
  X(BUY_ITEM, "buyItem")                                               \
  X(SELL_ITEM, "sellItem")                                             \
  X(USE_ITEM, "useItem")                                               \
  X(ASSEMBLE_ITEM, "assembleItem")                                     \
  X(STACK_ASSEMBLE_ITEM, "stackAssembleItem")                          \
  X(ENHANCE_ITEM, "enhanceItem")                                       \
  X(OPEN_ENHANCE_POPUP, "openEnhancePopup")                            \
  X(OPEN_BOX_CONTENTS_PREVIEW, "openBoxContentsPreview")               \
  X(MISSION_LIST_SELECTED, "missionListSelected")                      \
  X(REQUEST_CLAN_PROMOTE, "requestClanPromote")                        \
  X(REQUEST_CLAN_DEMOTE, "requestClanDemote")                          \
  X(REQUEST_CLAN_KICK, "requestClanKick")                              \
  X(REQUEST_CLAN_WAREHOUSE, "requestClanWarehouse")                    \
  X(REQUEST_CLAN_WAREHOUSE_GIVE, "requestClanWarehouseGive")           \
  X(REQUEST_CLAN_AUCTION_BID, "requestClanAurctionBid")                \
  X(REQUEST_AUCTION_PUT_LOT, "requestAurctionPutLot")                  \
  X(REQUEST_AUCTION_BID, "requestAurctionBid")                         \
  X(REQUEST_AUCTION_TAKE, "requestAurctionTake")                       \
  X(REQ_STAT_POINTS, "reqStatPoints")                                  \
  X(REQ_STAT_RESET, "reqStatReset")                                    \
  X(CLAN_INVITE, "clanInvite")                                         \
  X(TUTOR_CONTOL_DRAWED, "tutorControlDrawed")                         \
  X(TUTOR_CONTOL_CLEARED, "tutorControlCleared")                       \
  X(TUTOR_TRIGGER, "tutorTrigger")                                     \
  X(TUTOR_NOT_TRIGGERED, "tutorNotTriggered")                          \
  X(HELP_BUTTON_CLICKED, "helpButtonClicked")                          \
  X(EDIT_CHAR_PROFILE, "editCharProfile")                              \
  X(SHOW_CLAN_CAMP_FULL, "showClanCampFull")                           \
  X(SHOW_CLAN_BUILDING, "showClanBuilding")                            \
  X(SHOW_CLAN_CAMP_SHORT, "showClanCampShort")                         \
  X(ACHIEVEMENT_UNLOCKED, "achievementUnlocked")                       \
  X(GOT_COLLECTION_ITEM, "gotCollectionItem")                          \
  X(CREATE_BONUS3, "createBonus3")                                     \
  X(UPGRADE_BONUS3, "upgradeBonus3")                                   \
  X(OPEN_BONUS3_WINDOW, "openBonus3Window")                            \
  X(BONUS3_ROLL_ITEM, "bonus3RollItem")                                \
  X(BONUS3_TAKE_ITEM, "bonus3TakeItem")                                \
  X(BONUS3_SELECT_GIFT, "bonus3SelectGift")                            \
  X(SET_TANK_UNIT, "setTankUnit")                                      \
  X(REQUEST_VIEW_CLAN, "requestViewClan")                              \
  X(REQUEST_PERK_RESET, "requestPerkReset")                            \
  X(REQUEST_CANDIDATES, "requestCandidates")                           \
  X(SHOW_VOTE_WINDOW, "showVoteWindow")                                \
  X(REQUEST_VOTE_PRIZE, "requestVotePrize")                            \
  X(REQUEST_LEADERS, "requestLeaders")                                 \
  X(REQUEST_VOTE_CANDIDATE, "requestVoteCandidate")                    \
  X(REQUEST_INVEST_LAW, "requestInvestLaw")                            \
  X(SHOW_CHANGE_LAW_WINDOW, "showChangeLawWindow")                     \
  X(REQUEST_BECAME_ACTIVIST, "requestBecameActivist")                  \
  X(COURSE_CLICKED, "courseClicked")                                   \
  X(SHOW_CLAN_MISSIONS, "showClanMissions")                            \
  X(SELECT_LAW, "selectLaw")                                           \
  X(SHOW_CHAR_INFO, "showCharInfo")                                    \
  X(SKIN_SHOW, "skinShow")                                             \
  X(BACKGROUND_SHOW, "backgroundShow")

namespace vorn::toolkit {

// An event starts with an empty JSON object for its named values, so whatever a listener is to
// read must be attached before the event is dispatched. The type is taken as a plain string and is
// not checked against the catalogue: a misspelt text still builds an event, which is a reason to
// pass the constants instead of literals. Both flags default to false, so an event meant to reach
// listeners on parent objects has to ask for bubbling. The constructor is explicit, which keeps a
// bare string from turning into an event unnoticed.
class UIEvent : public platform::DynamicEvent {
 public:
// Here the name becomes a real identifier, whereas the pair macro in the source file turns it into
// text with the # operator. The difference matters when a row is added: an identifier is
// macro-expanded first, so a constant that shares its name with a macro from some included header
// would be replaced before the member is declared, while the text form would keep the spelling.
// Each name must also be unique within the class, since a repeated one would declare the same
// member twice.
#define VORN_UI_EVENT_CONSTANT(name, value) static constexpr const char* name = value;
  // Each member is a pointer to a string literal, and a static constexpr member is implicitly
  // inline since C++17, so a new row needs no definition in the source file. Comparing two of
  // these constants, or one with another const char*, using == compares addresses and not texts;
  // one side has to be a std::string for the characters to count. In the list above, each row but
  // the last ends in a backslash, and nothing may follow it on its line: a row appended at the end
  // needs one added to the row before it.
  VORN_UI_EVENT_TYPES(VORN_UI_EVENT_CONSTANT)
#undef VORN_UI_EVENT_CONSTANT

  explicit UIEvent(std::string type, bool bubbles = false, bool cancelable = false)
      : DynamicEvent(std::move(type), nlohmann::json::object(), bubbles, cancelable) {}

  // Every (constant name, value) pair in the catalogue's order.
  static const std::vector<std::pair<const char*, const char*>>& typeNames();

  // The class name is given twice, as the argument here and as quoted text in toString(). The
  // compiler does not check the quoted one, so renaming the class, or copying these lines into
  // another event class, means changing both by hand.
  VORN_EVENT_CLONE(UIEvent)
  std::string toString() const override { return formatToString("UIEvent"); }
};

}  // namespace vorn::toolkit
