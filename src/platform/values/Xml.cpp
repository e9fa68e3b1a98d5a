#include "platform/values/Xml.h"

namespace vorn::platform {

std::shared_ptr<pugi::xml_document> parseXml(std::string_view text) {
  auto doc = std::make_shared<pugi::xml_document>();
  auto res = doc->load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                              pugi::encoding_utf8);
  if (!res) throw XmlError(std::string("invalid XML at byte ") + std::to_string(res.offset) + ": " + res.description());
  if (!doc->document_element()) throw XmlError("invalid XML: no root element");
  int roots = 0;
  for (auto n = doc->first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) ++roots;
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
      throw XmlError("invalid XML: text outside the root element");
  }
  if (roots != 1) throw XmlError("invalid XML: more than one root element");
  return doc;
}

std::string xmlTextContent(const pugi::xml_node& node) {
  std::string out;
  for (auto n = node.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
      out += n.value();
    else if (n.type() == pugi::node_element)
      out += xmlTextContent(n);
  }
  return out;
}

}  // namespace vorn::platform
