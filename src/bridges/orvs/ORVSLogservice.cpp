/*
 * Flattens a log record into seven positional values and sends them to the service. The note and
 * authorisation helpers fill in the type and a default resource, then go through add().
 */
#include "bridges/orvs/ORVSLogservice.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

void ORVSLogservice::add(const ORVSLogservType& type, int code, const ORVSLogservResource& resource,
                         const std::string& description) {
  // Type, code, four resource fields, then description: the order is the wire format, and one list
  // serves both the trace and the call.
  std::vector<nlohmann::json> args = {type.value(),      code,
                                      resource.type(),   resource.ref(),
                                      resource.amount(), resource.currentAmount(),
                                      description};
  ORVService::trace(" ORVSLogservice.add() ", args);
  ORVService::call("ORVSLogservice_add", args);
}

// The text comes first here but lands last in the record: addNote("x", 7) sends code 7 and
// description "x".
void ORVSLogservice::addNote(const std::string& note, int code) {
  add(ORVSLogservType(ORVSLogservType::kORVSLogservNote), code, ORVSLogservResource(), note);
}

void ORVSLogservice::addAuth(int code, const std::string& description) {
  add(ORVSLogservType(ORVSLogservType::kORVSLogservAuth), code, ORVSLogservResource(), description);
}

}  // namespace vorn::bridges::orvs
