// The helper protocol as the launcher reads it: every event shape, what is
// refused, the commands it writes, and the line reader under it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/LineReader.h"
#include "platform/desktop/WebViewProtocol.h"

using vorn::platform::desktop::LineReader;
using Protocol = vorn::platform::desktop::WebViewProtocol;
using Kind = Protocol::HelperEvent::Kind;

namespace {

// Each row pairs a line with the whole event expected from it, so a field the line does not carry
// must come back empty or false. The "complete" row also shows that keys may come in another order
// and that an unknown key with a plain value is ignored.
TEST(WebViewProtocol, ReadsEveryEvent) {
  struct Case {
    std::string line;
    Kind kind;
    std::string url;
    bool back;
    std::string text;
    std::string key;
  };
  std::vector<Case> cases = {
      {R"({"event":"ready","protocol":1})", Kind::Ready, "", false, "", ""},
      {R"({"event":"locationChanging","url":"http://127.0.0.1:5/a?x=1"})", Kind::LocationChanging,
       "http://127.0.0.1:5/a?x=1", false, "", ""},
      {R"({"event":"locationChange","url":"http://h/mobile/auth.html?shard=w3","canGoBack":true})",
       Kind::LocationChange, "http://h/mobile/auth.html?shard=w3", true, "", ""},
      {R"({"canGoBack":false,"url":"http://h/","event":"complete","extra":1})", Kind::Complete, "http://h/", false,
       "", ""},
      {R"({"event":"loadFailed","url":"http://h/x","message":"Could not connect"})", Kind::LoadFailed, "http://h/x",
       false, "Could not connect", ""},
      {R"({"event":"key","key":"back"})", Kind::Key, "", false, "", "back"},
      {R"({"event":"fatal","message":"no Xvfb"})", Kind::Fatal, "", false, "no Xvfb", ""},
  };
  for (const auto& c : cases) {
    std::string why;
    auto e = Protocol::parseEvent(c.line, &why);
    // An assertion, because the lines below dereference the event; the parser's reason goes into
    // the failure text.
    ASSERT_TRUE(e) << c.line << ": " << why;
    EXPECT_EQ(e->kind, c.kind) << c.line;
    EXPECT_EQ(e->url, c.url) << c.line;
    EXPECT_EQ(e->canGoBack, c.back) << c.line;
    // The "message" of both loadFailed and fatal arrives in this one field.
    EXPECT_EQ(e->text, c.text) << c.line;
    EXPECT_EQ(e->key, c.key) << c.line;
  }
}

TEST(WebViewProtocol, RefusesWhatIsNotAnEvent) {
  // Every line a confused or hostile helper might send; each must be
  // refused with a reason, never taken half-read.
  std::string longUrl(Protocol::MAX_URL + 1, 'a');
  std::vector<std::string> lines = {
      "",
      "not json",
      "[1,2]",
      R"("ready")",
      R"({"event":"ready","protocol":1} trailing)",
      R"({"event":"warp"})",
      R"({"event":7})",
      R"({"protocol":1})",
      R"({"event":"ready"})",
      R"({"event":"ready","protocol":-1})",
      R"({"event":"ready","protocol":1.5})",
      R"({"event":"ready","protocol":99999999999})",
      R"({"event":"locationChange","url":"http://h/"})",
      R"({"event":"locationChange","url":"http://h/","canGoBack":"yes"})",
      R"({"event":"complete","url":null,"canGoBack":true})",
      R"({"event":"locationChanging","url":"http://h/\nSet-Cookie: x"})",
      R"({"event":"locationChanging","url":"http://h/\u0000"})",
      R"({"event":"locationChanging","url":")" + longUrl + R"("})",
      R"({"event":"loadFailed","url":"http://h/"})",
      R"({"event":"fatal","message":")" + std::string(Protocol::MAX_TEXT + 1, 'm') + R"("})",
      R"({"event":"key","key":"home"})",
      R"({"event":"complete","url":"http://h/","canGoBack":true,"nested":{"a":1}})",
      "{\"event\":\"locationChanging\",\"url\":\"http://h/\xff\"}",
      std::string(Protocol::MAX_LINE + 1, ' '),
  };
  for (const auto& line : lines) {
    std::string why;
    // Some rows are longer than the protocol's limits, so only the first 120 characters are
    // printed.
    EXPECT_FALSE(Protocol::parseEvent(line, &why)) << line.substr(0, 120);
    EXPECT_FALSE(why.empty()) << line.substr(0, 120);
  }
}

// Encodes a value, parses the result and compares the fields, so the writing and reading sides
// cannot drift apart unnoticed.
TEST(WebViewProtocol, CommandsAndEventsSurviveTheirOwnEncoding) {
  Protocol::Command place;
  place.kind = Protocol::Command::Kind::Place;
  // A position may be negative; a negative width is refused further down.
  place.x = -40;
  place.y = 25;
  place.width = 1024;
  place.height = 620;
  place.visible = true;
  place.parent = 0x3a00007;
  std::string line = Protocol::encode(place);
  ASSERT_EQ(line.back(), '\n');
  // The encoder ends the line itself. The newline is cut here, as LineReader would do, but left on
  // in the two round trips below, so the parsers must accept both.
  auto back = Protocol::parseCommand(line.substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, Protocol::Command::Kind::Place);
  EXPECT_EQ(std::vector<int>({back->x, back->y, back->width, back->height}), std::vector<int>({-40, 25, 1024, 620}));
  EXPECT_TRUE(back->visible);
  EXPECT_EQ(back->parent, 0x3a00007u);

  Protocol::Command script;
  script.kind = Protocol::Command::Kind::Script;
  // Holds quotes, a backslash followed by n, and a real newline at the end. The encoding must keep
  // the last two apart and must not let the real one split the line.
  script.source = "document.getElementById('login').value = \"a\\nb\";\n";
  auto s = Protocol::parseCommand(Protocol::encode(script));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->source, script.source);

