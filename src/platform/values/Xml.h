#pragma once
// XML documents are read with pugixml; parseXml turns malformed input into an
// exception with the parser's description and byte offset.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace vorn::platform {

class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How deep parseXml lets elements nest (the root element is level 1). The
// launcher's own files are two levels deep; the bound keeps every reader of
// a parsed document, ours or the library's, far from the end of the stack.
inline constexpr int kMaxXmlDepth = 256;

// Throws XmlError for text that is not a well-formed document with a root
// element (an empty text is not a document), and XmlError("XML nested deeper
// than N elements") past maxDepth. Parsing never recurses, so any depth ends
// in a document or an error.
std::shared_ptr<pugi::xml_document> parseXml(std::string_view text, int maxDepth = kMaxXmlDepth);

// The concatenated text of every text and CDATA node below the element, in
// document order. Walks without recursion, so it takes any document.
std::string xmlTextContent(const pugi::xml_node& node);

}  // namespace vorn::platform
