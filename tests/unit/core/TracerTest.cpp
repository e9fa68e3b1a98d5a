#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/events/ProgressEvent.h"
#include "platform/log/DebugConsole.h"
#include "core/TimeLogger.h"
#include "core/TimeOperation.h"
#include "core/Tracer.h"
#include "support/TestSupport.h"

using namespace vorn;
using core::Tracer;

namespace {

class RecordingPanel : public core::TracerPanel {
 public:
  explicit RecordingPanel(std::string* text, int* raises) : text_(text), raises_(raises) {}
  void append(const std::string& t) override { *text_ += t; }
  void toTop() override { ++*raises_; }

 private:
  std::string* text_;
  int* raises_;
};

struct Opaque {};

class TracerTest : public test::LoopTest {
 protected:
  ~TracerTest() override { Tracer::resetForTesting(); }
  std::string panelText;
  int raises = 0;
  void initPanel() { Tracer::initWithPanel(std::make_unique<RecordingPanel>(&panelText, &raises)); }
};

}  // namespace

TEST_F(TracerTest, ValuesOfAnyTypeBecomeOneConsoleLineEach) {
  std::optional<int> none;
  Tracer::add("users", std::vector<std::string>{"a", "b"}, 7, 0.5, true, nullptr, none, nlohmann::json::object(),
              nlohmann::json::array({1, "x"}), Opaque{}, platform::ProgressEvent("progress", 1, 2));
  std::vector<std::string> expect = {"users", "a,b", "7", "0.5", "true", "null", "null",
                                     "[object Object]", "1,x", "[object Object]",
                                     "[ProgressEvent type=\"progress\" bubbles=false cancelable=false eventPhase=0 "
                                     "bytesLoaded=1 bytesTotal=2]"};
  EXPECT_EQ(console.lines(), expect);
}

TEST_F(TracerTest, BeforeInitNothingReachesAPanelAndStackWritesNothing) {
  Tracer::add("early");
  Tracer::addStack("error");
  Tracer::toTop();
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"early"}));
  EXPECT_FALSE(Tracer::inited());
}

TEST_F(TracerTest, PanelLinesJoinValuesWithSpaces) {
  initPanel();
  EXPECT_EQ(raises, 1);  // init raises the panel
  Tracer::add("users", std::vector<std::string>{"u1", "u2"});
  Tracer::add();
  EXPECT_EQ(panelText, "users u1,u2 \n\n");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"users", "u1,u2"}));
}

TEST_F(TracerTest, SecondInitChangesNothing) {
  initPanel();
  std::string other;
  int otherRaises = 0;
  Tracer::initWithPanel(std::make_unique<RecordingPanel>(&other, &otherRaises));
  Tracer::add("x");
  EXPECT_EQ(panelText, "x \n");
  EXPECT_EQ(other, "");
  EXPECT_EQ(otherRaises, 0);
}

TEST_F(TracerTest, StackReportJoinsValuesThenWritesTheStack) {
  initPanel();
  Tracer::addStack("uncaught", 5);
  ASSERT_EQ(console.lines().size(), 2u);
  EXPECT_EQ(console.lines()[0], "uncaught,5");
  EXPECT_EQ(console.lines()[1].rfind("Error: getSack", 0), 0u);
  EXPECT_NE(console.lines()[1].find("\n\tat "), std::string::npos);
}

TEST_F(TracerTest, OutsideTextsStayOneInertLine) {
  initPanel();
  struct Case {
    std::string value;
    std::string logged;
  };
  const Case cases[] = {
      {"lib/a.swf", "lib/a.swf"},
      {"Полный путь Иконки кланов ✓ 日本", "Полный путь Иконки кланов ✓ 日本"},
      {"back\\slash", "back\\slash"},
      {"name\nLoadVersionCommand.loadCompleteHandler(event)", "name\\nLoadVersionCommand.loadCompleteHandler(event)"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b" "31m \xc2\x85", "c1 \\u009b31m \\u0085"},         // CSI and NEL as UTF-8
      {"ls \xe2\x80\xa8 rlo \xe2\x80\xae", "ls \\u2028 rlo \\u202e"},  // line separator, bidi override
      {"raw \x9b \xff\xfe \xd0", "raw \\x9b \\xff\\xfe \\xd0"},       // not UTF-8, a sequence cut short
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    console.clear();
    panelText.clear();
    Tracer::add("StoredFileWriter:", c.value);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"StoredFileWriter:", c.logged}));
    EXPECT_EQ(panelText, "StoredFileWriter: " + c.logged + " \n");
  }
  // The console escapes what any Part writes to it directly, too.
  console.clear();
  platform::DebugConsole::write("delete /data/x\nforged line");
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"delete /data/x\\nforged line"}));
}

TEST_F(TracerTest, TimeOperationText) {
  struct Case {
    const char* name;
    const char* comment;
    bool stop;
    std::int64_t elapsed;
    const char* expect;
  };
  const Case cases[] = {
      {"sendToServer", "", true, 1234, "TimeOperation, name: sendToServer, stopped , duration: 1234"},
      {"", "", false, 5, "TimeOperation, duration: 5"},
      {"op", "note", false, 0, "TimeOperation, name: op, comment: note, duration: 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    core::TimeOperation op(c.name, c.comment);
    loop.advance(c.elapsed);
    if (c.stop) op.stop();
    EXPECT_EQ(op.toString(), c.expect);
    loop.advance(100);
    // A stopped operation no longer ages; a running one reports its age.
    EXPECT_EQ(op.duration(), c.stop ? c.elapsed : c.elapsed + 100);
  }
}

TEST_F(TracerTest, TimeOperationSecondStopTakesANewReading) {
  core::TimeOperation op("x");
  loop.advance(10);
  op.stop();
  loop.advance(15);
  op.stop();
  EXPECT_EQ(op.duration(), 25);
}

TEST_F(TracerTest, TimeLoggerNamesRestartsAndUnknowns) {
  EXPECT_EQ(core::TimeLogger::getDuration("never-started-op"), 0u);
  EXPECT_EQ(core::TimeLogger::getOperationLog("never-started-op"), "unknown operation: never-started-op");
  core::TimeLogger::stop("never-started-op");

  core::TimeLogger::start("dl");
  loop.advance(500);
  core::TimeLogger::start("dl", "again");  // replaces: measurement restarts
  loop.advance(20);
  EXPECT_EQ(core::TimeLogger::getOperationLog("dl"), "TimeOperation, name: dl, comment: again, duration: 20");
  core::TimeLogger::stop("dl");
  loop.advance(1000);
  EXPECT_EQ(core::TimeLogger::getDuration("dl"), 20u);
  EXPECT_EQ(core::TimeLogger::getOperationLog("dl"), "TimeOperation, name: dl, comment: again, stopped , duration: 20");
}
