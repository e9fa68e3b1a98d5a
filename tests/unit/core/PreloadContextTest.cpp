#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/values/Xml.h"
#include "startup/MarketConfig.h"
#include "core/PreloadContext.h"
#include "support/TestSupport.h"

using namespace vorn;
using startup::MarketConfig;
using core::PreloadContext;

namespace {

class PreloadContextTest : public test::LoopTest {
 protected:
  static PreloadContext parsed(const std::string& xml) {
    PreloadContext c;
    c.parseXML(*platform::parseXml(xml));
    return c;
  }
  static std::string config(const std::string& domain, const std::string& shardElement, const std::string& extra = "") {
    return "<config><serverPath>/vorn/</serverPath><authPage>/mobile/index.html</authPage><domain>" + domain +
           "</domain>" + shardElement + "<rewriterUrl>/vorn/rewriterMobile.js</rewriterUrl><googleId>gid-1</googleId>" +
           extra + "</config>";
  }
};

}  // namespace

TEST_F(PreloadContextTest, StartsEmpty) {
  PreloadContext c;
  EXPECT_FALSE(c.domain());
  EXPECT_FALSE(c.serverPath());
  EXPECT_FALSE(c.authPage());
  EXPECT_FALSE(c.rewriterUrl());
  EXPECT_FALSE(c.isTest());
  EXPECT_EQ(c.googleId(), "");
  EXPECT_EQ(c.level, 0);
  EXPECT_EQ(c.version, "v0");
  EXPECT_EQ(c.urlRewriter, nullptr);
  EXPECT_EQ(c.hash, nullptr);
}

TEST_F(PreloadContextTest, DefaultShardGoesInFrontOfTheHostAndIsReplacedAfterSignIn) {
  auto c = parsed(config("https://vornzone.example", "<defaultShard>w1</defaultShard>"));
  EXPECT_EQ(c.domain(), "https://w1.vornzone.example");
  EXPECT_EQ(c.serverPath(), "https://w1.vornzone.example/vorn/");
  EXPECT_EQ(c.authPage(), "https://w1.vornzone.example/mobile/index.html");
  EXPECT_EQ(c.rewriterUrl(), "https://w1.vornzone.example/vorn/rewriterMobile.js");
  EXPECT_EQ(c.googleId(), "gid-1");
  EXPECT_FALSE(c.isTest());

  c.replaceShard("w3");
  EXPECT_EQ(c.domain(), "https://w3.vornzone.example");
  EXPECT_EQ(c.serverPath(), "https://w3.vornzone.example/vorn/");
  EXPECT_EQ(c.authPage(), "https://w3.vornzone.example/mobile/index.html");

  c.replaceShard("");
  c.replaceShard(std::nullopt);
  EXPECT_EQ(c.domain(), "https://w3.vornzone.example");
}

TEST_F(PreloadContextTest, WithoutADefaultShardTheServersShardIsNeverUsed) {
  for (const char* shard : {"<defaultShard></defaultShard>", "<defaultShard/>", ""}) {
    SCOPED_TRACE(shard);
    auto c = parsed(config("https://vornzone.example", shard));
    EXPECT_EQ(c.domain(), "https://vornzone.example");
    c.replaceShard("w3");
    EXPECT_EQ(c.domain(), "https://vornzone.example");
    EXPECT_EQ(c.serverPath(), "https://vornzone.example/vorn/");
  }
}

TEST_F(PreloadContextTest, AShardThatIsNotAHostLabelIsRefused) {
  auto c = parsed(config("https://vornzone.example", "<defaultShard>w1</defaultShard>"));
  for (const char* bad : {"evil.example/", "x@evil.example", "w2.evil", "w2:8080", "-w2", "w 2", "w2/", "ш2"}) {
    c.replaceShard(std::string(bad));
    EXPECT_EQ(c.domain(), "https://w1.vornzone.example") << bad;
  }
  EXPECT_TRUE(console.contains("PreloadContext.replaceShard: ignored a shard that is not a host label:"));
  c.replaceShard("W-2a");
  EXPECT_EQ(c.domain(), "https://W-2a.vornzone.example");
}

TEST_F(PreloadContextTest, TestElementMarksATestConfigurationWhateverItHolds) {
  EXPECT_TRUE(parsed(config("https://h.example", "", "<test/>")).isTest());
  EXPECT_TRUE(parsed(config("https://h.example", "", "<test>false</test>")).isTest());
  EXPECT_FALSE(parsed(config("https://h.example", "", "<tests/>")).isTest());
}

TEST_F(PreloadContextTest, DomainKeepsSchemeHostAndPortOnly) {
  struct Case {
    const char* text;
    std::optional<std::string> domain;  // with the shard w1
  };
  const Case cases[] = {
      {"https://vornzone.example", "https://w1.vornzone.example"},
      {"https://vornzone.example/", "https://w1.vornzone.example"},
      {"HTTP://VornZone.Example:8080/", "http://w1.vornzone.example:8080"},
      {"https://vornzone.example/game?x=1#top", "https://w1.vornzone.example"},
      {"https://user:secret@vornzone.example", "https://w1.vornzone.example"},
      {"\n  https://vornzone.example  \n", "https://w1.vornzone.example"},
      {"http://127.0.0.1:8081", "http://w1.127.0.0.1:8081"},
      {"vornzone.example", std::nullopt},
      {"https://vornzone.\\example", std::nullopt},
      {"https://vörn.example", std::nullopt},
      {"https://xn--vrn-sna.example", "https://w1.xn--vrn-sna.example"},
      {"ftp://vornzone.example", std::nullopt},
      {"https://", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto ctx = parsed(config(c.text, "<defaultShard>w1</defaultShard>"));
    EXPECT_EQ(ctx.domain(), c.domain);
    // Without a domain there is no address to request at all.
    EXPECT_EQ(ctx.serverPath().has_value(), c.domain.has_value());
    EXPECT_EQ(ctx.authPage().has_value(), c.domain.has_value());
  }
}

TEST_F(PreloadContextTest, MissingElementsReadEmptyAndTheRootNameIsFree) {
  auto c = parsed("<anything><domain>https://h.example</domain><unknown>x</unknown></anything>");
  EXPECT_EQ(c.domain(), "https://h.example");
  EXPECT_EQ(c.serverPath(), "https://h.example");
  EXPECT_EQ(c.authPage(), "https://h.example");
  EXPECT_EQ(c.googleId(), "");
  EXPECT_FALSE(c.isTest());
}

TEST_F(PreloadContextTest, ParsingAgainWithoutAShardDropsTheOldOne) {
  PreloadContext c;
  c.parseXML(*platform::parseXml(config("https://h.example", "<defaultShard>w1</defaultShard>")));
  c.parseXML(*platform::parseXml(config("https://h.example", "")));
  EXPECT_EQ(c.domain(), "https://h.example");
}

TEST(MarketConfigTest, AcceptsTheFourMarketsOnly) {
  MarketConfig::resetForTesting();
  EXPECT_EQ(MarketConfig::market(), "browser");
  for (const char* m : {"google", "samsung", "appstore", "browser", "google"}) {
    MarketConfig::setMarket(m);
    EXPECT_EQ(MarketConfig::market(), m);
  }
  for (const char* bad : {"Google", "amazon", ""}) {
    try {
      MarketConfig::setMarket(bad);
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("MarketConfig Error: Unknown market type: ") + bad);
    }
    EXPECT_EQ(MarketConfig::market(), "google");
  }
  MarketConfig::resetForTesting();
}
