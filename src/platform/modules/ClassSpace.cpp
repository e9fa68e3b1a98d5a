#include "platform/modules/ClassSpace.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/fs/FileSystem.h"
#include "platform/log/DebugConsole.h"
#include "platform/loop/Loop.h"

namespace vorn::platform {

namespace {

using Digest = std::array<unsigned char, crypto_hash_sha256_BYTES>;

#ifdef MFD_EXEC
constexpr unsigned kMfdExec = MFD_EXEC;
#else
constexpr unsigned kMfdExec = 0x0010U;
#endif

Digest sha256(std::span<const std::uint8_t> bytes) {
  Digest d{};
  crypto_hash_sha256(d.data(), bytes.data(), bytes.size());
  return d;
}

bool looksLikeElf(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t magic[] = {0x7f, 'E', 'L', 'F'};
  return bytes.size() >= sizeof magic && std::memcmp(bytes.data(), magic, sizeof magic) == 0;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// dlerror() names the path it opened; for memory files that path means
// nothing to the reader, so the label takes its place.
std::string dlError(const std::string& openedPath, const std::string& label) {
  const char* e = dlerror();
  std::string text = e ? e : "unknown loader error";
  if (!openedPath.empty() && openedPath != label) {
    for (auto pos = text.find(openedPath); pos != std::string::npos; pos = text.find(openedPath, pos + label.size()))
      text.replace(pos, openedPath.size(), label);
  }
  return text;
}

struct Opened {
  void* handle = nullptr;
  std::string error;
};

}  // namespace

struct ClassSpace::Impl {
  struct Module {
    std::string label;
    Digest digest;
    void* handle;
    std::vector<std::string> classes;
  };

  std::map<std::string, Factory> classes;
  std::vector<Module> modules;
  // Names defined by the entry functions running now (entries may load
  // further modules, hence a stack).
  std::vector<std::vector<std::string>*> recording;
  bool memfdEnabled = true;
  // The loader recognises an object it already holds by the name it was
  // opened under and returns that instead of reading the file. Names must
  // therefore never repeat: memory files stay open (their /proc/self/fd
  // number is not handed out again), temporary files carry a counter, and
  // a path opened before is read again through memory.
  std::vector<int> heldFds;
  std::uint64_t tempCounter = 0;
  std::set<std::string> openedPaths;

  Opened openBytes(std::span<const std::uint8_t> bytes, const std::string& label);

