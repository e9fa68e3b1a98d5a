// vornzone-tool tar-list and gunzip against archives and gzip files made by
// other tools, and against libarchive's collection of odd tar archives.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;
using vorn::test::readFile;
using vorn::test::TempDir;
using vorn::test::writeFile;

namespace {

using Result = vorn::test::ShellOutcome;
std::string quote(const std::string& s) { return vorn::test::shellQuote(s); }
Result sh(const std::string& command) { return vorn::test::runShell(command); }

// The exit status of "command -v" is the whole answer; its output is thrown away. The name is
// pasted in unquoted, so it must be a plain word.
bool have(const std::string& program) { return sh("command -v " + program + " >/dev/null 2>&1").status == 0; }

std::string tool() { return quote(std::string(VORN_BIN_DIR) + "/vornzone-tool"); }

// getline drops the line ends, so a closing newline adds no empty element: "a\nb\n" gives two
// lines, and an empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The file comes in on standard input, so its name cannot affect the output. The digest is the
// first 64 characters, and what sha256sum prints after it is cut off.
std::string sha256Of(const fs::path& p) {
  auto r = sh("sha256sum < " + quote(p.string()));
  return r.out.substr(0, 64);
}

// All three fields stay text as printed, so a size has to match digit for digit and not only in
// value.
struct Listed {
  std::string size, sha, name;
  bool operator==(const Listed&) const = default;
};

// "SIZE SHA256 NAME" lines up to the closing "archiveParsed".
std::vector<Listed> parseTarList(const std::string& out, bool* complete) {
  std::vector<Listed> entries;
  *complete = false;
  for (const auto& l : lines(out)) {
    if (l == "archiveParsed") {
      *complete = true;
      break;
    }
    // Only the first two blanks split the line, so blanks in the name survive: "15 <sha> t/with
    // space.txt" gives the name "t/with space.txt".
    auto a = l.find(' '), b = l.find(' ', a + 1);
    // A line without blanks, such as "incomplete", makes both searches return npos. The arithmetic
    // then wraps, and the whole line lands in all three fields as one extra entry.
    entries.push_back({l.substr(0, a), l.substr(a + 1, b - a - 1), l.substr(b + 1)});
  }
  return entries;
}

// GNU tar's verbose listing: mode, owner/group, size, date, time, name.
std::vector<std::pair<std::string, std::string>> gnuListing(const fs::path& archive) {
  std::vector<std::pair<std::string, std::string>> out;
  // Literal quoting and a UTF-8 locale make tar print names with blanks or non-ASCII letters as
  // they are, so they can be compared with the tool's output directly.
  auto r = sh("LC_ALL=C.UTF-8 tar --quoting-style=literal -tvf " + quote(archive.string()));
  for (const auto& l : lines(r.out)) {
    std::istringstream in(l);
    std::string mode, owner, size, date, time;
    in >> mode >> owner >> size >> date >> time;
    std::string name;
    // The name is the rest of the line, not one more word, because it may contain blanks. The
    // separator in front of it is still there and is removed next.
    std::getline(in, name);
    name.erase(0, name.find_first_not_of(' '));
    // Drops directories and the empty file, both listed with size 0. The tool's list is expected
    // to hold just the entries that have content.
    if (size != "0") out.emplace_back(size, name);
  }
  return out;
}

// The sizes sit around tar's 512-byte block: 1, 512 and 1024 bytes end below or on a block
// boundary, while 513 needs a second block with 511 bytes of padding.
void makeTree(const fs::path& root) {
  auto bytes = [](std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (auto& c : s) {
      // A linear congruential generator with a fixed seed gives the same bytes on each run. Bits
      // 16 to 23 are used because the lowest bits of such a generator repeat quickly.
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 16);
    }
    return s;
  };
  writeFile(root / "t/one", bytes(1, 1));
  writeFile(root / "t/block", bytes(512, 2));
  writeFile(root / "t/block-and-one", bytes(513, 3));
  writeFile(root / "t/two-blocks", bytes(1024, 4));
  writeFile(root / "t/empty", "");
  writeFile(root / "t/with space.txt", "spaces survive\n");
  writeFile(root / "t/sub/замок-été.txt", "UTF-8 name\n");
  // That fills the ustar name field, leaving no room for a closing NUL, so a reader has to stop at
  // the field's width.
  writeFile(root / ("t/" + std::string(98, 'n')), bytes(700, 5));  // a name of exactly 100 bytes
  // 307217 bytes: 600 full blocks and 17 bytes in a 601st.
  writeFile(root / "t/big.bin", bytes(300 * 1024 + 17, 6));
  fs::create_directories(root / "t/empty-dir");
}

}  // namespace

