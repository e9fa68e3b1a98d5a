#include "resources/ResourceMapReader.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/loop/Parallel.h"
#include "resources/ResourceConfig.h"

namespace vorn::resources {

namespace od = simdjson::ondemand;
using simdjson::error_code;

namespace {

// Containers nest at most this deep, the top-level object being depth 1.
// The on-demand parser keeps per-depth state up to its own limit of 1024
// and must never be walked past it.
constexpr int kMaxDepth = 1000;
constexpr double kMaxSize = 4294967295.0;

#define VORN_TRY(expr)                                \
  do {                                                \
    if (const error_code e_ = (expr); e_) return e_; \
  } while (0)

// Members the launcher ignores still have to be valid JSON. The on-demand
// parser checks only what is read, so everything is read.
error_code checkValue(od::value value, int depth) {
  od::json_type type;
  VORN_TRY(value.type().get(type));
  switch (type) {
    case od::json_type::object: {
      if (depth + 1 > kMaxDepth) return simdjson::DEPTH_ERROR;
      od::object object;
      VORN_TRY(value.get_object().get(object));
      for (auto field : object) {
        std::string_view key;
        VORN_TRY(field.unescaped_key().get(key));
        od::value member;
        VORN_TRY(field.value().get(member));
        VORN_TRY(checkValue(member, depth + 1));
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::array: {
      if (depth + 1 > kMaxDepth) return simdjson::DEPTH_ERROR;
      od::array array;
      VORN_TRY(value.get_array().get(array));
      for (auto element : array) {
        od::value item;
        VORN_TRY(element.get(item));
        VORN_TRY(checkValue(item, depth + 1));
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::number: {
      // As a double, so that integers beyond 64 bits, valid JSON, pass.
      double d;
      return value.get_double().get(d);
    }
    case od::json_type::string: {
      std::string_view s;
      return value.get_string().get(s);
    }
    case od::json_type::boolean: {
      bool b;
      return value.get_bool().get(b);
    }
    case od::json_type::null: {
      bool isNull = false;
      VORN_TRY(value.is_null().get(isNull));
      return isNull ? simdjson::SUCCESS : simdjson::INCORRECT_TYPE;
    }
  }
  return simdjson::INCORRECT_TYPE;
}

// A string's text where it stands in the document, when it holds nothing
// that unescaping would change or refuse (no backslash, no control byte):
// the names and digests of a map almost never do. Saves copying every key
// and name into the parser's string buffer, which is as large as the text.
static_assert(std::endian::native == std::endian::little, "the lowest byte of a word is its first");

// Eight bytes at a time: a string's closing quote lies inside the text,
// and the text has padding behind it to read the rest of a word from.
bool plainText(const char* start, std::string_view& out) {
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  for (const char* p = start;; p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
    // The lowest byte flagged is exact: a quote, a backslash or a control
    // byte (the borrows only ever flag bytes above a true one).
    const std::uint64_t hits =
        (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((w - ones * 0x20) & ~w)) & highs;
    if (hits == 0) continue;
    const char* at = p + (__builtin_ctzll(hits) >> 3);
    if (*at != '"') return false;
    out = std::string_view(start, static_cast<std::size_t>(at - start));
    return true;
  }
}

template <class Field>
error_code keyOf(Field& field, std::string_view& out) {
  od::raw_json_string raw;
  VORN_TRY(field.key().get(raw));
  if (plainText(raw.raw(), out)) return simdjson::SUCCESS;
  return field.unescaped_key().get(out);
}

// For a value known to be a string.
error_code stringOf(od::value& value, std::string_view& out) {
  const std::string_view token = value.raw_json_token();
  if (!token.empty() && token.front() == '"' && plainText(token.data() + 1, out)) return simdjson::SUCCESS;
  return value.get_string().get(out);
}

class EntryDecoder {
 public:
  EntryDecoder(ResourceTable::Builder& builder, ResourceMapReport& report) : builder_(builder), report_(report) {}

  error_code decode(std::string_view key, od::value value) {
    od::json_type type;
    VORN_TRY(value.type().get(type));
    if (type != od::json_type::object) {
      VORN_TRY(checkValue(value, 1));
      return skip(key, "entry is not an object");
    }
    od::object object;
    VORN_TRY(value.get_object().get(object));
    enum class Name { Missing, NotText, Text } nameState = Name::Missing;
    enum class Size { Absent, Good, Bad } sizeState = Size::Absent;
    std::string_view name;
    std::uint32_t size = 0;
    std::optional<MapChecksums::Digest> digest;
    bool badDigest = false;
    for (auto field : object) {
      // Compare the raw key first: the two members that matter are almost
      // never written with escapes, and this saves unescaping them.
      od::raw_json_string raw;
      VORN_TRY(field.key().get(raw));
      std::string_view memberKey;
      if (raw.unsafe_is_equal("name")) {
        memberKey = "name";
      } else if (raw.unsafe_is_equal("size")) {
        memberKey = "size";
      } else if (raw.unsafe_is_equal("sha256")) {
        memberKey = "sha256";
      } else {
        VORN_TRY(keyOf(field, memberKey));
      }
      od::value member;
      VORN_TRY(field.value().get(member));
      // A repeated member: the last one counts, as when decoding to a tree.
      if (memberKey == "name") {
        od::json_type t;
        VORN_TRY(member.type().get(t));
        if (t == od::json_type::string) {
          VORN_TRY(stringOf(member, name));
          nameState = Name::Text;
        } else {
          VORN_TRY(checkValue(member, 2));
          nameState = Name::NotText;
        }
      } else if (memberKey == "size") {
        od::json_type t;
        VORN_TRY(member.type().get(t));
        if (t == od::json_type::number) {
          double d;
          VORN_TRY(member.get_double().get(d));
          if (d >= 0 && d <= kMaxSize && std::floor(d) == d) {
            size = static_cast<std::uint32_t>(d);
            sizeState = Size::Good;
          } else {
            sizeState = Size::Bad;
          }
        } else if (t == od::json_type::null) {
          VORN_TRY(checkValue(member, 2));
          sizeState = Size::Absent;
        } else {
          VORN_TRY(checkValue(member, 2));
          sizeState = Size::Bad;
        }
      } else if (memberKey == "sha256") {
        od::json_type t;
        VORN_TRY(member.type().get(t));
        std::string_view hex;
        if (t == od::json_type::string) {
          VORN_TRY(stringOf(member, hex));
          digest = MapChecksums::parseHex(hex);
        } else {
          VORN_TRY(checkValue(member, 2));
          digest.reset();
        }
        badDigest = !digest;
      } else {
        VORN_TRY(checkValue(member, 2));
      }
    }
    switch (nameState) {
      case Name::Missing:
        return skip(key, "\"name\" is missing");
      case Name::NotText:
        return skip(key, "\"name\" is not a text");
      case Name::Text:
        if (name.empty()) return skip(key, "\"name\" is empty");
        break;
    }
    if (sizeState == Size::Bad) {
      ++report_.sizeReplaced;
      note(key, "\"size\" is not a whole number from 0 to 4294967295; 0 is kept");
      size = 0;
    }
    if (badDigest) {
      ++report_.digestsDropped;
      note(key, "\"sha256\" is not 64 hex digits; the file is taken unchecked");
    }
    builder_.add(key, name, size, digest ? &*digest : nullptr);
    return simdjson::SUCCESS;
  }

 private:
  error_code skip(std::string_view key, const char* reason) {
    // Still recorded: a repeated name's last member decides, even when it is
    // the one that is no entry.
    builder_.drop(key);
    ++report_.skippedEntries;
    note(key, reason);
    return simdjson::SUCCESS;
  }
  void note(std::string_view key, const char* reason) {
    if (report_.samples.size() < ResourceMapReport::kMaxSamples) report_.samples.push_back({std::string(key), reason});
  }

  ResourceTable::Builder& builder_;
  ResourceMapReport& report_;
};

}  // namespace

struct ResourceMapReader::Impl {
  od::parser parser;
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;

  // simdjson reads up to SIMDJSON_PADDING bytes past the end of the text.
  const char* padded(std::string_view json) {
    const std::size_t need = json.size() + simdjson::SIMDJSON_PADDING;
    if (need > capacity) {
      buffer = std::make_unique_for_overwrite<char[]>(need);
      capacity = need;
    }
    if (!json.empty()) std::memcpy(buffer.get(), json.data(), json.size());
    std::memset(buffer.get() + json.size(), 0, simdjson::SIMDJSON_PADDING);
    return buffer.get();
  }

  error_code decode(const char* text, std::size_t length, std::size_t space, ResourceTable::Builder& builder,
                    ResourceMapReport& report, bool& notObject, std::size_t* members = nullptr) {
    od::document doc;
    VORN_TRY(parser.iterate(text, length, space).get(doc));
    od::json_type type;
    VORN_TRY(doc.type().get(type));
    if (type != od::json_type::object) {
      notObject = true;
      return simdjson::INCORRECT_TYPE;
    }
    od::object top;
    VORN_TRY(doc.get_object().get(top));
    EntryDecoder entries(builder, report);
    for (auto field : top) {
      std::string_view key;
      VORN_TRY(keyOf(field, key));
      od::value value;
      VORN_TRY(field.value().get(value));
      VORN_TRY(entries.decode(key, value));
      if (members) ++*members;
    }
    // Anything after the object makes the document invalid.
    const char* rest = nullptr;
    if (doc.current_location().get(rest) == simdjson::SUCCESS) return simdjson::TRAILING_CONTENT;
    return simdjson::SUCCESS;
  }
};

#undef VORN_TRY

ResourceMapReader::ResourceMapReader() : impl_(std::make_unique<Impl>()) {}
ResourceMapReader::~ResourceMapReader() = default;
ResourceMapReader::ResourceMapReader(ResourceMapReader&&) noexcept = default;
ResourceMapReader& ResourceMapReader::operator=(ResourceMapReader&&) noexcept = default;

ResourceTable ResourceMapReader::read(std::string_view json, ResourceMapReport* report) {
  const char* padded = impl_->padded(json);
  return finish(json, padded, impl_->capacity, report);
}

static_assert(ResourceMapReader::READ_AHEAD >= simdjson::SIMDJSON_PADDING);

ResourceTable ResourceMapReader::read(std::string_view json, std::size_t readAhead, ResourceMapReport* report) {
  if (readAhead < READ_AHEAD) return read(json, report);
  return finish(json, json.data(), json.size() + readAhead, report);
}

ResourceTable ResourceMapReader::readInPlace(std::string& json, ResourceMapReport* report) {
  if (json.capacity() - json.size() < simdjson::SIMDJSON_PADDING) json.reserve(json.size() + simdjson::SIMDJSON_PADDING);
  return finish(json, json.data(), json.capacity(), report);
}

ResourceTable ResourceMapReader::finish(std::string_view json, const char* padded, std::size_t capacity,
                                        ResourceMapReport* report) {
  ResourceMapReport local;
  ResourceMapReport& out = report ? *report : local;
  out = {};
  // Names take about half of a map's text.
  ResourceTable::Builder builder(json.size() / 2);
  // A typical entry takes 80 to 100 bytes of JSON.
  builder.reserve(json.size() / 80);
  bool notObject = false;
  const error_code err = impl_->decode(padded, json.size(), capacity, builder, out, notObject);
  if (err == simdjson::SUCCESS) return std::move(builder).build();

  // Failures are rare and their message matters more than speed: a full
  // tree parse tells a document that is not JSON at all from one whose top
  // level is merely not an object.
  out = {};
  simdjson::dom::parser tree;
  simdjson::dom::element root;
  // The text is padded already, whichever way it came in.
  const error_code treeErr = tree.parse(padded, json.size(), false).get(root);
  if (treeErr) throw ResourceMapError(std::string("resource map is not valid JSON: ") + simdjson::error_message(treeErr));
  if (notObject || !root.is_object()) throw ResourceMapError("resource map is not a JSON object");
  if (err == simdjson::DEPTH_ERROR) throw ResourceMapError("resource map nests deeper than 1000 levels");
  throw ResourceMapError(std::string("resource map is not valid JSON: ") + simdjson::error_message(err));
}

ResourceTable ResourceMapReader::readInParts(char* json, std::size_t length, std::size_t readAhead, std::size_t parts,
                                             ResourceMapReport* report, std::size_t minPart) {
  parts = std::min(parts, length / std::max<std::size_t>(minPart, 1));
  if (parts < 2 || readAhead < READ_AHEAD) return read(std::string_view(json, length), readAhead, report);

  // Part i runs from its "{" (a line end, changed) to its "}" (the comma
  // before that line end, changed); the first begins at the text's start,
  // the last ends at its end.
  std::vector<std::size_t> cuts;  // the commas
  // A comma that ends its line (no string holds a line end): the byte after
  // it is a line end too, and becomes the next part's "{".
  const auto cutFrom = [&](std::size_t from) -> std::optional<std::size_t> {
    for (std::size_t at = std::max<std::size_t>(from, 1); at < length; ++at) {
      const void* nl = std::memchr(json + at, '\n', length - at);
      if (!nl) return std::nullopt;
      at = static_cast<std::size_t>(static_cast<const char*>(nl) - json);
      if (json[at - 1] == ',') return at - 1;
      if (json[at - 1] == '\r' && at >= 2 && json[at - 2] == ',') return at - 2;
    }
    return std::nullopt;
  };
  for (std::size_t i = 1; i < parts; ++i) {
    const auto cut = cutFrom(std::max(length * i / parts, cuts.empty() ? 0 : cuts.back() + 2));
    if (!cut) break;
    cuts.push_back(*cut);
  }
  if (cuts.empty()) return read(std::string_view(json, length), readAhead, report);
  std::vector<char> lineEnds;
  lineEnds.reserve(cuts.size());
  for (std::size_t c : cuts) lineEnds.push_back(json[c + 1]);
  const auto restore = [&] {
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      json[cuts[i]] = ',';
      json[cuts[i] + 1] = lineEnds[i];
    }
  };
  for (std::size_t c : cuts) {
    json[c] = '}';
    json[c + 1] = '{';
  }

  struct Part {
    std::size_t from = 0, to = 0;  // [from, to)
    ResourceTable::Builder builder;
    ResourceMapReport report;
    std::size_t members = 0;
    error_code error = simdjson::SUCCESS;
  };
  std::vector<Part> pieces(cuts.size() + 1);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    pieces[i].from = i == 0 ? 0 : cuts[i - 1] + 1;
    pieces[i].to = i < cuts.size() ? cuts[i] + 1 : length;
  }
  try {
    platform::runInParallel(pieces.size(), [&](std::size_t i) {
      Part& part = pieces[i];
      const std::size_t size = part.to - part.from;
      part.builder = ResourceTable::Builder(size / 2);
      part.builder.reserve(size / 80);
      Impl impl;
      bool notObject = false;
      // Whatever follows a part is readable: the next part or the room
      // after the text.
      part.error = impl.decode(json + part.from, size, length + readAhead - part.from, part.builder, part.report,
                               notObject, &part.members);
    });
  } catch (...) {
    restore();
    throw;
  }
  restore();
  const bool whole =
      std::all_of(pieces.begin(), pieces.end(), [](const Part& p) { return !p.error && p.members > 0; });
  if (!whole) return read(std::string_view(json, length), readAhead, report);

  ResourceMapReport local;
  ResourceMapReport& out = report ? *report : local;
  out = {};
  out.parts = pieces.size();
  ResourceTable::Builder builder;
  std::size_t entries = 0, digests = 0;
  for (const Part& part : pieces) {
    entries += part.builder.size();
    digests += part.builder.digestCount();
  }
  builder.reserve(entries, digests);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    builder.append(std::move(pieces[i].builder));
    const ResourceMapReport& r = pieces[i].report;
    out.skippedEntries += r.skippedEntries;
    out.sizeReplaced += r.sizeReplaced;
    out.digestsDropped += r.digestsDropped;
    for (const auto& sample : r.samples)
      if (out.samples.size() < ResourceMapReport::kMaxSamples) out.samples.push_back(sample);
  }
  return std::move(builder).build();
}

ResourceTable prepareTable(std::string_view json, ResourceConfig& config, std::int32_t level,
                           ResourceMapReport* report) {
  ResourceMapReader reader;
  ResourceTable table = reader.read(json, report);
  config.extendDownloadDirs(level);
  table.classify(config);
  return table;
}

ResourceTable prepareTableInPlace(std::string& json, ResourceConfig& config, std::int32_t level,
                                  ResourceMapReport* report) {
  ResourceMapReader reader;
  ResourceTable table = reader.readInPlace(json, report);
  config.extendDownloadDirs(level);
  table.classify(config);
  return table;
}

}  // namespace vorn::resources
