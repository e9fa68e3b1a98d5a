// vornzone-tool keygen: a new key pair for signing game modules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ToolCommand.h"
#include "gamemodule/ModuleSignature.h"

namespace {

using vorn::gamemodule::ModuleSignature;
namespace fs = std::filesystem;

// Created with its mode from the start, so the private key is never
// readable by others, not even for a moment.
void writeNew(const fs::path& path, const std::string& text, mode_t mode, bool replace) {
  // The open below refuses any existing path, so replacing means removing first. The removal's own
  // error is not looked at: a missing file is fine, and a file that could not be removed makes the
  // open fail.
  if (replace) {
    std::error_code ec;
    fs::remove(path, ec);
  }
  // O_EXCL makes the check and the creation one step: an existing file is never truncated, and a
  // symbolic link at the path is not followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == EEXIST)
      throw std::runtime_error(path.string() + " already exists; --force replaces it (and loses the key it holds)");
    throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
  }
  // The umask may have taken bits away; it must not have added any.
  ::fchmod(fd, mode);
  const char* data = text.data();
  std::size_t left = text.size();
  // One write may take only part of the text, so the loop advances by what was taken until nothing
  // is left; a call interrupted by a signal is simply repeated.
  while (left) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The text is copied before the close, which may change errno.
      const std::string why = std::strerror(errno);
      ::close(fd);
      throw std::runtime_error("cannot write " + path.string() + ": " + why);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error("cannot write " + path.string());
}

int run(const std::vector<std::string>& argv) {
  std::string prefix;
  bool force = false;
  vorn::cli::OptionParser().value("--out", prefix).flag("--force", force).parse(argv);
  if (prefix.empty()) throw std::invalid_argument("--out PREFIX is needed");
  // The suffix is appended to the text, not swapped for an extension: "keys/v1.2" gives
  // keys/v1.2.key and keys/v1.2.pub.
  const fs::path key = prefix + ".key", pub = prefix + ".pub";
  // Both paths are checked before either is written, so a leftover .pub cannot stop the command
  // after a new .key is already on disk. A file that appears later is still caught by the
  // exclusive open in writeNew.
  if (!force)
    for (const auto& p : {key, pub})
      if (fs::exists(p)) throw std::runtime_error(p.string() + " already exists; --force replaces it");
  // Both files share one folder, so the key's parent serves for the two; a bare prefix has no
  // parent and nothing is created.
  if (key.has_parent_path()) fs::create_directories(key.parent_path());

  auto pair = ModuleSignature::generate();
  const std::string publicHex = ModuleSignature::toHex(pair.publicKey);
  std::string secretHex = ModuleSignature::toHex(pair.secret);
  // The private key goes first: if it cannot be written, the exception leaves before a public key
  // without its partner is stored.
  writeNew(key, secretHex + "\n", 0600, force);
  std::fill(secretHex.begin(), secretHex.end(), '\0');
  pair.secret.fill(0);
  writeNew(pub, publicHex + "\n", 0644, force);
  // Printed only once both files are written, so a caller that reads the key from standard output
  // can count on the pair being there.
  std::printf("%s\n", publicHex.c_str());
  return 0;
}

vorn::tool::ToolCommandRegistrar reg(
    {"keygen", "a new Ed25519 key pair for signing game modules",
     "usage: vornzone-tool keygen --out PREFIX [--force]\n\n"
     "Writes a new key pair for signing game modules and prints the public key:\n"
     "  PREFIX.key  the private key (the 32-byte Ed25519 seed of RFC 8032) as 64\n"
     "              hex digits and a line break, mode 0600; give it to\n"
     "              vornpack --sign-key and keep it out of every repository\n"
     "  PREFIX.pub  the public key as 64 hex digits and a line break: the value\n"
     "              of the launcher's build setting modulePublicKey (settings.json,\n"
     "              or VORN_SETTING_MODULE_PUBLIC_KEY)\n"
     "Existing files are never replaced unless --force is given. Folders in\n"
     "PREFIX are created.",
     run});

}  // namespace
