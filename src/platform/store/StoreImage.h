#pragma once
// What a store's files hold: the content recovered from a snapshot and the
// journal batches on top of it, and what the opener has to repair before it
// writes. Pure (bytes in, content out) so it can be fuzzed without files.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/store/StoreCodec.h"
#include "platform/store/StoreMembers.h"

namespace vorn::platform {

struct StoreImage {
  using Data = std::map<std::string, StoreValue, std::less<>>;
  Data data;
  // Generation of the snapshot (0 when there is none).
  std::uint64_t generation = 0;
  // The journal belongs to this snapshot and may be appended to at
  // journalEnd; when false the next flush writes a fresh snapshot.
  bool journalUsable = false;
  std::size_t journalEnd = 0;
  // Bytes after journalEnd that are no batch (a torn append): cut before the
  // next append.
  bool journalTail = false;
  // The file held intact records that were not taken into the content; it is
  // copied aside before anything overwrites it.
  bool keepJournalCopy = false;
  bool keepSnapshotCopy = false;
  // The snapshot lost something: the next flush rewrites it.
  bool snapshotDamaged = false;
  // One line per thing dropped or ignored, for the log.
  std::vector<std::string> notes;

  // Either file may be absent. With an owner of the snapshot's bytes, its
  // objects keep their members where they lie there (the owner then lives
  // as long as they do) instead of copying them.
  static StoreImage load(const std::string_view* snapshot, const std::string_view* journal,
                         const std::shared_ptr<const void>& snapshotOwner = nullptr);

  // Applies one operation to a content map (replay).
  static void apply(Data& data, const StoreOp& op);
  // The content as one object.
  nlohmann::json content() const;
};

}  // namespace vorn::platform
