#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LauncherOptions.h"

using vorn::launcher::LauncherOptions;
using vorn::launcher::UsageError;

TEST(LauncherOptions, ReadsEveryOptionInBothForms) {
  auto o = LauncherOptions::parse({"--app-dir", "app", "--storage=st", "--cache", "ca", "--profile", "p.json",
                                   "--headless", "--screenshots", "shots", "--log", "l.txt", "--log-times", "--call-log=c.jsonl",
                                   "--script", "s.json", "--exit-when", "A", "--exit-when=B C", "--timeout", "2.5"});
  EXPECT_EQ(o.appDir, "app");
  EXPECT_EQ(o.storageDir, "st");
  EXPECT_EQ(o.cacheDir, "ca");
  EXPECT_EQ(o.profile, "p.json");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.screenshots, "shots");
  EXPECT_EQ(o.log, "l.txt");
  EXPECT_TRUE(o.logTimes);
  EXPECT_FALSE(LauncherOptions::parse({}).logTimes);
  EXPECT_EQ(o.callLog, "c.jsonl");
  EXPECT_EQ(o.script, "s.json");
  EXPECT_EQ(o.exitWhen, (std::vector<std::string>{"A", "B C"}));
  EXPECT_EQ(o.timeoutMs, 2500);
  EXPECT_FALSE(o.help);
  EXPECT_TRUE(LauncherOptions::parse({"--help"}).help);
  EXPECT_FALSE(LauncherOptions::parse({}).timeoutMs);
}

TEST(LauncherOptions, RefusesWhatItCannotUse) {
  const std::vector<std::vector<std::string>> bad = {
      {"--timeout"},         {"--timeout", "0"},       {"--timeout", "-3"},   {"--timeout", "5s"},
      {"--timeout", "nan"},  {"--timeout", "1e9"},     {"--exit-when", ""},  {"--exit-when="},
      {"--headless=yes"},    {"--log"},                {"--log-times=1"},                {"game"},              {"--app-dir", ""},
      {"-x"},
  };
  for (const auto& args : bad) EXPECT_THROW(LauncherOptions::parse(args), UsageError) << args[0];
}

TEST(LauncherOptions, UsageNamesEveryOptionAndStep) {
  auto u = LauncherOptions::usage();
  for (const char* word : {"--app-dir", "--storage", "--cache", "--profile", "--headless", "--screenshots", "--log",
                           "--log-times", "--call-log", "--script", "--exit-when", "--timeout", "--help", "waitFor", "sleep",
                           "\"key\"", "\"tap\"", "tapOn", "\"type\"", "screenshot", "deactivate", "activate", "invoke",
                           "Exit status"})
    EXPECT_NE(u.find(word), std::string::npos) << word;
}
