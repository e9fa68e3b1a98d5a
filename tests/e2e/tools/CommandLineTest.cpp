// The four executables read their command lines alike: a usage error is one
// line that points at --help, "--name=value" is "--name value", "--" ends the
// options, and they all print the one version of the build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

using namespace vorn;

namespace {

// The status is what ChildProcess::wait returns: the exit status, 128 plus the signal, or -1 when
// the program could not be started. Expecting 0 or 64 therefore also catches a crash or a failed
// start.
struct Outcome {
  int status;
  std::string out, err;
};

// Takes argv by value and swaps its first element for the path of the built executable. The
// caller's copy keeps the short name, which the tests then compare with the output. argv must not
// be empty.
Outcome run(const test::TempDir& dir, std::vector<std::string> argv) {
  argv[0] = e2e::binary(argv[0]);
  e2e::ChildProcess p(argv, dir.path(), "run");
  // The wait comes first because the output files are complete only when the process has ended;
  // past 20 s it is killed.
  Outcome r{p.wait(std::chrono::seconds(20)), "", ""};
  r.out = p.stdoutText();
  r.err = p.stderrText();
  return r;
}

}  // namespace

TEST(CommandLine, AUsageErrorIsOneLineThatPointsAtTheHelp) {
  test::TempDir dir;
  // Each case pairs a command line with the entire expected stderr, newline included. The
  // comparison is exact, so a second line or a changed hint fails the test.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"vornzone", "--frobnicate"}, "vornzone: unknown option '--frobnicate' (see 'vornzone --help')\n"},
      {{"vornzone", "--headless=yes"}, "vornzone: --headless takes no value (see 'vornzone --help')\n"},
      {{"vornzone", "--timeout"}, "vornzone: --timeout needs a value (see 'vornzone --help')\n"},
      {{"vornpack", "--assets", "a"}, "vornpack: --assets DIR and --out DIR are both needed (see 'vornpack --help')\n"},
      {{"vornpack", "--version", "demo-1"},
       "vornpack: --version takes no value; the version label is --label demo-1 (see 'vornpack --help')\n"},
      {{"vornzone-devserver"}, "vornzone-devserver: --content DIR is needed (see 'vornzone-devserver --help')\n"},
      {{"vornzone-tool"}, "vornzone-tool: a COMMAND is needed (see 'vornzone-tool --help')\n"},
      {{"vornzone-tool", "frob"}, "vornzone-tool: unknown command 'frob' (see 'vornzone-tool --help')\n"},
      {{"vornzone-tool", "resolve", "--map", "m.js", "NAME"},
       "vornzone-tool resolve: --server-path URL is needed (see 'vornzone-tool resolve --help')\n"},
      {{"vornzone-tool", "scale", "1920", "1080"},
       "vornzone-tool scale: W H DPI are needed, three numbers (see 'vornzone-tool scale --help')\n"},
      {{"vornzone-tool", "progress-sample", "--out", "x.png", "--width=99999"},
       "vornzone-tool progress-sample: --width must be a whole number from 320 to 8191, not '99999' (see "
       "'vornzone-tool progress-sample --help')\n"},
  };
  for (const auto& [argv, line] : cases) {
    // Some cases hold only the program name, so argv[1] is read only when it exists.
    SCOPED_TRACE(argv[0] + " " + (argv.size() > 1 ? argv[1] : ""));
    const Outcome r = run(dir, argv);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.err, line);
    EXPECT_EQ(r.out, "") << "no help page on a usage error";
  }
  // The help itself is there when asked for, before "--".
  for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
           {"vornzone", "--frob", "--help"},
           {"vornpack", "--frob", "--help"},
           {"vornzone-devserver", "--frob", "--help"},
           {"vornzone-tool", "--help"}}) {
    // The unknown --frob comes before --help and must not win: the status is 0 and the help page
    // is printed.
    SCOPED_TRACE(argv[0]);
    const Outcome r = run(dir, argv);
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 tries only the start of the text, so a result of 0 means that the
    // output begins with the usage line.
    EXPECT_EQ(r.out.rfind("usage: " + argv[0], 0), 0u);
    EXPECT_NE(r.out.find("--name=VALUE"), std::string::npos) << "the help says both forms work";
  }
  // A command has a help page of its own, reached with the short -h as well, and again despite an
  // unknown option before it.
  const Outcome sub = run(dir, {"vornzone-tool", "resolve", "--frob", "-h"});
  EXPECT_EQ(sub.status, 0);
  EXPECT_EQ(sub.out.rfind("usage: vornzone-tool resolve", 0), 0u);
}

