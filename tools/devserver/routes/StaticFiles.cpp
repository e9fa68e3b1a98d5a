// Serves the content folder by path; the query is ignored. Names that would
// leave the folder are refused like missing files.
#include <filesystem>
#include <fstream>
#include <vector>

#include "../DevServer.h"
#include "platform/fs/FileSystem.h"

namespace vorn::devserver {
namespace {

std::string contentType(const std::filesystem::path& p) {
  auto ext = p.extension().string();
  if (ext == ".xml") return "application/xml";
  if (ext == ".js" || ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".html") return "text/html; charset=utf-8";
  return "application/octet-stream";
}

RouteRegistrar reg({"static files", 1000, [](httplib::Server& server, const DevServerConfig& cfg) {
                      std::filesystem::path root = cfg.contentDir;
                      server.Get(R"(/.*)", [root](const httplib::Request& req, httplib::Response& res) {
                        std::string name = req.path.size() > 1 ? req.path.substr(1) : "";
                        auto p = platform::FileSystem::tryResolveBelow(root, name);
                        std::error_code ec;
                        if (!p || !std::filesystem::is_regular_file(*p, ec)) {
                          res.status = 404;
                          res.set_content("not found", "text/plain");
                          return;
                        }
                        auto size = std::filesystem::file_size(*p, ec);
                        auto path = *p;
                        res.set_content_provider(size, contentType(path),
                                                 [path](size_t offset, size_t length, httplib::DataSink& sink) {
                                                   std::ifstream in(path, std::ios::binary);
                                                   in.seekg(static_cast<std::streamoff>(offset));
                                                   std::vector<char> buf(std::min<size_t>(length, 1 << 20));
                                                   in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
                                                   auto got = static_cast<size_t>(in.gcount());
                                                   return got > 0 && sink.write(buf.data(), got);
                                                 });
                      });
                    }});

}  // namespace
}  // namespace vorn::devserver
