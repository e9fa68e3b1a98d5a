/*
 * Exercises the process-wide class space: factories defined under a class name, and shared-library
 * modules loaded from a file or from bytes in memory. Whatever a test defines or loads lives in
 * the one ClassSpace::instance(), so it stays visible to later tests unless it is undefined. The
 * tests see which definition won by creating an object and asking for its variant(). They see how
 * a module was loaded from the load result, the memory map of the process and the directories the
 * loader could have written to.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "modules/ModuleProbe.h"
#include "platform/fs/FileSystem.h"
#include "platform/modules/ClassSpace.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using vorn::test::ModuleProbe;

// The class space is one per process and modules cannot be unloaded, so
// every test works with class names and modules of its own.
namespace {

// The first piece is made a std::string so that + joins text; "plain_twice" becomes
// VORN_MODULE_DIR/testmod_plain_twice.so.
std::string modulePath(const std::string& name) { return std::string(VORN_MODULE_DIR) + "/testmod_" + name + ".so"; }

// An empty read is recorded as a failure but does not end the test, because a fatal assertion
// cannot be used in a function that returns a value. The caller goes on with an empty vector.
std::vector<std::uint8_t> moduleBytes(const std::string& name) {
  std::string s = vorn::test::readFile(modulePath(name));
  EXPECT_FALSE(s.empty()) << "test module " << name << " was not built";
  // The iterators select the range constructor, which converts each char to an unsigned byte; a
  // negative char wraps modulo 256 and keeps its bit pattern.
  return {s.begin(), s.end()};
}

std::string variantOf(const std::string& className) {
  auto obj = ClassSpace::instance().createAs<ModuleProbe>(className);
  return obj ? obj->variant() : "<none>";
}

// A probe that lives in the test program itself. Its variant is chosen by the factory, so two
// factories under one class name can be told apart.
class Local : public ModuleProbe {
 public:
  explicit Local(std::string v) : v_(std::move(v)) {}
  std::string variant() const override { return v_; }

 private:
  std::string v_;
};

// The map is read anew on each call, so the answer reflects the mappings at that moment. Linux
// lists a memory file there under the name it was created with.
bool mapsMention(const std::string& text) {
  return vorn::test::readFile("/proc/self/maps").find(text) != std::string::npos;
}

}  // namespace

// Takes one name through its whole life: absent, defined, defined again, used and undefined. The
// second define() returns false and leaves the first factory in place, so the variant stays "one".
TEST(ClassSpace, DefinesAndCreatesByNameAndKeepsTheFirstDefinition) {
  vorn::test::ConsoleCapture console;
  auto& space = ClassSpace::instance();
  EXPECT_FALSE(space.isDefined("test.local.Thing"));
  EXPECT_EQ(space.create("test.local.Thing"), nullptr);

  EXPECT_TRUE(space.define("test.local.Thing", [] { return std::make_shared<Local>("one"); }));
  EXPECT_FALSE(space.define("test.local.Thing", [] { return std::make_shared<Local>("two"); }));
  EXPECT_TRUE(console.contains("test.local.Thing is already defined"));
  EXPECT_TRUE(space.isDefined("test.local.Thing"));
  EXPECT_EQ(variantOf("test.local.Thing"), "one");
  // Only the presence of the name is checked, not the whole list, since other tests may have left
  // classes of their own in the same space.
  auto names = space.definedNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "test.local.Thing"), names.end());

  // A factory that fails gives no object and a console line, not an exception.
  space.define("test.local.Broken", []() -> std::shared_ptr<Object> { throw std::runtime_error("no memory today"); });
  EXPECT_EQ(space.create("test.local.Broken"), nullptr);
  EXPECT_TRUE(console.contains("ClassSpace.create(test.local.Broken): no memory today"));

  // Unusable arguments throw, unlike a duplicate name, which is an ordinary outcome reported
  // through the return value.
  EXPECT_THROW(space.define("", [] { return std::make_shared<Local>("x"); }), std::invalid_argument);
  EXPECT_THROW(space.define("test.local.NoFactory", nullptr), std::invalid_argument);

  // Without this cleanup the first expectation, that the name is absent, would fail if the test
  // ran again in the same process.
  space.undefine("test.local.Thing");
  space.undefine("test.local.Broken");
  EXPECT_FALSE(space.isDefined("test.local.Thing"));
}

TEST(ClassSpace, TheSameModuleFromAFileOrFromBytesRunsOnce) {
  auto& space = ClassSpace::instance();
  auto first = space.loadModuleFile(modulePath("plain_twice"));
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_FALSE(first.alreadyLoaded);
  EXPECT_EQ(first.defined, std::vector<std::string>{"test.plain.Twice"});
  EXPECT_EQ(variantOf("test.plain.Twice"), "test.plain.Twice");

  auto bytes = moduleBytes("plain_twice");
  // Both loads are finished, from left to right, before the loop body first runs. One repeats the
  // module as bytes and the other as a file, and both must be recognised as the module loaded
  // above.
  for (const auto& again : {space.loadModuleBytes(bytes, "plain_twice.so"), space.loadModuleFile(modulePath("plain_twice"))}) {
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(again.alreadyLoaded);
    EXPECT_EQ(again.defined, std::vector<std::string>{"test.plain.Twice"});
  }

  // Once its class is gone the module's entry runs again on the code that
  // is already mapped.
  space.undefine("test.plain.Twice");
  auto reloaded = space.loadModuleBytes(bytes, "plain_twice.so");
  ASSERT_TRUE(reloaded.ok) << reloaded.error;
  // The flag depends on whether the module's class is still defined, not on whether its code is
  // still mapped.
  EXPECT_FALSE(reloaded.alreadyLoaded);
  EXPECT_TRUE(space.isDefined("test.plain.Twice"));
}

TEST(ClassSpace, BytesLoadFromMemoryAndANewerBuildOfALoadedModuleDoesNotRun) {
  vorn::test::TempDir dir;
  // Neither directory is created by the test, so their absence after the load shows that the
  // loader wrote nothing there.
  FileSystem::setStorageRoot(dir / "storage");
  FileSystem::setCacheDirectory(dir / "cache");
  auto& space = ClassSpace::instance();

  auto r = space.loadModuleBytes(moduleBytes("probe_first"), "VornProbe.so");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.alreadyLoaded);
  EXPECT_EQ(variantOf("test.probe.Hello"), "first");
  // The name passed with the bytes becomes part of the memory file's name, which is how a module
  // loaded this way can be recognised in the map.
  EXPECT_TRUE(mapsMention("memfd:vorn-module:VornProbe.so"));
  EXPECT_FALSE(std::filesystem::exists(dir / "storage"));
  EXPECT_FALSE(std::filesystem::exists(dir / "cache"));

  // Other bytes, but every class it declares is already there.
  auto second = space.loadModuleFile(modulePath("probe_second"));
  // The load counts as a success although nothing new ran: the result lists the class, while
  // objects still come from the first build.
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_TRUE(second.alreadyLoaded);
  EXPECT_EQ(second.defined, std::vector<std::string>{"test.probe.Hello"});
  EXPECT_EQ(variantOf("test.probe.Hello"), "first");
}

TEST(ClassSpace, AModuleFileReplacedOnDiskLoadsItsNewContent) {
  vorn::test::TempDir dir;
  auto path = (dir / "game.so").string();
  auto& space = ClassSpace::instance();
  std::filesystem::copy_file(modulePath("plain_swap_a"), path);
  ASSERT_TRUE(space.loadModuleFile(path).ok);
  // An update replaces the file, as the resource update does.
  std::filesystem::copy_file(modulePath("plain_swap_b"), dir / "game.so.new");
  // Renaming swaps the directory entry and leaves the old file's content intact for the mapping
  // that still uses it. Copying over the file in place would change it under the loaded module.
  std::filesystem::rename(dir / "game.so.new", path);
  auto r = space.loadModuleFile(path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.alreadyLoaded);
  EXPECT_EQ(r.defined, std::vector<std::string>{"test.plain.SwapB"});
  EXPECT_EQ(variantOf("test.plain.SwapB"), "test.plain.SwapB");
  // The new content was mapped from memory with the path as its name; opening a path that is
  // already loaded could hand back the old library.
  EXPECT_TRUE(mapsMention("memfd:vorn-module:" + path));
}

TEST(ClassSpace, WithoutMemfdBytesGoThroughATemporaryFileThatIsDeletedAtOnce) {
  vorn::test::TempDir dir;
  FileSystem::setStorageRoot(dir / "storage");
  FileSystem::setCacheDirectory(dir / "cache");
  auto& space = ClassSpace::instance();
  space.setMemfdEnabledForTesting(false);
  auto r = space.loadModuleBytes(moduleBytes("plain_fallback"), "fallback.so");
  // Switched back before the first ASSERT, because a failing ASSERT leaves the function and would
  // keep memfd disabled for the tests that follow.
  space.setMemfdEnabledForTesting(true);
  ASSERT_TRUE(r.ok) << r.error;
  // The class works although its file has been deleted, since a mapping keeps the content alive
  // without a directory entry.
  EXPECT_EQ(variantOf("test.plain.Fallback"), "test.plain.Fallback");
  // The directory proves that the fallback was taken, and its being empty proves that the file was
  // removed.
  ASSERT_TRUE(std::filesystem::is_directory(dir / "cache/module-load"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "cache/module-load"));
  // The mask drops the set-id and sticky bits; what remains must be 0700, so no other user can
  // reach the file while it exists.
  EXPECT_EQ(std::filesystem::status(dir / "cache/module-load").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_FALSE(std::filesystem::exists(dir / "storage"));
}

TEST(ClassSpace, LoadFailuresAreDescribedAndLeaveNoClasses) {
  vorn::test::TempDir dir;
  vorn::test::writeFile(dir / "notes.so", "just some text, not a library");
  auto& space = ClassSpace::instance();
  auto probe = moduleBytes("probe_first");
  // 200 bytes still contain the ELF header, so this input passes the header check and fails later,
  // with a different message from the garbage below.
  std::vector<std::uint8_t> truncated(probe.begin(), probe.begin() + 200);
  std::vector<std::uint8_t> garbage(4096);
  // A fixed pattern, so each run sees the same bytes. It starts 7, 138, 13, while an ELF file
  // starts with 127.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 131 + 7);

  struct Case {
    const char* what;
    ModuleLoadResult result;
    std::string expected;
  };
  // Every load happens while this array is built, in the order written, so the checks in the loop
  // run after the last of them.
  Case cases[] = {
      {"missing file", space.loadModuleFile((dir / "absent.so").string()),
       "module file not found: " + (dir / "absent.so").string()},
      {"text file", space.loadModuleFile((dir / "notes.so").string()), "is not a shared library (no ELF header)"},
      {"empty bytes", space.loadModuleBytes({}, "empty.so"), "module empty.so is not a shared library"},
      {"garbage bytes", space.loadModuleBytes(garbage, "garbage.so"), "module garbage.so is not a shared library"},
      {"truncated library", space.loadModuleBytes(truncated, "truncated.so"), "cannot load module truncated.so: "},
      {"no entry", space.loadModuleFile(modulePath("noentry")), "has no entry function vorn_module_init"},
      {"entry throws", space.loadModuleFile(modulePath("throwing")),
       "failed in its entry function: broken on purpose"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.result.ok);
    EXPECT_FALSE(c.result.alreadyLoaded);
    EXPECT_TRUE(c.result.defined.empty());
    EXPECT_NE(c.result.error.find(c.expected), std::string::npos) << c.result.error;
    // The text may name the module as the caller gave it, but not a descriptor path, which means
    // something only while that descriptor is open.
    EXPECT_EQ(c.result.error.find("/proc/self/fd"), std::string::npos) << c.result.error;
  }
  // The class the failing entry had defined before it threw is gone again.
  EXPECT_FALSE(space.isDefined("test.throwing.Partial"));
  // A failed module is not remembered as loaded: trying again fails again.
  EXPECT_FALSE(space.loadModuleFile(modulePath("throwing")).ok);
}