TEST(CommandLine, EqualsFormsAndTheEndOfOptionsWorkEverywhere) {
  test::TempDir dir;
  // The same answers with "--name value" and "--name=value".
  const Outcome spaced = run(dir, {"vornzone-tool", "scale", "--manufacturer", "Emulator X", "1280", "800", "160"});
  const Outcome joined = run(dir, {"vornzone-tool", "scale", "--manufacturer=Emulator X", "1280", "800", "160"});
  // Stops here on failure, since comparing the two outputs says nothing when the first run printed
  // no answer.
  ASSERT_EQ(spaced.status, 0) << spaced.err;
  EXPECT_EQ(joined.status, 0) << joined.err;
  EXPECT_EQ(joined.out, spaced.out);
  // Equal outputs would also result if both forms dropped the option, so one value of the answer
  // is checked too.
  EXPECT_NE(joined.out.find("\"isEmulator\":true"), std::string::npos) << joined.out;

  // The one asset packed here is the name that the resolve run below looks up in the map written
  // to out/vorn.
  test::writeFile(dir / "assets/lib/sounds/a.mp3", "a");
  const Outcome packed = run(dir, {"vornpack", "--assets=" + (dir / "assets").string(), "--out=" + (dir / "out").string(),
                               "--label=demo-2", "--server-path=/vorn/"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_NE(test::readFile(dir / "out/vorn/version.xml").find("<version>demo-2</version>"), std::string::npos);

  // After "--" names are names: "--", "--help" and "-x" are asked about,
  // not taken as options (the answer for "--" used to be the only one).
  const Outcome names = run(dir, {"vornzone-tool", "resolve", "--map", (dir / "out/vorn/rewriterMobile.js").string(),
                              "--server-path=http://127.0.0.1:9/vorn/", "--", "--", "--help", "-x", "lib/sounds/a.mp3"});
  ASSERT_EQ(names.status, 0) << names.err;
  std::vector<std::string> asked;
  // The marker {"name":" is 9 characters long, so the name starts at at + 9 and runs to the next
  // quote. With the marker at 0 and the name "--", the quote is at 11 and the length is 11 - 0 - 9
  // = 2. The ++at moves the next search past this match.
  for (std::size_t at = 0; (at = names.out.find("{\"name\":\"", at)) != std::string::npos; ++at)
    asked.push_back(names.out.substr(at + 9, names.out.find('"', at + 9) - at - 9));
  // The first "--" is used up as the end of the options; the second is the first name. The answers
  // must come in the order asked.
  EXPECT_EQ(asked, (std::vector<std::string>{"--", "--help", "-x", "lib/sounds/a.mp3"}));
  EXPECT_NE(names.out.find("\"pathInStorage\":true"), std::string::npos);
}

TEST(CommandLine, EveryExecutablePrintsTheBuildsVersion) {
  test::TempDir dir;
  std::vector<std::string> versions;
  for (std::vector<std::string> argv : std::vector<std::vector<std::string>>{
           {"vornzone", "--version"},
           {"vornzone-tool", "version"},
           {"vornzone-tool", "--version"},
           {"vornpack", "--version"},
           {"vornzone-devserver", "--version"}}) {
    const Outcome r = run(dir, argv);
    EXPECT_EQ(r.status, 0) << argv[0];
    EXPECT_EQ(r.out.rfind(argv[0] + " ", 0), 0u) << r.out;
    // Keeps what follows the first space, newline included. Without a space, npos + 1 wraps to 0
    // and the whole output is kept, which then fails the comparison with VORN_VERSION.
    versions.push_back(r.out.substr(r.out.find(' ') + 1));
  }
  for (const auto& v : versions) EXPECT_EQ(v, versions.front());
  EXPECT_EQ(versions.front(), std::string(VORN_VERSION) + "\n");
}
