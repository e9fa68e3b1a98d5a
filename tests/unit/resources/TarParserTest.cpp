/*
 * Feeds hand-built tar bytes to the parser through a ByteArray, and checks both what comes out and
 * how far the source has moved. The octal, padding and header steps are tried on their own first,
 * then whole archives go through a single read. The count of bytes left is the main probe: a step
 * that took too much or too little would make the next one start in the wrong place. Cut archives
 * must end in EndOfDataError and still keep the entries finished before the cut.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/values/ByteArray.h"
#include "resources/tar/TarParser.h"
#include "resources/tar/TarParserEvent.h"
#include "TarFixtures.h"

using namespace vorn::resources;
using vorn::platform::ByteArray;
using vorn::platform::EndOfDataError;
namespace tar = vorn::test::tar;

namespace {

// The using-declarations make the parser's single steps callable from a test, so each can run on a
// few bytes without a whole archive around it.
class OpenTarParser : public TarParser {
 public:
  using TarParser::getPad;
  using TarParser::parseOctal;
  using TarParser::readFileHeader;
  using TarParser::TarParser;
};

std::shared_ptr<ByteArray> source(const tar::Bytes& bytes) { return std::make_shared<ByteArray>(bytes); }
// Goes by begin and end, so NUL bytes inside the string reach the parser too.
std::shared_ptr<ByteArray> source(const std::string& bytes) {
  return std::make_shared<ByteArray>(tar::Bytes(bytes.begin(), bytes.end()));
}

}  // namespace

TEST(TarParser, ParsesSizeFields) {
  using namespace std::string_literals;
  struct Case {
    std::string field;
    std::int32_t value;
  };
  // Octal 1750 is 512 + 448 + 40 = 1000. A bad character such as 8, 9 or a minus gives 0 for the
  // whole field, not the value of the digits before it. Eleven digits 17777777777 are 2^31 - 1,
  // the largest value the result type holds; the next one, 2^31, comes out as the lowest.
  const Case cases[] = {
      {"00000001750\0"s, 1000},
      {"00000001750 "s, 1000},
      {"        1750"s, 1000},       // leading spaces
      {"17 5 0\0\0\0\0\0\0"s, 1000},  // a space anywhere is skipped
      {"1750\0" "9999999"s, 1000},   // NUL ends the scan before the bad digits
      {"00000001780\0"s, 0},
      {"00000001790\0"s, 0},
      {"-00000001750"s, 0},
      {"\x80\0\0\0\0\0\0\0\0\0\x03\xe8"s, 0},  // base-256 form is not read
      {std::string(12, '\0'), 0},
      {std::string(12, ' '), 0},
      {"17777777777\0"s, 2147483647},
      {"20000000000\0"s, -2147483647 - 1},  // 2 GiB does not fit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.field));
    // Fields with embedded NULs are easy to miscount, and a wrong length would shift the bytes
    // that follow and spoil the check on what is left.
    ASSERT_EQ(c.field.size(), 12u);
    auto bytes = source(c.field + "rest");
    OpenTarParser parser(bytes);
    EXPECT_EQ(parser.parseOctal(12), c.value);
    EXPECT_EQ(bytes->bytesAvailable(), 4u);  // the whole field is taken, whatever ends the scan
  }
  // With a default of twelve bytes the value would be larger and nothing would be left over.
  auto bytes = source(std::string("00001750") + "0000");
  OpenTarParser parser(bytes);
  EXPECT_EQ(parser.parseOctal(), 1000);  // eight bytes unless told otherwise
  EXPECT_EQ(bytes->bytesAvailable(), 4u);
}

TEST(TarParser, PaddingReachesTheNextBlock) {
  // The pad is the distance up to the next multiple of 512, and 0 on a multiple. The last size is
  // 2^32 - 1, one short of a multiple, so the sum must not go wrong at the top of the 32-bit
  // range.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0},   {1, 511},  {511, 1},   {512, 0},
                                                           {513, 511}, {1024, 0}, {1025, 511}, {4294967295u, 1}};
  for (auto [size, pad] : cases) EXPECT_EQ(OpenTarParser::getPad(size), pad) << size;
}

TEST(TarParser, ReadsHeaderNamesAndSizes) {
  struct Case {
    std::string nameField;
    std::string name;
  };
  const std::string hundred(100, 'n');
  // Names are read as UTF-8. A byte that cannot be part of it, such as ff, becomes the replacement
  // character ef bf bd instead of failing the header.
  const Case cases[] = {
      {"plain.txt", "plain.txt"},
      {hundred, hundred},  // no NUL: all 100 bytes
      {"gfx/\xd0\xb7\xd0\xb0\xd0\xbc\xd0\xbe\xd0\xba-\xc3\xa9t\xc3\xa9.png", "gfx/замок-été.png"},
      {"bad-\xff.txt", "bad-\xef\xbf\xbd.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tar::Bytes block = tar::header(c.nameField, tar::octalSize(1000));
    // One byte beyond the block, so that reading too far shows up in the count below.
    block.push_back('x');
    auto bytes = source(block);
    OpenTarParser parser(bytes);
    auto file = parser.readFileHeader();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, c.name);
    EXPECT_EQ(file->size, 1000u);
    // The header step records the size only; the content is still to be read.
    EXPECT_EQ(file->data.length(), 0u);
    EXPECT_EQ(bytes->bytesAvailable(), 1u);  // exactly one block taken
  }
  // The end of the archive: only the name field is taken.
  auto zeros = source(tar::Bytes(1024, 0));
  OpenTarParser parser(zeros);
  EXPECT_EQ(parser.readFileHeader(), nullptr);
  EXPECT_EQ(zeros->bytesAvailable(), 1024u - 100u);
}

TEST(TarParser, ReadsAWholeArchiveWithoutEvents) {
  tar::Bytes archive;
  // The sizes sit around the block boundary: 511, 512 and 513 need pads of 1, 0 and 511. A wrong
  // pad would misplace the header of the next entry.
  const std::vector<std::pair<std::string, tar::Bytes>> files = {
      {"a", tar::content(1, 1)},         {"dir/b", tar::content(512, 2)}, {"c", tar::content(513, 3)},
      {"d", tar::content(1024, 4)},      {"e", tar::content(511, 5)},
  };
  tar::addFile(archive, files[0].first, files[0].second);
  // The directory here and the empty file below are left out of the expected list: the parser has
  // to step over their headers without listing them.
  tar::addDirectory(archive, "dir/");
  tar::addFile(archive, files[1].first, files[1].second);
  tar::addFile(archive, "empty", {});
  for (std::size_t i = 2; i < files.size(); ++i) tar::addFile(archive, files[i].first, files[i].second);
  tar::addEnd(archive);
  archive.insert(archive.end(), {'m', 'o', 'r', 'e'});
  auto bytes = source(archive);
  TarParser parser(bytes);
  int events = 0;
  auto h1 = parser.listen(TarParserEvent::FILE_PARSED, [&](vorn::platform::Event&) { ++events; });
  auto h2 = parser.listen(TarParserEvent::ARCHIVE_PARSED, [&](vorn::platform::Event&) { ++events; });

  for (int round = 0; round < 2; ++round) {  // a second read starts a fresh list
    // The first round leaves the source inside the end block, so it has to be rewound before the
    // archive can be read again.
    bytes->setPosition(0);
    parser.read();
    ASSERT_EQ(parser.files().size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(parser.files()[i]->name, files[i].first);
      EXPECT_EQ(parser.files()[i]->size, files[i].second.size());
      EXPECT_EQ(parser.files()[i]->data.bytes(), files[i].second);
    }
    // Reading stops inside the end block: the name field is all it takes.
    EXPECT_EQ(bytes->bytesAvailable(), 1024u - 100u + 4u);
  }
  EXPECT_EQ(events, 0);
}

TEST(TarParser, WholeReadOfACutArchiveFailsWithEndOfData) {
  tar::Bytes archive;
  tar::addFile(archive, "first", tar::content(700, 1));  // 512 + 700 + 324 = 1536
  tar::addFile(archive, "second", tar::content(600, 2));
  tar::Bytes huge = archive;
  // The header promises 2147483647 bytes while only the 1024 of the end block follow.
  tar::append(huge, tar::header("huge", "17777777777"));
  tar::addEnd(huge);
  struct Case {
    const char* what;
    tar::Bytes bytes;
    std::size_t listed;
  };
  // An entry is listed once its content is complete, before its padding is read. The second file
  // has 600 bytes: with 599 of them only the first file is listed, with 601 bytes after the header
  // both are, though the padding is cut. Without an end block the failure comes when the next name
  // is looked for.
  const Case cases[] = {
      {"no end block", archive, 2},
      {"inside a header", tar::Bytes(archive.begin(), archive.begin() + 1536 + 300), 1},
      {"inside the content", tar::Bytes(archive.begin(), archive.begin() + 1536 + 512 + 599), 1},
      {"inside the padding", tar::Bytes(archive.begin(), archive.begin() + 1536 + 512 + 601), 2},
      {"a size beyond the data", huge, 2},
      {"nothing at all", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TarParser parser(source(c.bytes));
    EXPECT_THROW(parser.read(), EndOfDataError);
    EXPECT_EQ(parser.files().size(), c.listed);
  }
}

TEST(TarParserEvent, CloneKeepsTheSameEntry) {
  auto file = std::make_shared<TarFile>("a.png");
  TarParserEvent event(TarParserEvent::FILE_PARSED, file);
  auto copy = event.clone();
  auto* typed = dynamic_cast<TarParserEvent*>(copy.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->type(), "fileParsed");
  // Compares the pointers: the clone shares the entry and does not copy it.
  EXPECT_EQ(typed->file(), file);
  EXPECT_EQ(TarParserEvent(TarParserEvent::ARCHIVE_PARSED).file(), nullptr);
  EXPECT_EQ(std::string(TarParserEvent::ARCHIVE_PARSED), "archiveParsed");
}
