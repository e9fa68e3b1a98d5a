/*
 * Turns MODE@KIND values into at most one fault per request kind and answers requests with it.
 * parse checks the values and fills byKind_; apply and describe only read that table. A route
 * hands apply the answer it would have given. Refuse, status and garbage are settled before apply
 * returns, while cut and stall install a content provider that runs later, sends the first bytes
 * and then ends or holds the connection through the helpers of Connection.h.
 */
#include "RequestFaults.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "Connection.h"

namespace vorn::devserver {

namespace {

void logLine(const std::string& line) { std::fprintf(stderr, "vornzone-devserver: %s\n", line.c_str()); }

// Accepts digits only, over the whole text: "12x" stops before its end, "-1" does not parse as
// unsigned, and a number beyond 64 bits sets ec. faultText is there for the message.
std::uint64_t number(const std::string& faultText, const std::string& text) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument("--fault " + faultText + ": '" + text + "' is not a whole number");
  return v;
}

}  // namespace

const std::vector<std::string>& RequestFaults::kinds() {
  static const std::vector<std::string> all = {"version", "map",  "levels", "strings", "module",
                                               "file",    "signin", "nick", "create"};
  return all;
}

// Only the last "@" counts. "cut:5@" also passes, with an empty kind, so that parse gets to refuse
// it by name.
bool RequestFaults::isScoped(const std::string& value) {
  auto at = value.rfind('@');
  return at != std::string::npos && value.substr(at + 1) != "bundle";
}

RequestFaults RequestFaults::parse(const std::vector<std::string>& values) {
  RequestFaults faults;
  for (const auto& text : values) {
    // "cut:100@map" splits here into kind "map" and mode "cut:100", and below into name "cut" and
    // arg "100".
    const auto at = text.rfind('@');
    if (at == std::string::npos) throw std::invalid_argument("--fault " + text + " names no request kind (MODE@KIND)");
    const std::string kind = text.substr(at + 1), mode = text.substr(0, at);
    const auto& known = kinds();
    if (std::find(known.begin(), known.end(), kind) == known.end()) {
      std::string list;
      for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
      throw std::invalid_argument("--fault " + text + ": no request kind '" + kind + "'; the kinds are " + list +
                                  " and bundle");
    }
    const auto colon = mode.find(':');
    const std::string name = mode.substr(0, colon);
    const std::string arg = colon == std::string::npos ? std::string() : mode.substr(colon + 1);
    // Kept apart from arg, which is empty both for "cut" and for "cut:". The first lacks a value;
    // the second has one that number refuses.
    const bool hasArg = colon != std::string::npos;
    RequestFault f;
    if (name == "refuse" || name == "garbage") {
      if (hasArg) throw std::invalid_argument("--fault " + text + ": " + name + " takes no value");
      f.mode = name == "refuse" ? RequestFault::Mode::Refuse : RequestFault::Mode::Garbage;
    } else if (name == "status") {
      if (!hasArg) throw std::invalid_argument("--fault " + text + " needs a value (status:CODE@" + kind + ")");
      auto code = number(text, arg);
      // Checked at 64 bits, before the cast to int could change a huge value.
      if (code < 100 || code > 599) throw std::invalid_argument("--fault " + text + ": not an HTTP status");
      f.mode = RequestFault::Mode::Status;
      f.status = static_cast<int>(code);
    } else if (name == "cut" || name == "stall") {
      if (!hasArg) throw std::invalid_argument("--fault " + text + " needs a value (" + name + ":N@" + kind + ")");
      f.mode = name == "cut" ? RequestFault::Mode::Cut : RequestFault::Mode::Stall;
      f.after = number(text, arg);
    } else {
      throw std::invalid_argument("--fault " + text + ": the modes of a request kind are refuse, status:CODE, "
                                  "garbage, cut:N and stall:N");
    }
    // emplace leaves an existing entry alone and reports false, which is how a second fault for a
    // kind is noticed.
    if (!faults.byKind_.emplace(kind, f).second)
      throw std::invalid_argument("--fault " + text + ": " + kind + " has a fault already");
  }
  return faults;
}

