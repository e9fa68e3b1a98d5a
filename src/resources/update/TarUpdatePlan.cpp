/*
 * Picks the storage entries still to be fetched and cuts their names into consecutive groups for
 * the sub-downloads. chooseFiles() keeps the map's order and lists refused names apart. Both
 * split() overloads take their lengths from groupSizes(), whose sizes add up to the total, so each
 * name lands in exactly one group.
 */
#include "resources/update/TarUpdatePlan.h"

#include <algorithm>
#include <iterator>

#include "platform/fs/FileSystem.h"

namespace vorn::resources {

std::string TarUpdatePlan::levelListName(std::string_view name, bool low) {
  std::string out(name);
  if (!low) return out;
  // The 7 is the length of "gfx/low", so "gfx/low/a.png" becomes "gfx/a.png"; a name without that
  // part stays as it is.
  if (auto at = out.find("gfx/low"); at != std::string::npos) out.replace(at, 7, "gfx");
  return out;
}

TarUpdatePlan::Choice TarUpdatePlan::chooseFiles(std::span<const ResourceProperty> list, const EntryPredicate& recorded,
                                                 const NamePredicate& inLevelList, bool low) {
  Choice c;
  for (const auto& e : list) {
    if (!e.pathInStorage || recorded(e)) continue;
    bool wanted = e.pathInGui || e.pathInPreload || inLevelList(levelListName(e.key, low));
    if (!wanted) continue;
    // A stored name from the map that would leave the storage root, or land
    // on a file the launcher keeps for itself, is never written; asking for
    // it would only fetch bytes to throw away.
    if (!platform::FileSystem::isStoredName(e.md5Name)) {
      c.unsafe.emplace_back(e.key);
      continue;
    }
    c.names.emplace_back(e.key);
  }
  return c;
}

std::vector<std::size_t> TarUpdatePlan::groupSizes(std::size_t total, std::uint32_t streams) {
  std::vector<std::size_t> sizes;
  if (total == 0) return sizes;
  std::size_t n = streams == 0 || total <= streams ? 1 : streams;
  std::size_t per = total / n;
  std::size_t left = total;
  for (std::size_t i = 0; i < n && left > 0; ++i) {
    // Ten names over 3 streams give 3, 4 and 3. Five over 4 give 1, 2 and 2: the larger middle
    // groups can use up the names early, so fewer groups than streams may come back.
    std::size_t take = i + 1 == n ? left : std::min(left, i == 0 ? per : per + 1);
    sizes.push_back(take);
    left -= take;
  }
  return sizes;
}

std::vector<std::vector<std::string>> TarUpdatePlan::split(const std::vector<std::string>& names,
                                                           std::uint32_t streams) {
  std::vector<std::vector<std::string>> groups;
  auto at = names.begin();
  for (std::size_t size : groupSizes(names.size(), streams)) {
    groups.emplace_back(at, at + static_cast<std::ptrdiff_t>(size));
    at += static_cast<std::ptrdiff_t>(size);
  }
  return groups;
}

std::vector<std::vector<std::string>> TarUpdatePlan::split(std::vector<std::string>&& names, std::uint32_t streams) {
  std::vector<std::vector<std::string>> groups;
  auto at = names.begin();
  for (std::size_t size : groupSizes(names.size(), streams)) {
    auto end = at + static_cast<std::ptrdiff_t>(size);
    groups.emplace_back(std::make_move_iterator(at), std::make_move_iterator(end));
    at = end;
  }
  // The strings were moved from, so the caller's vector is emptied and its storage released at
  // once.
  std::vector<std::string>().swap(names);
  return groups;
}

}  // namespace vorn::resources
