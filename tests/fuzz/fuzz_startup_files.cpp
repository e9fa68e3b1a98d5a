// The start-up files: the packaged configuration and the server's version
// file. Input: configuration text, a NUL, version text, a NUL, a shard from
// a sign-in answer (either file may be in the repeat form of FuzzInput.h). Whatever they hold, the configuration yields either no
// domain or an http(s) origin whose host only the shard may extend, and the
// version command always completes, with "v0" or the root element's text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "platform/log/DebugConsole.h"
#include "platform/testing/ManualLoop.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "platform/values/Xml.h"
#include "startup/LoadVersionCommand.h"
#include "core/PreloadContext.h"

using namespace vorn;

namespace {

std::string_view nextPart(std::string_view& rest) {
  auto at = rest.find('\0');
  std::string_view part = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
  return part;
}

bool plainOrigin(const std::string& d) {
  std::string_view v = d;
  if (v.starts_with("https://"))
    v.remove_prefix(8);
  else if (v.starts_with("http://"))
    v.remove_prefix(7);
  else
    return false;
  if (v.empty()) return false;
  for (unsigned char c : v)
    if (c <= ' ' || c >= 0x7f || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (platform::DebugConsole::setStderrEnabled(false), true);
  (void)quiet;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  // Each file may be given in the repeat form, for depth.
  std::string configStorage, versionStorage;
  const std::string_view configPart = nextPart(rest);
  const std::string_view versionPart = nextPart(rest);
  const std::string_view configText = fuzz::expandInput(reinterpret_cast<const std::uint8_t*>(configPart.data()),
                                                        configPart.size(), configStorage);
  const std::string_view versionText = fuzz::expandInput(reinterpret_cast<const std::uint8_t*>(versionPart.data()),
                                                         versionPart.size(), versionStorage);
  const std::string shard(nextPart(rest));

  // Kept from run to run: a loop and a transport cost more to make than a
  // small file costs to read.
  static platform::testing::ManualLoop loop;
  static platform::testing::ScriptedHttpTransport http;
  auto context = std::make_shared<core::PreloadContext>();
  try {
    context->parseXML(*platform::parseXml(configText));
  } catch (const platform::XmlError&) {
  }
  const auto before = context->domain();
  if (before && !plainOrigin(*before)) std::abort();
  context->replaceShard(shard);
  const auto after = context->domain();
  if (before.has_value() != after.has_value()) std::abort();
  if (after && !plainOrigin(*after)) std::abort();
  if (auto sp = context->serverPath(); sp && (!after || !sp->starts_with(*after))) std::abort();

  http.setFallback(platform::testing::ScriptedHttpTransport::Answer::ok(std::string(versionText)));
  auto cmd = std::make_shared<startup::LoadVersionCommand>(context);
  cmd->execute();
  for (int i = 0; i < 20 && !cmd->ended(); ++i) loop.advance(1);
  if (cmd->state() != platform::AsyncCommand::State::Completed) std::abort();
  if (context->version != "v0") {
    auto doc = platform::parseXml(versionText);
    if (context->version != platform::xmlTextContent(doc->document_element())) std::abort();
  }
  return 0;
}
