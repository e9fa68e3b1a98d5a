#pragma once
// The command line of the project's executables (vornzone, vornzone-tool,
// vornzone-devserver, vornpack), read the same way by all of them:
//
//   --name VALUE and --name=VALUE are the same; a flag takes no value
//   "--" ends the options: what follows is positional, whatever it looks like
//   "-" and negative numbers ("-3") are positional, not options
//   -h and --help before "--" ask for the help, whatever else is wrong
//   an undeclared option, a missing value, a value given to a flag, a second
//   value for an option that takes one, and a positional argument where none
//   is taken are usage errors
//
// A usage error is reported as one line that ends by pointing at the help
// (reportUsage), never with the help itself: the help of a tool is a page,
// and the one line that says what was wrong would scroll away above it.
//
// Header-only, so each executable compiles it in and the launcher's library
// does not carry the tools' needs.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::cli {

// The exit status of a usage error (sysexits' EX_USAGE).
inline constexpr int kUsageStatus = 64;

// The version of every executable, from the build's one project version.
inline constexpr const char* kVersion = VORN_VERSION;
// Where an installed executable finds the packaged application folder,
// relative to its own folder ("../share/vornzone/app").
inline constexpr const char* kAppDirFromBin = VORN_APP_DIR_FROM_BIN;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "vornpack: unknown option --frob (see 'vornpack --help')" on stderr.
// program is what the user typed before the options ("vornzone-tool
// resolve"); returns kUsageStatus.
inline int reportUsage(std::string_view program, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s (see '%.*s --help')\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(message.size()), message.data(), static_cast<int>(program.size()), program.data());
  return kUsageStatus;
}

// Outside text quoted in a message: at most 60 characters, control
// characters escaped, so a stray binary argument cannot flood the terminal.
inline std::string shown(std::string_view text) {
  constexpr std::size_t kMax = 60;
  std::string out = "'";
  for (std::size_t i = 0; i < text.size() && i < kMax; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > kMax) out += "...";
  return out + "'";
}

class OptionParser {
 public:
  // --name VALUE, at most once. The optional form tells whether it was given.
  OptionParser& value(std::string name, std::string& out) {
    options_.push_back({std::move(name), Kind::Value, &out, nullptr, nullptr, nullptr});
    return *this;
  }
  OptionParser& value(std::string name, std::optional<std::string>& out) {
    options_.push_back({std::move(name), Kind::Value, nullptr, &out, nullptr, nullptr});
    return *this;
  }
  // --name VALUE, any number of times, in order.
  OptionParser& values(std::string name, std::vector<std::string>& out) {
    options_.push_back({std::move(name), Kind::Values, nullptr, nullptr, &out, nullptr});
    return *this;
  }
  OptionParser& flag(std::string name, bool& out) {
    options_.push_back({std::move(name), Kind::Flag, nullptr, nullptr, nullptr, &out});
    return *this;
  }
  // --help and -h.
  OptionParser& help(bool& out) {
    help_ = &out;
    return *this;
  }
  // The positional arguments, in order. Without this call a positional
  // argument is a usage error.
  OptionParser& positionals(std::vector<std::string>& out) {
    positionals_ = &out;
    return *this;
  }

  // Throws UsageError. When help was asked for, sets the help flag and reads
  // nothing else.
  void parse(std::span<const std::string> args) const {
    if (help_) {
      for (const auto& a : args) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
          *help_ = true;
          return;
        }
      }
    }
    std::vector<const Option*> seen;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      if (optionsEnded || !looksLikeOption(arg)) {
        if (!positionals_) throw UsageError("unexpected argument " + shown(arg));
        positionals_->push_back(arg);
        continue;
      }
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      std::string name = arg;
      std::optional<std::string> inlineValue;
      if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
      const Option* option = find(name);
      if (!option) throw UsageError("unknown option " + shown(name));
      if (option->kind == Kind::Flag) {
        if (inlineValue) throw UsageError(name + " takes no value");
        *option->flag = true;
        continue;
      }
      std::string value;
      if (inlineValue) {
        value = *inlineValue;
      } else {
        if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
        value = args[++i];
      }
      if (option->kind == Kind::Values) {
        option->many->push_back(std::move(value));
        continue;
      }
      for (const Option* s : seen)
        if (s == option) throw UsageError(name + " is given twice");
      seen.push_back(option);
      if (option->text)
        *option->text = std::move(value);
      else
        *option->maybe = std::move(value);
    }
  }

 private:
  enum class Kind { Value, Values, Flag };
  struct Option {
    std::string name;
    Kind kind;
    std::string* text;
    std::optional<std::string>* maybe;
    std::vector<std::string>* many;
    bool* flag;
  };
  // "-" (standard input to many tools) and negative numbers ("-3", "-.5")
  // are arguments, not options.
  static bool looksLikeOption(const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    const char c = arg[1];
    return !((c >= '0' && c <= '9') || c == '.');
  }
  const Option* find(const std::string& name) const {
    for (const auto& s : options_)
      if (s.name == name) return &s;
    return nullptr;
  }

  std::vector<Option> options_;
  bool* help_ = nullptr;
  std::vector<std::string>* positionals_ = nullptr;
};

// A whole number from lo to hi, or a UsageError that names what it is for:
// "--port must be a whole number from 1 to 65535, not '99999'". Leading
// signs and spaces, fractions and trailing text are refused.
template <typename T>
T wholeNumber(std::string_view text, std::string_view what, T lo, T hi) {
  static_assert(std::numeric_limits<T>::is_integer);
  auto refuse = [&]() -> T {
    throw UsageError(std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " +
                     std::to_string(hi) + ", not " + shown(text));
  };
  bool negative = !text.empty() && text[0] == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 20) return refuse();
  for (char c : digits)
    if (c < '0' || c > '9') return refuse();
  if (negative && lo >= 0) return refuse();
  // Digits alone: no sign or space for strtoull/strtoll to take leniently.
  const std::string copy(text);
  errno = 0;
  if (negative) {
    const long long v = std::strtoll(copy.c_str(), nullptr, 10);
    if (errno == ERANGE || v < static_cast<long long>(lo) || v > static_cast<long long>(hi)) return refuse();
    return static_cast<T>(v);
  }
  const unsigned long long v = std::strtoull(copy.c_str(), nullptr, 10);
  if (errno == ERANGE || v > static_cast<unsigned long long>(hi) ||
      (lo > 0 && v < static_cast<unsigned long long>(lo)))
    return refuse();
  return static_cast<T>(v);
}

// A finite number from lo to hi (decimal, an exponent allowed).
inline double realNumber(std::string_view text, std::string_view what, double lo, double hi) {
  const std::string copy(text);
  char* end = nullptr;
  const double v = copy.empty() || copy[0] == ' ' ? NAN : std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(v) || v < lo || v > hi) {
    auto figure = [](double d) {
      std::string s = std::to_string(d);
      s.erase(s.find_last_not_of('0') + 1);
      if (!s.empty() && s.back() == '.') s.pop_back();
      return s;
    };
    throw UsageError(std::string(what) + " must be a number from " + figure(lo) + " to " + figure(hi) + ", not " +
                     shown(text));
  }
  return v;
}

}  // namespace vorn::cli