  Protocol::HelperEvent change;
  change.kind = Kind::LocationChange;
  change.url = "http://h/mobile/auth.html?auser=%D0%B0&asess=x";
  change.canGoBack = true;
  auto e = Protocol::parseEvent(Protocol::encode(change));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->url, change.url);
  EXPECT_TRUE(e->canGoBack);

  // Three refusals: a negative size, a load with nothing but its name, and an unknown command.
  EXPECT_FALSE(Protocol::parseCommand(R"({"cmd":"place","x":0,"y":0,"width":-1,"height":1,"visible":true,"parent":0})"));
  EXPECT_FALSE(Protocol::parseCommand(R"({"cmd":"load"})"));
  EXPECT_FALSE(Protocol::parseCommand(R"({"cmd":"reboot"})"));
}

TEST(LineReader, CutsLinesAcrossPiecesAndStopsAtAnOverlongOne) {
  LineReader reader(16);
  std::vector<std::string> got;
  std::string line;
  // One piece can finish no line, one or several: "f\n\n" completes "def" and an empty line. That
  // is why next is called until it returns false after each push.
  for (std::string piece : {"ab", "c\r\nde", "f\n\n", "gh"}) {
    reader.push(piece.data(), piece.size());
    while (reader.next(line)) got.push_back(line);
  }
  // The carriage return is dropped with the newline, the empty line is kept, and "gh" stays
  // buffered because its end has not come.
  EXPECT_EQ(got, (std::vector<std::string>{"abc", "def", ""}));
  EXPECT_FALSE(reader.overflowed());

  // No end of line in sight past the bound: the reader gives up for good,
  // even if an end comes later.
  std::string flood(20, 'x');
  reader.push(flood.data(), flood.size());
  EXPECT_TRUE(reader.overflowed());
  reader.push("\nok\n", 4);
  EXPECT_FALSE(reader.next(line));

  // A complete line that is too long is refused as well.
  LineReader other(4);
  // Eight characters against a bound of four. The short "ok" behind them is not handed out either,
  // since the overflow ends the reading.
  std::string two = "12345678\nok\n";
  other.push(two.data(), two.size());
  EXPECT_FALSE(other.next(line));
  EXPECT_TRUE(other.overflowed());
}

}  // namespace