// GNU tar's own listing is the reference for sizes, names and order, and the source files on disk
// are the reference for the checksums. Each archive is then read again in pieces, which must not
// change a byte of the output.
TEST(TarList, AgreesWithGnuTarOnUstarArchivesOfThreeMakers) {
  TempDir dir;
  makeTree(dir.path());
  const std::string src = quote(dir.str());
  struct Maker {
    const char* name;
    const char* program;
    std::string command;  // writes ARCHIVE
  };
  const std::vector<Maker> makers = {
      {"GNU tar", "tar", "LC_ALL=C.UTF-8 tar --format=ustar -C " + src + " -cf ARCHIVE t"},
      {"bsdtar", "bsdtar", "LC_ALL=C.UTF-8 bsdtar --format=ustar -C " + src + " -cf ARCHIVE t"},
      {"Python tarfile", "python3",
       "cd " + src + " && python3 -c 'import sys, tarfile; t = tarfile.open(sys.argv[1], \"w\", "
                     "format=tarfile.USTAR_FORMAT); t.add(\"t\"); t.close()' ARCHIVE"},
  };
  for (const auto& m : makers) {
    SCOPED_TRACE(m.name);
    if (!have(m.program)) {
      // A missing program fails the test instead of skipping it, but the remaining makers are
      // still tried.
      ADD_FAILURE() << m.program << " is not installed (bsdtar: Debian package libarchive-tools)";
      continue;
    }
    fs::path archive = dir / (std::string(m.program) + ".tar");
    std::string cmd = m.command;
    // Puts the quoted path in place of the word ARCHIVE, which is 7 letters long.
    cmd.replace(cmd.find("ARCHIVE"), 7, quote(archive.string()));
    ASSERT_EQ(sh(cmd).status, 0) << cmd;

    auto expected = gnuListing(archive);
    ASSERT_EQ(expected.size(), 8u);  // every file but the empty one
    auto whole = sh(tool() + " tar-list " + quote(archive.string()));
    EXPECT_EQ(whole.status, 0);
    bool complete = false;
    auto listed = parseTarList(whole.out, &complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(listed.size(), expected.size()) << whole.out;
    // Entries are compared by position, so the tool must list them in archive order. Names begin
    // with "t/", which makes dir / name the source file.
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(listed[i].size, expected[i].first);
      EXPECT_EQ(listed[i].name, expected[i].second);
      EXPECT_EQ(listed[i].sha, sha256Of(dir / listed[i].name)) << listed[i].name;
    }
    // The output of the read without options is the yardstick: a header or a content block split
    // between two pieces must give the same lines.
    for (const char* pieces : {"--chunk 1", "--chunk 4096", "--random-chunks 3"}) {
      auto r = sh(tool() + " tar-list " + pieces + " " + quote(archive.string()));
      EXPECT_EQ(r.status, 0) << pieces;
      EXPECT_EQ(r.out, whole.out) << pieces;
    }
  }
}

TEST(TarList, ReportsAnArchiveCutShort) {
  TempDir dir;
  makeTree(dir.path());
  fs::path archive = dir / "a.tar";
  ASSERT_EQ(sh("tar --format=ustar -C " + quote(dir.str()) + " -cf " + quote(archive.string()) + " t").status, 0);
  std::string bytes = readFile(archive);
  bool complete = false;
  auto full = parseTarList(sh(tool() + " tar-list " + quote(archive.string())).out, &complete);
  ASSERT_TRUE(complete);
  // With fewer than two entries nothing would be left to list ahead of the one that is cut.
  ASSERT_GE(full.size(), 2u);
  // Cut inside the content of the last entry: what came before is listed.
  fs::path cut = dir / "cut.tar";
  // A ustar header starts with the name, padded with NULs when shorter than the field. The last
  // place where the name is followed by a NUL is therefore the start of the last entry's header.
  std::size_t lastContent = bytes.rfind(std::string(full.back().name) + '\0');
  ASSERT_NE(lastContent, std::string::npos);
  // Keeps the 512-byte header and a single byte after it, so the entry is announced but its data
  // breaks off.
  writeFile(cut, bytes.substr(0, lastContent + 512 + 1));
  for (const char* pieces : {"", "--chunk 100"}) {
    auto r = sh(tool() + " tar-list " + pieces + " " + quote(cut.string()));
    // Three kinds of failure have their own status: 2 for an archive that ends early, 1 for a file
    // that cannot be opened, 64 for a bad option value.
    EXPECT_EQ(r.status, 2) << pieces;
    auto l = lines(r.out);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), "incomplete");
    EXPECT_EQ(l.size(), full.size());  // all but the last, then "incomplete"
  }
  EXPECT_EQ(sh(tool() + " tar-list " + quote((dir / "missing.tar").string()) + " 2>/dev/null").status, 1);
  EXPECT_EQ(sh(tool() + " tar-list --chunk 0 " + quote(archive.string()) + " 2>/dev/null").status, 64);
}

