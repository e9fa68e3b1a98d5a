#pragma once
// The application's class space: classes defined by their full name with a
// factory, looked up and created by name; module files (shared libraries
// linked against libvornlauncher) loaded into the process, where their entry
// function "vorn_module_init" defines their classes. Module bytes are loaded
// without writing them to the storage root where the OS allows (memfd).

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorn::platform {

// Base of everything that can be created by name.
class Object {
 public:
  virtual ~Object() = default;
};

class ClassSpace;

// A module's entry function: extern "C" void vorn_module_init(vorn::platform::ClassSpace&);
using ModuleInit = void (*)(ClassSpace&);
inline constexpr const char* kModuleInitSymbol = "vorn_module_init";

struct ModuleLoadResult {
  bool ok = false;
  std::string error;                // why loading failed
  std::vector<std::string> defined;  // class names the module defined
  bool alreadyLoaded = false;       // its classes were already there: not loaded again
};

class ClassSpace {
 public:
  using Factory = std::function<std::shared_ptr<Object>()>;

  static ClassSpace& instance();

  void define(const std::string& fullName, Factory factory);
  bool isDefined(const std::string& fullName) const;
  std::vector<std::string> definedNames() const;
  // Null when the name is not defined or the factory failed (the error is
  // written to the console).
  std::shared_ptr<Object> create(const std::string& fullName) const;
  template <class T>
  std::shared_ptr<T> createAs(const std::string& fullName) const {
    return std::dynamic_pointer_cast<T>(create(fullName));
  }

  ModuleLoadResult loadModuleFile(const std::string& path);
  ModuleLoadResult loadModuleBytes(std::span<const std::uint8_t> bytes, const std::string& label);

  // Tests only.
  void undefine(const std::string& fullName);

 private:
  ClassSpace() = default;
  struct Impl;
  std::shared_ptr<Impl> impl_;
  Impl& impl() const;
};

}  // namespace vorn::platform
