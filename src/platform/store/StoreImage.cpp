/*
 * Rebuilds a store's content in memory from the bytes of its snapshot and journal, without
 * touching a file. load reads the snapshot first, record by record, and resumes at a later intact
 * record after damage. The generation found there then decides whether the journal's batches are
 * replayed on top through apply, or passed over. Along the way load sets the flags and notes that
 * tell the opener what to copy aside, cut or rewrite. Map values stay encoded as members, while
 * other values become JSON trees.
 */
#include "platform/store/StoreImage.h"

#include <algorithm>
#include <utility>

#include "platform/store/LocalStore.h"

namespace vorn::platform {

namespace {

using Json = nlohmann::json;

std::string bytesAt(std::size_t count, std::size_t offset) {
  return std::to_string(count) + " bytes at offset " + std::to_string(offset);
}

// A record with an empty body has no kind byte, so '\0' stands in for it and body[0] is not read.
char kindOf(const StoreCodec::Framed& r) { return r.body.empty() ? '\0' : r.body[0]; }

}  // namespace

namespace {

// A value as the store keeps it: objects as encoded members.
bool valueFrom(std::string_view cbor, StoreValue& out, std::shared_ptr<const void> owner = nullptr) {
  // The top three bits of the first byte are the CBOR major type, and 5 is a map: 0xA2 >> 5 gives
  // 5. Empty input takes the tree path below, where parseValue decides.
  if (!cbor.empty() && (static_cast<std::uint8_t>(cbor[0]) >> 5) == 5) {
    out.isObject = true;
    out.tree = Json();
    return StoreMembers::decode(cbor, out.members, LocalStore::maxValueDepth, std::move(owner));
  }
  Json tree;
  if (!StoreCodec::parseValue(cbor, tree)) return false;
  out = StoreValue::from(std::move(tree));
  return true;
}

}  // namespace

void StoreImage::apply(Data& data, const StoreOp& op) {
  // Looks the key up first, so a std::string is built for it only when the entry has to be
  // created.
  const auto slot = [&]() -> StoreValue& {
    auto it = data.find(op.key);
    if (it == data.end()) it = data.emplace(std::string(op.key), StoreValue()).first;
    return it->second;
  };
  switch (op.kind) {
    case StoreOp::Kind::set: {
      StoreValue v;
      // The encoded bytes are preferred; op.value is used when there are none or they do not
      // decode. A failed decode can leave v half set, which does not matter because v is then
      // replaced whole.
      if (op.encoded.empty() || !valueFrom(op.encoded, v)) v = StoreValue::from(op.value);
      slot() = std::move(v);
      break;
    }
    case StoreOp::Kind::remove:
      if (auto it = data.find(op.key); it != data.end()) data.erase(it);
      break;
    case StoreOp::Kind::clear:
      data.clear();
      break;
    case StoreOp::Kind::setMember: {
      // A member change always follows an object under that key; should the
      // snapshot have lost that object, the member still lands somewhere sane.
      auto& v = slot();
      // A key that slot() has just created is not an object yet either, so this branch also starts
      // new objects.
      if (!v.isObject) {
        v = StoreValue();
        v.isObject = true;
      }
      if (!op.encoded.empty())
        v.members.setEncoded(op.member, op.encoded);
      else
        v.members.set(op.member, op.value);
      break;
    }
    case StoreOp::Kind::eraseMember: {
      // Uses find and not slot(), so that erasing from an absent key does not create it. An object
      // that loses its last member stays as an empty object.
      auto it = data.find(op.key);
      if (it != data.end() && it->second.isObject) it->second.members.erase(op.member);
      break;
    }
  }
}

Json StoreImage::content() const {
  Json out = Json::object();
  for (const auto& [key, value] : data) out[key] = value.toJson();
  return out;
}

StoreImage StoreImage::load(const std::string_view* snapshot, const std::string_view* journal,
                            const std::shared_ptr<const void>& snapshotOwner) {
  StoreImage img;
  std::optional<std::uint64_t> snapshotGeneration;

  // A null pointer means no file, an empty view a file without bytes. The latter skips the loop
  // and ends up marked as damaged for want of a header and an end.
  if (snapshot) {
    std::string_view s = *snapshot;
    std::optional<StoreCodec::End> end;
    bool header = false;
    std::size_t keys = 0;
    std::size_t pos = 0;
    while (pos < s.size()) {
      auto r = StoreCodec::readRecord(s, pos);
      bool taken = false;
      if (r) {
        char kind = kindOf(*r);
        // A header counts at offset 0 alone, and key and end records count until an end has been
        // read. Anything else falls through to the skipping below and marks the snapshot damaged.
        if (kind == StoreCodec::headerRecord && pos == 0) {
          auto h = StoreCodec::parseHeader(r->body);
          if (h && h->fileKind == StoreCodec::snapshotFile) {
            snapshotGeneration = h->generation;
            header = taken = true;
          }
        } else if (kind == StoreCodec::keyRecord && !end) {
          std::string key;
          std::string_view cbor;
          StoreValue value;
          if (StoreCodec::parseKeyRaw(r->body, key, cbor) && valueFrom(cbor, value, snapshotOwner)) {
            // A repeated key overwrites the earlier value, yet both records are counted, so keys
            // is compared with the end record as a number of records and not of map entries.
            img.data[std::move(key)] = std::move(value);
            ++keys;
            taken = true;
          }
        } else if (kind == StoreCodec::endRecord && !end) {
          end = StoreCodec::parseEnd(r->body);
          taken = end.has_value();
        }
      }
      if (taken) {
        pos = r->next;
        continue;
      }
      // Skip to the next intact record: one damaged key costs that key only.
      std::size_t next = StoreCodec::findRecord(s, pos);
      // With damage at offset 200 of a 500 byte snapshot and the next record found at 260, the
      // note reads "60 bytes at offset 200". With no further record it is 300 bytes, and the loop
      // ends.
      if (next == std::string_view::npos) next = s.size();
      img.notes.push_back("snapshot: dropped " + bytesAt(next - pos, pos));
      img.snapshotDamaged = true;
      pos = next;
    }
    // A lost header does not discard the keys already read; it marks the snapshot for rewriting.
    if (!header) {
      img.notes.push_back("snapshot: no valid header");
      img.snapshotDamaged = true;
    }
    if (!end) {
      img.notes.push_back("snapshot: incomplete, " + std::to_string(keys) + " keys read");
      img.snapshotDamaged = true;
    } else {
      if (end->keyCount != keys) {
        img.notes.push_back("snapshot: " + std::to_string(keys) + " of " + std::to_string(end->keyCount) +
                            " keys read");
        img.snapshotDamaged = true;
      }
      if (snapshotGeneration && *snapshotGeneration != end->generation) {
        img.notes.push_back("snapshot: header and end disagree on the generation");
        img.snapshotDamaged = true;
      }
      // When the header is lost the end record still supplies the generation, so the journal can
      // be matched against it.
      if (!snapshotGeneration) snapshotGeneration = end->generation;
    }
    // An empty file is damaged as well, but holds nothing worth a copy.
    img.keepSnapshotCopy = img.snapshotDamaged && !s.empty();
    img.generation = snapshotGeneration.value_or(0);
  }

  if (journal && !journal->empty()) {
    std::string_view s = *journal;
    auto first = StoreCodec::readRecord(s, 0);
    std::optional<StoreCodec::Header> h;
    // The header decides whether the journal is used at all, so it is checked before a batch is
    // read.
    if (first && kindOf(*first) == StoreCodec::headerRecord) h = StoreCodec::parseHeader(first->body);
    if (!h || h->fileKind != StoreCodec::journalFile) {
      img.notes.push_back("journal: no valid header, " + std::to_string(s.size()) + " bytes ignored");
      // Worth copying if an intact record is found anywhere in it, even though none is replayed.
      img.keepJournalCopy = first.has_value() || StoreCodec::findRecord(s, 0) != std::string_view::npos;
    } else if (snapshotGeneration && h->generation != *snapshotGeneration) {
      // An older journal is the normal leftover of a compaction cut short: its
      // batches are already in the snapshot. A newer one cannot come from a
      // sound sequence of writes, so it is kept for inspection.
      bool older = h->generation < *snapshotGeneration;
      img.notes.push_back("journal: generation " + std::to_string(h->generation) + " on snapshot generation " +
                          std::to_string(*snapshotGeneration) + (older ? ", already compacted" : ", ignored"));
      img.keepJournalCopy = !older;
      img.generation = std::max(img.generation, h->generation);
    } else {
      // Reached when the generations match, or when no generation could be read from a snapshot.
      // In the second case the journal's own generation is adopted.
      if (!snapshot) img.notes.push_back("journal: no snapshot, replayed on an empty store");
      img.generation = std::max(img.generation, h->generation);
      std::size_t pos = first->next;
      std::vector<StoreOp> ops;
      while (pos < s.size()) {
        auto r = StoreCodec::readRecord(s, pos);
        ops.clear();
        // A batch is parsed whole into ops before any of it is applied, so a torn or malformed one
        // changes nothing. ops is cleared first because the vector is reused between batches.
        if (!r || kindOf(*r) != StoreCodec::batchRecord || !StoreCodec::parseBatch(r->body, ops)) break;
        for (const auto& op : ops) apply(img.data, op);
        pos = r->next;
      }
      // The end of the last batch that was applied, or of the header if there was none; appending
      // resumes here.
      img.journalEnd = pos;
      if (pos < s.size()) {
        img.journalTail = true;
        // A torn last append is the expected result of a kill; intact records
        // behind a bad one are not, and they are kept.
        bool intactAfter =
            StoreCodec::readRecord(s, pos).has_value() || StoreCodec::findRecord(s, pos) != std::string_view::npos;
        // A record at pos that reads well but is no usable batch counts as intact too, so the
        // journal is kept in that case.
        if (intactAfter) {
          img.keepJournalCopy = true;
          img.notes.push_back("journal: damaged batch, not replayed from " + bytesAt(s.size() - pos, pos));
        } else {
          img.notes.push_back("journal: dropped an incomplete batch of " + bytesAt(s.size() - pos, pos));
        }
      }
      // Batches replayed over a damaged or absent snapshot are in data, but the journal is not to
      // be extended: a fresh snapshot has to hold the result first.
      img.journalUsable = snapshot && !img.snapshotDamaged;
    }
  }
  return img;
}

}  // namespace vorn::platform
