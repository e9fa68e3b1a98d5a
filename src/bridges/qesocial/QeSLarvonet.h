/*
 * Binds the shared operations to Larvonet's id and adds setParams, which sends the application id
 * first and the private key second.
 */
#pragma once
// Larvonet, the makers' own network.

#include <string>

#include "bridges/qesocial/QeSSocialFacade.h"
#include "bridges/qesocial/QeSocialNetwork.h"

namespace vorn::bridges::qesocial {

class QeSLarvonet : public QeSSocialFacade<QeSocialNetwork::LARVONET> {
 public:
  static void setParams(const std::string& applicationId, const std::string& privateKey) { QeSBaseSocnet::setParams(socialId, {applicationId, privateKey}); }
};

}  // namespace vorn::bridges::qesocial
