// The harness's own search for secrets in what the processes it runs write.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

using namespace vorn;
namespace fs = std::filesystem;

TEST(SecretScan, FindsASecretInFilesFoldersAndNamesButNotAPrefixOfIt) {
  test::TempDir dir;
  const std::string secret = "S3cretS3cretS3cret";
  test::writeFile(dir / "console.log", "line one\nthe key is " + secret + "\n");
  test::writeFile(dir / "shots" / "deep" / "screen-001.png", std::string("\x89PNG") + secret);
  test::writeFile(dir / "shots" / ("named-" + secret + ".png"), "x");
  test::writeFile(dir / "calls.jsonl", "{\"secret\": \"S3cretS3cret<redacted>\"}\n");
  auto found = e2e::findSecrets({dir / "console.log", dir / "shots", dir / "calls.jsonl", dir / "missing.log"},
                                {"unrelated", secret});
  ASSERT_EQ(found.size(), 3u);
  std::vector<std::string> files;
  for (const auto& f : found) {
    EXPECT_EQ(f.secret, 1u);
    files.push_back(f.file.filename().string());
  }
  std::sort(files.begin(), files.end());
  // The log, the picture's bytes, the picture's name; the redacted call
  // log holds only a prefix.
  EXPECT_EQ(files, (std::vector<std::string>{"console.log", "named-" + secret + ".png", "screen-001.png"}));
  EXPECT_EQ(found[0].file, dir / "console.log");
  EXPECT_EQ(found[0].offset, std::string("line one\nthe key is ").size());
  EXPECT_TRUE(e2e::findSecrets({dir / "calls.jsonl"}, {secret}).empty());
}

TEST(SecretScan, AProcessThatWritesTheServiceSecretFailsTheTest) {
  test::TempDir dir;
  const fs::path log = dir / "run.log";
  // A stand-in for a launcher that logs the secret it was given: the scan
  // comes from the harness when the process ends, not from the test.
  EXPECT_NONFATAL_FAILURE(
      {
        e2e::ChildProcess p({"/bin/sh", "-c", "printf 'secret=%s\\n' \"$3\" > \"$2\"", "sh", "--log", log.string(),
                             e2e::kServiceSecret},
                            dir.path(), "leaky");
        p.wait(std::chrono::seconds(10));
      },
      "appears in " + log.string());
  // The same run without the secret passes.
  e2e::ChildProcess clean({"/bin/sh", "-c", "printf 'no secret\\n' > \"$2\"", "sh", "--log", log.string()}, dir.path(),
                          "clean");
  EXPECT_EQ(clean.wait(std::chrono::seconds(10)), 0);
}

TEST(SecretScan, CredentialsTheRunIsHandedAreWatchedFromItsOwnStart) {
  test::TempDir dir;
  test::writeFile(dir / "profile.json", R"({"extensions": {"com.tevo.QeSocial": {"calls": {"token": {"status": [
      {"level": {"socialId": 6, "token": "profile-token-0001"}}, {"level": {"token": null}},
      {"level": {"purchaseToken": "profile-purchase-0001", "signature": "short"}}]}}}}})");
  test::writeFile(dir / "accounts.json", R"({"tokens": {"accounts-token-0001":
      {"auser": "AUSER-SCAN-0001", "asess": "ASESS-SCAN-0001", "password": "pw-scan-0001", "uid": "1"}}})");
  struct Case {
    const char* option;
    const char* file;
    const char* leaked;
  };
  const Case cases[] = {
      {"--profile", "profile.json", "profile-token-0001"},  {"--profile", "profile.json", "profile-purchase-0001"},
      {"--accounts", "accounts.json", "accounts-token-0001"}, {"--accounts", "accounts.json", "AUSER-SCAN-0001"},
      {"--accounts", "accounts.json", "ASESS-SCAN-0001"},     {"--accounts", "accounts.json", "pw-scan-0001"},
  };
  const fs::path log = dir / "run.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leaked);
    // The process writes what it read from its input into its log, as a
    // careless launcher or server would.
    EXPECT_NONFATAL_FAILURE(
        {
          e2e::ChildProcess p({"/bin/sh", "-c", "printf 'read %s\\n' \"$5\" > \"$2\"", "sh", "--log", log.string(),
                               c.option, (dir / c.file).string(), c.leaked},
                              dir.path(), "leaky");
          p.wait(std::chrono::seconds(10));
        },
        "appears in " + log.string());
  }
  // Short values and what is no credential stay free to appear.
  e2e::ChildProcess p({"/bin/sh", "-c", "printf 'short uid 1 socialId 6\\n' > \"$2\"", "sh", "--log", log.string(),
                       "--profile", (dir / "profile.json").string()},
                      dir.path(), "clean");
  EXPECT_EQ(p.wait(std::chrono::seconds(10)), 0);
}
