/*
 * Loads XML through pugixml, accepts it only with a single root element and bounded nesting, and
 * collects the text below a node. Both tree walks follow child, sibling and parent links instead
 * of recursing, so deep input costs no stack.
 */
#include "platform/values/Xml.h"

namespace vorn::platform {

namespace {

bool isText(const pugi::xml_node& n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// The next node after n in document order below top, or an empty node.
pugi::xml_node nextInOrder(pugi::xml_node n, const pugi::xml_node& top, bool descend) {
  // Reaching top while climbing ends the walk, so siblings of top are never visited.
  if (descend && n.first_child()) return n.first_child();
  while (n != top) {
    if (n.next_sibling()) return n.next_sibling();
    n = n.parent();
  }
  return pugi::xml_node();
}

// How deep elements nest below the document (stopping once past stopAbove),
// counted without recursion: only documents and elements have children.
int elementDepth(const pugi::xml_document& doc, int stopAbove) {
  int depth = 0, deepest = 0;
  pugi::xml_node n = doc.first_child();
  while (n) {
    if (n.type() == pugi::node_element) {
      // depth counts the elements open at n; a childless one is closed again at once. For
      // <a><b/><c/></a> it goes 1, 2, 1, 2, 1 and the answer is 2.
      if (++depth > deepest) deepest = depth;
      if (deepest > stopAbove) return deepest;
      if (n.first_child()) {
        n = n.first_child();
        continue;
      }
      --depth;
    }
    // Each climb closes one element, except the step onto the document itself, which ends the
    // count.
    while (!n.next_sibling()) {
      n = n.parent();
      if (n == doc) return deepest;
      --depth;
    }
    n = n.next_sibling();
  }
  return deepest;
}

}  // namespace

std::shared_ptr<pugi::xml_document> parseXml(std::string_view text, int maxDepth) {
  auto doc = std::make_shared<pugi::xml_document>();
  auto res = doc->load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                              pugi::encoding_utf8);
  if (!res) throw XmlError(std::string("invalid XML at byte ") + std::to_string(res.offset) + ": " + res.description());
  if (!doc->document_element()) throw XmlError("invalid XML: no root element");
  int roots = 0;
  for (auto n = doc->first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) ++roots;
    if (isText(n)) throw XmlError("invalid XML: text outside the root element");
  }
  // A missing root was refused above, so a count other than 1 can only mean several.
  if (roots != 1) throw XmlError("invalid XML: more than one root element");
  if (elementDepth(*doc, maxDepth) > maxDepth)
    throw XmlError("XML nested deeper than " + std::to_string(maxDepth) + " elements");
  return doc;
}

std::string xmlTextContent(const pugi::xml_node& node) {
  std::string out;
  if (!node) return out;
  // The walk starts below node, so calling this on a text node itself gives an empty string.
  for (pugi::xml_node n = nextInOrder(node, node, true); n; n = nextInOrder(n, node, n.type() == pugi::node_element)) {
    if (isText(n)) out += n.value();
  }
  return out;
}

}  // namespace vorn::platform
