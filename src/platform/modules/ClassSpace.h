#pragma once
// The application's class space: classes defined by their full name with a
// factory, looked up and created by name; module files (shared libraries
// linked against libvornlauncher) loaded into the process, where their entry
// function "vorn_module_init" defines their classes. Module bytes are loaded
// without writing them to the storage root where the OS allows (memfd).
//
// Definitions are first-come: a name keeps its first factory, just as a
// module loaded into a class space that already holds one of its classes
// uses the class already there. Loading is idempotent in two ways, so a
// module run once is never run again:
//  - by content: the SHA-256 of every module that was run is kept; the same
//    bytes (from a file or from memory) are not loaded a second time;
//  - by declaration: a module may export
//      extern "C" const char* const* vorn_module_classes();
//    returning a null-terminated list of the classes its entry defines; when
//    all of them are already defined, the module is unmapped again without
//    running its entry (a newer build of a module already in the space).
// The class space belongs to the event thread.

#include <cstdint>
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

// Marks a module's exported functions (modules build with hidden visibility).
#define VORN_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// A module's entry function: extern "C" void vorn_module_init(vorn::platform::ClassSpace&);
using ModuleInit = void (*)(ClassSpace&);
inline constexpr const char* kModuleInitSymbol = "vorn_module_init";
// Optional: extern "C" const char* const* vorn_module_classes(); (null-terminated)
using ModuleClasses = const char* const* (*)();
inline constexpr const char* kModuleClassesSymbol = "vorn_module_classes";

struct ModuleLoadResult {
  bool ok = false;
  std::string error;                 // why loading failed
  std::vector<std::string> defined;  // class names the module defined
  bool alreadyLoaded = false;        // its classes were already there: not loaded again
};

class ClassSpace {
 public:
  using Factory = std::function<std::shared_ptr<Object>()>;

  static ClassSpace& instance();

  // Returns false (and keeps the first definition) when the name is already
  // defined. Throws std::invalid_argument for an empty name or no factory.
  bool define(const std::string& fullName, Factory factory);
  bool isDefined(const std::string& fullName) const;
  std::vector<std::string> definedNames() const;
  // Null when the name is not defined or the factory failed (the error is
  // written to the console).
  std::shared_ptr<Object> create(const std::string& fullName) const;
  template <class T>
  std::shared_ptr<T> createAs(const std::string& fullName) const {
    return std::dynamic_pointer_cast<T>(create(fullName));
  }

  // Never throw: every failure is described in the result.
  ModuleLoadResult loadModuleFile(const std::string& path);
  // The label names the module in messages. The bytes are loaded from an
  // anonymous sealed memory file, so what the caller checked is what runs;
  // without memfd support, from a private temporary file in the cache
  // directory that is deleted as soon as it is mapped.
  ModuleLoadResult loadModuleBytes(std::span<const std::uint8_t> bytes, const std::string& label);

  // Tests only.
  void undefine(const std::string& fullName);
  void setMemfdEnabledForTesting(bool enabled);

 private:
  ClassSpace();
  struct Impl;
  std::shared_ptr<Impl> impl_;
  Impl& impl() const;
};

}  // namespace vorn::platform
