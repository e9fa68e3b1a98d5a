#pragma once
// Decodes the resource map ("rewriterMobile.js": one JSON object, logical
// name -> {"name": stored name, "size": bytes}) straight into a
// ResourceTable, without building a JSON tree first.
//
// What an entry must have:
//   - its value is an object with a non-empty text "name" (the stored name);
//     without one the entry has no address and is left out;
//   - "size", when present and not null, is a whole number from 0 to
//     4294967295; any other size is recorded as 0 (nothing relies on it)
//     and reported;
//   - "sha256", when present, is the file's SHA-256 as 64 hex digits, kept
//     with the entry (ResourceTable::sha256); any other value is dropped
//     (the file is then taken unchecked) and reported;
//   - other members are ignored, though they must be valid JSON like the
//     rest of the document.
// Left-out entries and replaced sizes are counted in the report and the
// first few are named, so the caller can log them; the rest of the map is
// usable. A document that is not valid JSON, or whose top level is not an
// object, throws ResourceMapError and yields nothing. A repeated logical
// name keeps its first place and takes its last member, even when that one
// is left out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "resources/ResourceTable.h"

namespace vorn::resources {

class ResourceConfig;

class ResourceMapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ResourceMapProblem {
  std::string key;     // the logical name
  std::string reason;  // e.g. "\"name\" is missing"
};

struct ResourceMapReport {
  static constexpr std::size_t kMaxSamples = 16;
  std::size_t skippedEntries = 0;  // left out: no usable stored name
  std::size_t sizeReplaced = 0;    // kept with size 0
  std::size_t digestsDropped = 0;  // kept without its SHA-256
  std::vector<ResourceMapProblem> samples;  // the first kMaxSamples problems
  std::size_t parts = 1;           // how many parts the text was decoded in
  bool clean() const { return skippedEntries == 0 && sizeReplaced == 0 && digestsDropped == 0; }
};

class ResourceMapReader {
 public:
  ResourceMapReader();
  ~ResourceMapReader();
  ResourceMapReader(ResourceMapReader&&) noexcept;
  ResourceMapReader& operator=(ResourceMapReader&&) noexcept;

  // Throws ResourceMapError. The reader keeps its buffers between calls, so
  // a reader kept for repeated reads does not allocate them again; a reader
  // used once frees them with itself.
  ResourceTable read(std::string_view json, ResourceMapReport* report = nullptr);

  // The same without copying the text first. The parser reads up to 64
  // bytes past the end of the text, so the string's capacity grows by that
  // much when it has less to spare; its content stays as it is.
  ResourceTable readInPlace(std::string& json, ResourceMapReport* report = nullptr);

  // The same for text with readAhead readable bytes after it: with at least
  // READ_AHEAD of them it is read where it lies, otherwise copied first.
  static constexpr std::size_t READ_AHEAD = 64;
  ResourceTable read(std::string_view json, std::size_t readAhead, ResourceMapReport* report = nullptr);

  // The same, in up to `parts` parts decoded at once, with the same table,
  // report and errors. The parts begin at line ends between the top-level
  // members (a map written one entry per line has one at every entry); for
  // the time of the call two bytes at each such place are changed, so that
  // each part is an object of its own, and then put back. Both sides of
  // every cut decoding as objects with members proves the cut was between
  // two of the whole object's members; where any part does not, the text is
  // decoded whole. Text without such line ends is decoded whole as well.
  // A part is at least minPart bytes: a smaller one costs more to start
  // than it saves.
  static constexpr std::size_t MIN_PART = 64 * 1024;
  ResourceTable readInParts(char* json, std::size_t length, std::size_t readAhead, std::size_t parts,
                            ResourceMapReport* report = nullptr, std::size_t minPart = MIN_PART);

 private:
  struct Impl;
  ResourceTable finish(std::string_view json, const char* padded, std::size_t capacity, ResourceMapReport* report);
  std::unique_ptr<Impl> impl_;
};

// The whole preparation of a resource map for a player's level: decode,
// extend config.downloadDirs for the level (only once decoding succeeded,
// and changing the shared lists for good), classify every entry. Throws
// ResourceMapError, leaving the lists unchanged.
ResourceTable prepareTable(std::string_view json, ResourceConfig& config, std::int32_t level,
                           ResourceMapReport* report = nullptr);
// The same, reading the text in place (see readInPlace).
ResourceTable prepareTableInPlace(std::string& json, ResourceConfig& config, std::int32_t level,
                                  ResourceMapReport* report = nullptr);

}  // namespace vorn::resources
