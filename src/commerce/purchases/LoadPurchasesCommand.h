#pragma once
// Asks the store for its products by id and completes with the store
// product list (a JSON array of records with at least "productId" and
// "price", the price text in the player's currency). It never fails: a
// store that does not answer leaves it waiting, and nothing else waits for
// it.
//
// The store answers each request with one "loadingPaymentsResponce" of the
// game service. Answers go to the waiting commands in the order their
// requests were made, one answer per command, and a command stops listening
// once answered: an earlier command does not take later answers, and no
// answer is taken twice. A waiting command is kept until its answer comes.
//
// On an emulator (GUIConfig::isEmulator) the store is not asked: the
// command completes at once with a fixed sample of three products.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/commands/AsyncCommand.h"

namespace vorn::commerce {

class LoadPurchasesCommand : public platform::AsyncCommand {
 public:
  explicit LoadPurchasesCommand(std::vector<std::string> productIds);

  void execute() override;

  const std::vector<std::string>& productIds() const { return _productIds; }

  // The emulator's store product list.
  static const nlohmann::json& emulatorProducts();
  // Commands waiting for the store's answer.
  static std::size_t waitingCount();

  // Tests only: no command waits any more.
  static void resetForTesting();

 private:
  static void productsHandler(const nlohmann::json& products);

  std::vector<std::string> _productIds;
};

}  // namespace vorn::commerce