  Opened openMemfd(std::span<const std::uint8_t> bytes, const std::string& label, bool& unsupported);
  Opened openTempFile(std::span<const std::uint8_t> bytes, const std::string& label);
  ModuleLoadResult runEntry(ClassSpace& space, ModuleInit entry, const std::string& label,
                            std::vector<std::string>& defined);
  ModuleLoadResult load(ClassSpace& space, std::span<const std::uint8_t> bytes, const std::string& label,
                        const std::function<Opened()>& open);
};

ClassSpace::ClassSpace() : impl_(std::make_shared<Impl>()) {}

ClassSpace& ClassSpace::instance() {
  static ClassSpace space;
  return space;
}

ClassSpace::Impl& ClassSpace::impl() const { return *impl_; }

bool ClassSpace::define(const std::string& fullName, Factory factory) {
  if (fullName.empty()) throw std::invalid_argument("ClassSpace.define: empty class name");
  if (!factory) throw std::invalid_argument("ClassSpace.define: no factory for " + fullName);
  auto& im = impl();
  if (im.classes.count(fullName)) {
    DebugConsole::write("ClassSpace: " + fullName + " is already defined; the first definition stays");
    return false;
  }
  im.classes.emplace(fullName, std::move(factory));
  if (!im.recording.empty()) im.recording.back()->push_back(fullName);
  return true;
}

bool ClassSpace::isDefined(const std::string& fullName) const { return impl().classes.count(fullName) != 0; }

std::vector<std::string> ClassSpace::definedNames() const {
  std::vector<std::string> names;
  for (const auto& [name, f] : impl().classes) names.push_back(name);
  return names;
}

std::shared_ptr<Object> ClassSpace::create(const std::string& fullName) const {
  auto it = impl().classes.find(fullName);
  if (it == impl().classes.end()) return nullptr;
  // A copy: the factory may define or undefine classes while it runs.
  Factory factory = it->second;
  try {
    return factory();
  } catch (...) {
    DebugConsole::write("ClassSpace.create(" + fullName + "): " + Loop::describe(std::current_exception()));
    return nullptr;
  }
}

void ClassSpace::undefine(const std::string& fullName) { impl().classes.erase(fullName); }

void ClassSpace::setMemfdEnabledForTesting(bool enabled) { impl().memfdEnabled = enabled; }

Opened ClassSpace::Impl::openMemfd(std::span<const std::uint8_t> bytes, const std::string& label, bool& unsupported) {
  unsupported = false;
  // The name only shows in /proc/<pid>/maps; the kernel limits it.
  std::string name = ("vorn-module:" + label).substr(0, 240);
  // Kernels that can make memory files non-executable by default need to be
  // told this one holds code; older kernels do not know the flag.
  int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING | kMfdExec);
  if (fd < 0 && errno == EINVAL) fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    // Not available, or executable memory files are forbidden here.
    unsupported = true;
    return {};
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (!writeAll(fd, bytes.data(), bytes.size())) {
    int err = errno;
    ::close(fd);
    return {nullptr, "cannot buffer module " + label + ": " + std::strerror(err)};
  }
  // Sealed before mapping: nothing can change the bytes between the
  // caller's checks and the loader.
  ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  if (::access(path.c_str(), R_OK) != 0) {
    ::close(fd);
    unsupported = true;  // no /proc: the loader cannot reach the memory file
    return {};
  }
  Opened o;
  o.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!o.handle) {
    o.error = "cannot load module " + label + ": " + dlError(path, label);
    ::close(fd);
  } else {
    heldFds.push_back(fd);
  }
  return o;
}

