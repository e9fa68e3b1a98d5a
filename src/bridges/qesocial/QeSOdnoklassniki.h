/*
 * Binds the shared operations to Odnoklassniki's id and adds setParams, which sends application
 * id, public key and secret key in that order.
 */
#pragma once
// Odnoklassniki.

#include <string>

#include "bridges/qesocial/QeSSocialFacade.h"
#include "bridges/qesocial/QeSocialNetwork.h"

namespace vorn::bridges::qesocial {

class QeSOdnoklassniki : public QeSSocialFacade<QeSocialNetwork::ODNOKLASSNIKI> {
 public:
  static void setParams(const std::string& applicationId, const std::string& publicKey, const std::string& secretKey) { QeSBaseSocnet::setParams(socialId, {applicationId, publicKey, secretKey}); }
};

}  // namespace vorn::bridges::qesocial
