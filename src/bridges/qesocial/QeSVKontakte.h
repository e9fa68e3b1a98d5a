/*
 * Binds the shared operations to VKontakte's id and adds setParams, whose only setting is the
 * application id.
 */
#pragma once
// VKontakte.

#include <string>

#include "bridges/qesocial/QeSSocialFacade.h"
#include "bridges/qesocial/QeSocialNetwork.h"

namespace vorn::bridges::qesocial {

class QeSVKontakte : public QeSSocialFacade<QeSocialNetwork::VKONTAKTE> {
 public:
  static void setParams(const std::string& applicationId) { QeSBaseSocnet::setParams(socialId, {applicationId}); }
};

}  // namespace vorn::bridges::qesocial