Opened ClassSpace::Impl::openTempFile(std::span<const std::uint8_t> bytes, const std::string& label) {
  namespace fs = std::filesystem;
  fs::path dir = FileSystem::cacheDirectory() / "module-load";
  std::error_code ec;
  fs::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  std::string tmpl =
      (dir / ("module-" + std::to_string(::getpid()) + "-" + std::to_string(++tempCounter) + "-XXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return {nullptr, "cannot buffer module " + label + ": " + std::strerror(errno)};
  bool written = writeAll(fd, bytes.data(), bytes.size());
  int err = errno;
  ::close(fd);
  Opened o;
  if (!written) {
    o.error = "cannot buffer module " + label + ": " + std::strerror(err);
  } else {
    o.handle = dlopen(tmpl.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!o.handle) o.error = "cannot load module " + label + ": " + dlError(tmpl, label);
  }
  ::unlink(tmpl.c_str());
  return o;
}

ModuleLoadResult ClassSpace::Impl::runEntry(ClassSpace& space, ModuleInit entry, const std::string& label,
                                            std::vector<std::string>& defined) {
  ModuleLoadResult r;
  recording.push_back(&defined);
  try {
    entry(space);
    recording.pop_back();
  } catch (...) {
    recording.pop_back();
    // A half-run module leaves no classes behind: a caller asking whether
    // the module's classes exist must not find some of them.
    for (const auto& name : defined) classes.erase(name);
    defined.clear();
    r.error = "module " + label + " failed in its entry function: " + Loop::describe(std::current_exception());
    return r;
  }
  r.ok = true;
  r.defined = defined;
  return r;
}

ModuleLoadResult ClassSpace::Impl::load(ClassSpace& space, std::span<const std::uint8_t> bytes, const std::string& label,
                                        const std::function<Opened()>& open) {
  ModuleLoadResult r;
  if (!looksLikeElf(bytes)) {
    r.error = "module " + label + " is not a shared library (no ELF header)";
    return r;
  }
  if (sodium_init() < 0) {
    r.error = "module " + label + ": hashing is unavailable";
    return r;
  }
  Digest digest = sha256(bytes);
  for (std::size_t i = 0; i < modules.size(); ++i) {
    const Module& m = modules[i];
    if (m.digest != digest) continue;
    bool complete = true;
    for (const auto& c : m.classes) complete = complete && classes.count(c);
    if (complete) {
      r.ok = true;
      r.alreadyLoaded = true;
      r.defined = m.classes;
      return r;
    }
    // Some of its classes were taken away (tests do this): the code is
    // still mapped, so its entry runs again instead of a second copy.
    std::vector<std::string> defined;
    r = runEntry(space, reinterpret_cast<ModuleInit>(dlsym(m.handle, kModuleInitSymbol)), label, defined);
    // By index: the entry may have loaded further modules.
    if (r.ok) modules[i].classes = defined;
    return r;
  }

  Opened o = open();
  if (!o.handle) {
    r.error = o.error;
    return r;
  }

  if (auto declared = reinterpret_cast<ModuleClasses>(dlsym(o.handle, kModuleClassesSymbol))) {
    std::vector<std::string> names;
    const char* const* list = nullptr;
    try {
      list = declared();
    } catch (...) {
      list = nullptr;
    }
    for (; list && *list; ++list) names.emplace_back(*list);
    bool all = !names.empty();
    for (const auto& n : names) all = all && classes.count(n);
    if (all) {
      dlclose(o.handle);
      r.ok = true;
      r.alreadyLoaded = true;
      r.defined = names;
      return r;
    }
  }

  auto entry = reinterpret_cast<ModuleInit>(dlsym(o.handle, kModuleInitSymbol));
  if (!entry) {
    dlclose(o.handle);  // nothing of it ran, so it can go
    r.error = "module " + label + " has no entry function " + kModuleInitSymbol;
    return r;
  }
  std::vector<std::string> defined;
  r = runEntry(space, entry, label, defined);
  // After a failed entry the module's code may be referenced from anywhere
  // (listeners, sinks), so it stays mapped.
  if (!r.ok) return r;
  modules.push_back(Module{label, digest, o.handle, defined});
  return r;
}

Opened ClassSpace::Impl::openBytes(std::span<const std::uint8_t> bytes, const std::string& label) {
  if (memfdEnabled) {
    bool unsupported = false;
    Opened o = openMemfd(bytes, label, unsupported);
    if (!unsupported) return o;
  }
  return openTempFile(bytes, label);
}

ModuleLoadResult ClassSpace::loadModuleFile(const std::string& path) {
  ModuleLoadResult r;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    r.error = "module file not found: " + path;
    return r;
  }
  std::string content;
  try {
    content = FileSystem::readFile(path);
  } catch (const std::exception& e) {
    r.error = std::string("cannot read module file: ") + e.what();
    return r;
  }
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  // A file is opened by its path the first time, so debuggers and stack
  // traces name it. New content under a path opened before (an updated
  // module) goes through memory, or the loader would hand back the old one.
  std::string abs = std::filesystem::absolute(path, ec).string();
  if (ec) abs = path;
  auto& im = impl();
  return im.load(*this, bytes, path, [&]() {
    if (im.openedPaths.count(abs)) return im.openBytes(bytes, path);
    Opened o;
    o.handle = dlopen(abs.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!o.handle) {
      o.error = "cannot load module " + path + ": " + dlError({}, path);
    } else {
      im.openedPaths.insert(abs);
    }
    return o;
  });
}

ModuleLoadResult ClassSpace::loadModuleBytes(std::span<const std::uint8_t> bytes, const std::string& label) {
  auto& im = impl();
  return im.load(*this, bytes, label, [&]() { return im.openBytes(bytes, label); });
}

}  // namespace vorn::platform
