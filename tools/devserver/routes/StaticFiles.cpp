// Serves the content folder by path; the query is ignored. Names that would
// leave the folder are refused like missing files. The request faults of
// the kinds version, map, levels, strings, module and file apply here.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "../DevServer.h"
#include "../RequestFaults.h"
#include "../ResourceMapIndex.h"
#include "platform/fs/FileSystem.h"

namespace vorn::devserver {
namespace {

// The extension is compared as written, so "A.PNG" falls through to application/octet-stream. Just
// the last extension counts: "rewriterMobile_4.js.gz" has ".gz" and is sent as plain bytes with no
// type of its own.
std::string contentType(const std::filesystem::path& p) {
  auto ext = p.extension().string();
  if (ext == ".xml") return "application/xml";
  if (ext == ".js" || ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".html") return "text/html; charset=utf-8";
  return "application/octet-stream";
}

void logLine(const std::string& line) { std::fprintf(stderr, "vornzone-devserver: %s\n", line.c_str()); }

// The request kind of a file of the content folder (found or not).
std::string kindOf(const std::string& name, const std::optional<std::filesystem::path>& file, ResourceMapIndex& index) {
  // The match must cover the whole base name: rewriterMobile_19.js and rewriterMobile_19.js.gz are
  // level lists, rewriterMobile_19.js.bak is not. Being static, the expression is compiled once,
  // not at each request.
  static const std::regex levelList(R"(rewriterMobile_[0-9]+\.js(\.gz)?)");
  const std::string base = std::filesystem::path(name).filename().string();
  if (base == "version.xml") return "version";
  if (base == ResourceMapIndex::MAP_NAME) return "map";
  if (std::regex_match(base, levelList)) return "levels";
  // The kinds above go by name alone, so their faults can hit a file that is missing. The two
  // kinds below are told by comparing files on disk, which needs one that exists.
  if (!file) return "file";
  auto view = index.view(logLine);
  auto is = [&](const char* logical) {
    // The request carries the path of a stored file, which can differ from the logical name, so
    // the index turns the logical name into a file and the two files are compared. equivalent()
    // compares identity rather than path text, and with the error code it answers false on failure
    // instead of throwing.
    auto found = view.find(logical);
    std::error_code ec;
    return found.file && std::filesystem::equivalent(*found.file, *file, ec);
  };
  if (is("locale.js")) return "strings";
  if (is("VornMobileClasses.swf") || is("VornMobileClasses.swf.sig")) return "module";
  return "file";
}

RouteRegistrar reg({"static files", 1000, [](httplib::Server& server, const DevServerConfig& cfg) {
                      std::filesystem::path root = cfg.contentDir;
                      // Parsed when the route is installed, not per request; the handler keeps its
                      // own copy.
                      const RequestFaults faults = RequestFaults::parse(cfg.requestFaults);
                      if (!faults.empty()) logLine("request faults: " + faults.describe());
                      auto index = std::make_shared<ResourceMapIndex>(cfg.contentDir);
                      // The captures are by value because the handler outlives this function.
                      // Copies of the handler share one index through the shared_ptr.
                      server.Get(R"(/.*)", [root, faults, index](const httplib::Request& req, httplib::Response& res) {
                        std::string name = req.path.size() > 1 ? req.path.substr(1) : "";
                        auto p = platform::FileSystem::tryResolveBelow(root, name);
                        std::error_code ec;
                        if (!faults.empty()) {
                          // A folder counts as not found, here and in the check further down.
                          const bool found = p && std::filesystem::is_regular_file(*p, ec);
                          const auto kind = kindOf(name, found ? p : std::nullopt, *index);
                          // A covered request is answered here whether the file exists or not:
                          // apply gets the whole file in memory, or an empty body and text/plain
                          // when there is none. A kind without a fault falls through to the normal
                          // answer.
                          if (faults.covers(kind)) {
                            std::string body;
                            if (found) {
                              std::ifstream in(*p, std::ios::binary);
                              std::ostringstream all;
                              all << in.rdbuf();
                              body = all.str();
                            }
                            faults.apply(kind, req, res, body, found ? contentType(*p) : "text/plain");
                            return;
                          }
                        }
                        if (!p || !std::filesystem::is_regular_file(*p, ec)) {
                          res.status = 404;
                          res.set_content("not found", "text/plain");
                          return;
                        }
                        auto size = std::filesystem::file_size(*p, ec);
                        // The provider runs after this handler has returned, so it captures a copy
                        // of the path and opens the file itself.
                        auto path = *p;
                        res.set_content_provider(size, contentType(path),
                                                 [path](size_t offset, size_t length, httplib::DataSink& sink) {
                                                   std::ifstream in(path, std::ios::binary);
                                                   in.seekg(static_cast<std::streamoff>(offset));
                                                   // One call sends at most 1 MiB and the server calls
                                                   // again with a later offset: a file of 2.5 MiB goes
                                                   // out as 1, 1 and 0.5 MiB. Large files are thus
                                                   // never held in memory whole.
                                                   std::vector<char> buf(std::min<size_t>(length, 1 << 20));
                                                   in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
                                                   auto got = static_cast<size_t>(in.gcount());
                                                   // Just the bytes really read are sent. When none
                                                   // were, because the file has gone or shrunk since
                                                   // its size was taken, false ends the transfer; true
                                                   // would make the server ask for the same piece
                                                   // again.
                                                   return got > 0 && sink.write(buf.data(), got);
                                                 });
                      });
                    }});

}  // namespace
}  // namespace vorn::devserver