// There is no expected listing for these archives. The test asks only that the tool ends in one of
// its two regular ways, prints something, and gives the same answer however the input is split.
TEST(TarList, ReadsLibarchivesTestArchivesTheSameInPieces) {
  fs::path corpus = fs::path(VORN_SHARED_DIR) / "corpus/tar-libarchive";
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus << " is missing from the checkout";
  int archives = 0;
  for (const auto& e : fs::directory_iterator(corpus)) {
    if (!e.is_regular_file()) continue;
    ++archives;
    SCOPED_TRACE(e.path().filename().string());
    auto whole = sh(tool() + " tar-list " + quote(e.path().string()));
    ASSERT_TRUE(whole.status == 0 || whole.status == 2) << whole.status;  // a crash is neither
    ASSERT_FALSE(whole.out.empty());
    // Pieces of 511 bytes are one short of a tar block, so the boundaries move by a byte from
    // block to block and fall at many places in the headers.
    for (const char* pieces : {"--chunk 1", "--chunk 511", "--random-chunks 1", "--random-chunks 2"}) {
      auto r = sh(tool() + " tar-list " + pieces + " " + quote(e.path().string()));
      EXPECT_EQ(r.status, whole.status) << pieces;
      EXPECT_EQ(r.out, whole.out) << pieces;
    }
  }
  // Keeps an empty folder from passing with nothing checked.
  EXPECT_GT(archives, 0);
}

TEST(Gunzip, UnpacksWhatGzipAndPythonWrite) {
  TempDir dir;
  std::string text;
  // The product is taken before the remainder, so i = 2 gives 15838 % 1000 = 838. The text is
  // repetitive enough to compress but does not simply count up.
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the level list\n";
  writeFile(dir / "plain.txt", text);
  std::string in = quote((dir / "plain.txt").string());
  struct Maker {
    const char* name;
    std::string command;
  };
  // The commands differ in the optional parts of the gzip header: -n leaves out name and time, and
  // the other two store a name ahead of the compressed data.
  const Maker makers[] = {
      {"gzip, no name", "gzip -n -c " + in + " > " + quote((dir / "a.gz").string())},
      {"gzip with name", "gzip -c " + in + " > " + quote((dir / "b.gz").string())},
      {"python with name and mtime",
       "python3 -c 'import gzip, sys; d = open(sys.argv[1], \"rb\").read(); "
       "f = gzip.GzipFile(sys.argv[1], \"wb\", fileobj=open(sys.argv[2], \"wb\"), mtime=1); f.write(d); f.close()' " +
           in + " " + quote((dir / "c.gz").string())},
  };
  // Matched to makers by index, so both arrays must keep the same order.
  const char* outputs[] = {"a.gz", "b.gz", "c.gz"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(makers[i].name);
    ASSERT_EQ(sh(makers[i].command).status, 0);
    auto r = sh(tool() + " gunzip " + quote((dir / outputs[i]).string()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text);
  }
}

TEST(Gunzip, FailsWithCode2058) {
  TempDir dir;
  // Compressed from a pipe there is no file name to store, so the header is the bare 10 bytes and
  // the compressed data starts at offset 10.
  ASSERT_EQ(sh("printf 'packed content' | gzip -c > " + quote((dir / "ok.gz").string())).status, 0);
  std::string ok = readFile(dir / "ok.gz");
  std::string corrupt = ok;
  // The low three bits of 0xff say "last block" and block type 3, a type deflate reserves, so
  // decoding fails at the first block.
  corrupt[10] = '\xff';
  std::string reserved = ok;
  // Byte 3 holds the gzip flags. 0x20 is bit 5, one of the bits the format reserves and a reader
  // must refuse.
  reserved[3] = '\x20';
  // The short case keeps the 10-byte header and two bytes of compressed data, so the header is
  // valid and the stream runs out.
  const std::pair<const char*, std::string> cases[] = {
      {"not gzip", "just text, no magic"}, {"corrupt data", corrupt}, {"reserved flag", reserved},
      {"empty", ""}, {"cut short", ok.substr(0, 12)}};
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    writeFile(dir / "bad.gz", bytes);
    // The order of the redirections matters: standard error first takes over the captured output,
    // then standard output is discarded. Only the error text is left in r.out.
    auto r = sh(tool() + " gunzip " + quote((dir / "bad.gz").string()) + " 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("2058"), std::string::npos) << r.out;
    // Nothing reaches standard output on a failure.
    EXPECT_EQ(sh(tool() + " gunzip " + quote((dir / "bad.gz").string()) + " 2>/dev/null").out, "");
  }
}
