// A small, strict reader of XML documents for the tests of the pictures: it
// accepts only well-formed XML (one root, matching tags, quoted and unique
// attributes, known entities) and gives back the element tree.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvaro::testing {

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attrs;  // values with entities decoded
  std::vector<std::unique_ptr<XmlElement>> children;
  std::string text;  // character data directly inside, entities decoded

  [[nodiscard]] const std::string& attr(const std::string& key) const;
  [[nodiscard]] const XmlElement* child(const std::string& element_name) const;
  [[nodiscard]] const XmlElement* find_id(const std::string& id) const;
};

struct XmlResult {
  std::unique_ptr<XmlElement> root;
  std::string error;  // empty when the document is well formed
};

XmlResult parse_xml(const std::string& document);

}  // namespace kelvaro::testing
