/*
 * Holds a shader's program and named parameters. Both setters replace the old value and then call
 * touchRevision, while the lookups fall back on missing names without adding an entry.
 */
#include "platform/display/Shader.h"

#include "platform/display/DisplayObject.h"

namespace vorn::platform {

void Shader::setProgram(Program program) {
  program_ = std::move(program);
  DisplayObject::touchRevision();
}

void Shader::setParameter(const std::string& name, std::vector<double> value) {
  params_[name] = std::move(value);
  DisplayObject::touchRevision();
}

const std::vector<double>& Shader::parameter(const std::string& name) const {
  // Static, so the returned reference outlives the call.
  static const std::vector<double> none;
  auto it = params_.find(name);
  return it == params_.end() ? none : it->second;
}

double Shader::parameterAt(const std::string& name, std::size_t index, double fallback) const {
  const auto& v = parameter(name);
  return index < v.size() ? v[index] : fallback;
}

}  // namespace vorn::platform
