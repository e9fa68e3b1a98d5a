// The command line every executable reads: both value forms, "--", flags,
// repeats, and the numbers with their ranges.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

using vorn::cli::OptionParser;
using vorn::cli::UsageError;

namespace {

// Receives what the parser writes, with one field for each kind of declaration. level is optional
// so that a test can tell a missing option from a given one; map is a plain string, so "--map="
// and no --map at all both read as "".
struct Parsed {
  std::string map;
  std::optional<std::string> level;
  std::vector<std::string> faults;
  bool verbose = false;
  bool help = false;
  std::vector<std::string> names;
};

// Declares the options on a new parser for each call, so the given-twice check starts afresh. A
// UsageError passes through to the caller and the partly filled result is lost with it.
Parsed parse(const std::vector<std::string>& args) {
  Parsed p;
  OptionParser()
      .help(p.help)
      .value("--map", p.map)
      .value("--level", p.level)
      .values("--fault", p.faults)
      .flag("--verbose", p.verbose)
      .positionals(p.names)
      .parse(args);
  return p;
}

// Turns the outcome into one string to compare. Arguments that parse give "accepted", so a missing
// refusal shows up as a plain mismatch of texts.
std::string refusal(const std::vector<std::string>& args) {
  try {
    parse(args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "accepted";
}

}  // namespace

TEST(CommandLine, BothValueFormsAndTheEndOfOptions) {
  // Both lines mean the same. They swap the spaced and the "=" form option by option, and put
  // names between the options to show that a name does not end them.
  const Parsed spaced = parse({"--map", "m.js", "a", "--level", "3", "--fault", "x", "--fault=y:1", "--verbose", "b"});
  const Parsed joined = parse({"--map=m.js", "a", "--level=3", "--fault=x", "--fault", "y:1", "--verbose", "b"});
  for (const Parsed* p : {&spaced, &joined}) {
    EXPECT_EQ(p->map, "m.js");
    EXPECT_EQ(p->level, "3");
    EXPECT_EQ(p->faults, (std::vector<std::string>{"x", "y:1"}));
    EXPECT_TRUE(p->verbose);
    EXPECT_EQ(p->names, (std::vector<std::string>{"a", "b"}));
  }
  // "=" keeps what follows it, "=" and all; an empty value is a value.
  EXPECT_EQ(parse({"--map=a=b"}).map, "a=b");
  EXPECT_EQ(parse({"--map="}).map, "");
  EXPECT_FALSE(parse({}).level);
  // A value is taken as given, even when it looks like an option.
  EXPECT_EQ(parse({"--map", "--verbose"}).map, "--verbose");
  EXPECT_FALSE(parse({"--map", "--verbose"}).verbose);

  // After "--" everything is a name, "--" and "--help" included.
  const Parsed ended = parse({"--map", "m", "--", "--", "--help", "--level=2", "-x"});
  EXPECT_EQ(ended.names, (std::vector<std::string>{"--", "--help", "--level=2", "-x"}));
  EXPECT_FALSE(ended.help);
  EXPECT_FALSE(ended.level);
  // "-" and negative numbers are arguments.
  EXPECT_EQ(parse({"-", "-3", "-0.5", "-.5"}).names, (std::vector<std::string>{"-", "-3", "-0.5", "-.5"}));
}

TEST(CommandLine, HelpWinsBeforeTheEndOfOptionsOnly) {
  // The unknown option comes first and still does not throw, so the help request has to be found
  // before the other arguments are judged.
  EXPECT_TRUE(parse({"--frob", "--help"}).help);
  EXPECT_TRUE(parse({"-h", "--level"}).help);
  EXPECT_EQ(refusal({"--frob", "--", "--help"}), "unknown option '--frob'");
}

TEST(CommandLine, RefusalsAreOneSentenceEach) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--frob"}, "unknown option '--frob'"},
      {{"--frob=1"}, "unknown option '--frob'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--map"}, "--map needs a value"},
      {{"--verbose=yes"}, "--verbose takes no value"},
      {{"--map", "a", "--map=b"}, "--map is given twice"},
      {{"--level", "1", "--level", "1"}, "--level is given twice"},
      {{std::string("--bad\x1b[2Jname")}, "unknown option '--bad\\x1b[2Jname'"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refusal(args), message) << args[0];

  // Without positionals declared a stray word is refused.
  bool flag = false;
  // Written out by hand because parse() declares positionals and would accept the word.
  try {
    OptionParser().flag("--x", flag).parse(std::vector<std::string>{"word"});
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(), "unexpected argument 'word'");
  }
}

TEST(CommandLine, NumbersAreWholeAndInRange) {
  using vorn::cli::realNumber;
  using vorn::cli::wholeNumber;
  EXPECT_EQ(wholeNumber<int>("0", "--port", 0, 65535), 0);
  EXPECT_EQ(wholeNumber<int>("65535", "--port", 0, 65535), 65535);
  EXPECT_EQ(wholeNumber<int>("-4", "--level", -10, 10), -4);
  // The largest 64-bit value; a detour through a signed type or a double would lose it.
  EXPECT_EQ(wholeNumber<std::uint64_t>("18446744073709551615", "n", 0, UINT64_MAX), UINT64_MAX);
  // 99999 must not wrap to a port that is in range.
  for (const char* bad : {"99999", "-1", "", " 1", "1 ", "+1", "1.0", "0x10", "8x", "99999999999999999999999"}) {
    // Cut to 16 bits, 99999 would become 99999 - 65536 = 34463, a valid port. The last entry does
    // not even fit 64 bits.
    SCOPED_TRACE(bad);
    try {
      wholeNumber<int>(bad, "--port", 0, 65535);
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("--port must be a whole number from 0 to 65535, not '") + bad + "'");
    }
  }
  EXPECT_DOUBLE_EQ(realNumber("2.5", "--timeout", 0, 10), 2.5);
  // The upper bound itself is allowed, and so is an exponent.
  EXPECT_DOUBLE_EQ(realNumber("1e1", "--timeout", 0, 10), 10);
  // "nan" needs its own check: it compares false with both bounds, so "below 0 or above 10" would
  // not catch it.
  for (const char* bad : {"nan", "inf", "11", "-1", "2s", "", " 2"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(realNumber(bad, "--timeout", 0, 10), UsageError);
  }
}
