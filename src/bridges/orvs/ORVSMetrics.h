#pragma once
// Game metrics kept by the service.

namespace vorn::bridges::orvs {

class ORVSMetrics {
 public:
  ORVSMetrics() = delete;
  static void addMetric(int metricId, int value, int level = 0, int objectId = 0);
};

}  // namespace vorn::bridges::orvs
