/*
 * Sends a metric as four integers; with the defaults, addMetric(5, 10) crosses as 5, 10, 0, 0.
 */
#include "bridges/orvs/ORVSMetrics.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

void ORVSMetrics::addMetric(int metricId, int value, int level, int objectId) {
  ORVService::trace(" ORVSMetrics.addMetric() ", {metricId, value, level, objectId});
  ORVService::call("ORVSMetrics_addMetric", {metricId, value, level, objectId});
}

}  // namespace vorn::bridges::orvs