// Lists the faults by kind in alphabetical order, as in "map: cut after 100 B, nick: status 503".
std::string RequestFaults::describe() const {
  std::string out;
  for (const auto& [kind, f] : byKind_) {
    std::string mode;
    switch (f.mode) {
      case RequestFault::Mode::Refuse: mode = "refused"; break;
      case RequestFault::Mode::Status: mode = "status " + std::to_string(f.status); break;
      case RequestFault::Mode::Garbage: mode = "garbage"; break;
      case RequestFault::Mode::Cut: mode = "cut after " + std::to_string(f.after) + " B"; break;
      case RequestFault::Mode::Stall: mode = "stall after " + std::to_string(f.after) + " B"; break;
    }
    out += (out.empty() ? "" : ", ") + kind + ": " + mode;
  }
  return out.empty() ? "none" : out;
}

bool RequestFaults::apply(const std::string& kind, const httplib::Request& req, httplib::Response& res,
                          const std::string& body, const std::string& contentType) const {
  auto it = byKind_.find(kind);
  if (it == byKind_.end()) return false;
  const RequestFault& f = it->second;
  switch (f.mode) {
    case RequestFault::Mode::Refuse:
      resetConnection(req, logLine);
      res.status = 503;  // never reaches the client
      return true;
    case RequestFault::Mode::Status:
      res.status = f.status;
      res.set_content("fault: status " + std::to_string(f.status) + "\n", "text/plain");
      return true;
    case RequestFault::Mode::Garbage:
      res.status = 200;
      res.set_content(GARBAGE_PAGE, "text/html");
      return true;
    case RequestFault::Mode::Cut:
    case RequestFault::Mode::Stall:
      break;
  }
  // The part of the answer that goes out, then the end the fault gives it.
  struct Part {
    std::string bytes;
    std::size_t sent = 0;
    httplib::Request connection;
  };
  // The provider runs after apply has returned, so it gets its own copies of the bytes and
  // addresses. They are shared because the lambda is stored in a std::function, whose copies must
  // all see the same sent.
  auto part = std::make_shared<Part>();
  // The smaller number is taken at 64 bits first. For a body of 50 bytes, cut:100 sends all 50,
  // and cut:0 sends none and ends on the first call.
  part->bytes = body.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(f.after, body.size())));
  part->connection = connectionOf(req);
  res.status = 200;
  if (f.mode == RequestFault::Mode::Cut) {
    // Only a body without length or chunking may end by a close.
    res.set_header("Connection", "close");
    // Called repeatedly: the first call writes the bytes and marks them sent, the next ends the
    // body. Returning false after a failed write makes cpp-httplib give up the response.
    res.set_content_provider(contentType, [part](std::size_t, httplib::DataSink& sink) {
      if (part->sent < part->bytes.size()) {
        if (!sink.write(part->bytes.data() + part->sent, part->bytes.size() - part->sent)) return false;
        part->sent = part->bytes.size();
        return true;
      }
      // done tells cpp-httplib that the body is complete, so it does not call again; the close is
      // what shows the client the end.
      sink.done();
      endByClose(part->connection, logLine);
      return true;
    });
  } else {
    // Chunked, so the client can tell that the body is unfinished: done is not called, and the
    // closing chunk is never sent.
    res.set_chunked_content_provider(contentType, [part](std::size_t, httplib::DataSink& sink) {
      if (part->sent < part->bytes.size()) {
        if (!sink.write(part->bytes.data() + part->sent, part->bytes.size() - part->sent)) return false;
        part->sent = part->bytes.size();
        return true;
      }
      stallUntilClientLeaves(part->connection, sink);
      // Reached once the wait is over; false ends the response as failed.
      return false;
    });
  }
  return true;
}

}  // namespace vorn::devserver
