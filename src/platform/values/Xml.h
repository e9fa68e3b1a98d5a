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

// Throws XmlError for text that is not a well-formed document with a root
// element (an empty text is not a document).
std::shared_ptr<pugi::xml_document> parseXml(std::string_view text);

// The concatenated text of every text and CDATA node below the element.
std::string xmlTextContent(const pugi::xml_node& node);

}  // namespace vorn::platform
