/*
 * Pairs store answers with commands by position alone. execute() puts the command at the back of
 * one process-wide queue and then asks the store; productsHandler() gives each incoming list to
 * the command at the front. An answer carries nothing here that names its request, so the pairing
 * holds only while answers come in request order. On an emulator the queue and the store are both
 * bypassed.
 */
#include "commerce/purchases/LoadPurchasesCommand.h"

#include <deque>
#include <memory>

#include "bridges/orvs/ORVSBank.h"
#include "bridges/orvs/ORVService.h"
#include "core/Tracer.h"
#include "toolkit/GUIConfig.h"

namespace vorn::commerce {

namespace {

using bridges::orvs::ORVService;
using bridges::orvs::ORVSSignal1;

struct Waiting {
  // Held until answered: the owner may have let go of a command whose
  // answer is still on its way.
  std::deque<std::shared_ptr<LoadPurchasesCommand>> commands;
  ORVSSignal1::Listener listener;
};

Waiting& waiting() {
  static Waiting w;
  return w;
}

// Only the four arguments vary: the micros amount (990000, that is 0.99) and "USD" are the same in
// every record, so they do not match the price text.
nlohmann::json sample(const char* id, const char* title, const char* description, const char* price) {
  return {{"productId", id},           {"title", title}, {"description", description}, {"price", price},
          {"price_amount_micros", 990000}, {"price_currency_code", "USD"}, {"type", "inapp"}};
}

}  // namespace

LoadPurchasesCommand::LoadPurchasesCommand(std::vector<std::string> productIds) : _productIds(std::move(productIds)) {}

const nlohmann::json& LoadPurchasesCommand::emulatorProducts() {
  // The spaces before "руб." are non-breaking (U+00A0), as the store writes them.
  static const nlohmann::json products = nlohmann::json::array(
      {sample("android.test.purchased", "Sample Title", "Sample description for product: android.test.purchased.",
              "32,09\u00a0руб."),
       sample("ru.larvo.games.vornzone.reals.pack1", "Один Реал", "1 реал.", "30,00\u00a0руб."),
       sample("ru.larvo.games.vornzone.reals.pack10", "Пакет 10 реалов + 2 бесплатно",
              "Пакет 10 реалов + 2 бесплатно.12 реалов по цене 10. 20% экономии.", "320,90\u00a0руб.")});
  return products;
}

void LoadPurchasesCommand::execute() {
  markRunning();
  if (toolkit::GUIConfig::isEmulator()) {
    notifyComplete(emulatorProducts());
    return;
  }
  Waiting& w = waiting();
  if (!w.listener)
    w.listener = ORVSSignal1::listener([](const nlohmann::json& products) { productsHandler(products); });
  // Added again when the bridge emptied its signals (a restart of the service).
  ORVService::loadingPaymentsResponce.add(w.listener);
  // Queued before the request goes out, so an answer that arrives during the call already finds
  // its command.
  w.commands.push_back(std::static_pointer_cast<LoadPurchasesCommand>(shared_from_this()));
  bridges::orvs::ORVSBank::loadProducts(_productIds);
}

void LoadPurchasesCommand::productsHandler(const nlohmann::json& products) {
  Waiting& w = waiting();
  if (w.commands.empty()) {
    core::Tracer::add("LoadPurchasesCommand: a store product list nobody waits for:", products);
    return;
  }
  // Taken off the queue before completing, so a completion handler that executes another command
  // sees a queue without this one. The local pointer keeps the command alive through the call.
  auto command = std::move(w.commands.front());
  w.commands.pop_front();
  command->notifyComplete(products);
}

std::size_t LoadPurchasesCommand::waitingCount() { return waiting().commands.size(); }

// The listener object itself is kept, and the next execute() adds it again.
void LoadPurchasesCommand::resetForTesting() {
  Waiting& w = waiting();
  w.commands.clear();
  if (w.listener) ORVService::loadingPaymentsResponce.remove(w.listener);
}

}  // namespace vorn::commerce
