/*
 * Binds the shared operations to Facebook's id and adds setParams, which sends the application id
 * first and the additional permissions second.
 */
#pragma once
// Facebook.

#include <string>

#include "bridges/qesocial/QeSSocialFacade.h"
#include "bridges/qesocial/QeSocialNetwork.h"

namespace vorn::bridges::qesocial {

class QeSFacebook : public QeSSocialFacade<QeSocialNetwork::FACEBOOK> {
 public:
  static void setParams(const std::string& applicationId, const std::string& additionalPermissions) { QeSBaseSocnet::setParams(socialId, {applicationId, additionalPermissions}); }
};

}  // namespace vorn::bridges::qesocial
