#include "core/PreloadContext.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/values/Xml.h"
#include "core/Tracer.h"

namespace vorn::core {

const LauncherContext& PreloadContext::settings() const {
  static const LauncherContext defaults;
  return launcher ? *launcher : defaults;
}

namespace {

std::string trimmed(std::string_view text) {
  auto isSpace = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Element text with the layout whitespace of a hand-edited file removed.
std::string childText(const pugi::xml_node& root, const char* name) {
  return trimmed(platform::xmlTextContent(root.child(name)));
}

// The shard becomes part of the host name, and the sign-in answer that
// carries it comes from outside: anything but one host label ("w1") could
// move requests, credentials included, to another host ("evil.example/",
// "x@evil.example").
bool isHostLabel(std::string_view text) {
  if (text.empty() || text.size() > 63 || text.front() == '-' || text.back() == '-') return false;
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

std::string shown(std::string_view text) {
  constexpr std::size_t kMax = 80;
  return "\"" + std::string(text.substr(0, kMax)) + (text.size() > kMax ? "...\"" : "\"");
}

// Host names as DNS writes them (international names in their ASCII form)
// or IP addresses. The address parser takes any byte in a host, and a
// backslash there reads as a path separator to some HTTP stacks, which would
// send every request, credentials included, to another host.
bool isPlainHost(std::string_view host) {
  const bool ipv6 = host.find(':') != std::string_view::npos;
  return std::all_of(host.begin(), host.end(), [ipv6](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || (ipv6 && c == ':');
  });
}

std::optional<platform::Url> parseDomain(const std::string& text) {
  if (text.empty()) return std::nullopt;
  auto url = platform::Url::tryParse(text);
  if (!url || !url->hasAuthority || url->host.empty() || (url->scheme != "http" && url->scheme != "https")) {
    Tracer::add("PreloadContext.parseXML: domain is not an http or https address:", shown(text));
    return std::nullopt;
  }
  if (!isPlainHost(url->host)) {
    Tracer::add("PreloadContext.parseXML: the domain's host is not a plain host name:", shown(text));
    return std::nullopt;
  }
  // Only scheme, host and port make the domain; the addresses append their
  // own paths, and a user part would end up in front of the shard.
  if ((!url->path.empty() && url->path != "/") || url->query || url->fragment || !url->userinfo.empty())
    Tracer::add("PreloadContext.parseXML: only the scheme, host and port of the domain are used");
  url->userinfo.clear();
  url->path.clear();
  url->query.reset();
  url->fragment.reset();
  return url;
}

}  // namespace

void PreloadContext::parseXML(const pugi::xml_document& config) {
  const pugi::xml_node root = config.document_element();
  _domain = parseDomain(childText(root, "domain"));
  _serverPathPart = childText(root, "serverPath");
  _rewriterUrlPart = childText(root, "rewriterUrl");
  _isTest = static_cast<bool>(root.child("test"));
  _authPagePart = childText(root, "authPage");
  _googleId = childText(root, "googleId");
  const std::string shard = childText(root, "defaultShard");
  _hasShard = !shard.empty();
  if (_hasShard && !isHostLabel(shard)) {
    Tracer::add("PreloadContext.parseXML: defaultShard is not a host label, shards are off:", shown(shard));
    _hasShard = false;
  }
  _shard = _hasShard ? shard + "." : std::string();
}

void PreloadContext::replaceShard(const std::optional<std::string>& shard) {
  if (!_hasShard || !shard || shard->empty()) return;
  if (!isHostLabel(*shard)) {
    Tracer::add("PreloadContext.replaceShard: ignored a shard that is not a host label:", shown(*shard));
    return;
  }
  _shard = *shard + ".";
}

std::optional<std::string> PreloadContext::domain() const {
  if (!_domain) return std::nullopt;
  const bool ipv6 = _domain->host.find(':') != std::string::npos;
  std::string out = _domain->scheme + "://" + _shard + (ipv6 ? "[" + _domain->host + "]" : _domain->host);
  if (_domain->port) out += ":" + std::to_string(*_domain->port);
  return out;
}

std::optional<std::string> PreloadContext::authPage() const {
  auto d = domain();
  return d ? std::optional<std::string>(*d + _authPagePart) : std::nullopt;
}

std::optional<std::string> PreloadContext::rewriterUrl() const {
  auto d = domain();
  return d ? std::optional<std::string>(*d + _rewriterUrlPart) : std::nullopt;
}

std::optional<std::string> PreloadContext::serverPath() const {
  auto d = domain();
  return d ? std::optional<std::string>(*d + _serverPathPart) : std::nullopt;
}

}  // namespace vorn::core
