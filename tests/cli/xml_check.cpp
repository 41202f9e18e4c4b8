/*
 * Parses an XML document held in memory by recursive descent and offers lookups on the resulting
 * tree. parse_xml runs a Reader whose document() skips an optional declaration, reads the root
 * through element() and accepts only white space after it. element() calls itself for nested tags
 * and takes the pieces from name() and chars(), all moving one shared position forward. A failure
 * is noted in a shared error string, which ends the parse; the caller then gets that message and
 * no tree.
 */
#include "tests/cli/xml_check.hpp"

#include <cstdint>

#include "platform/cp437.hpp"

namespace kelvaro::testing {
namespace {

// Good for one pass: pos_ and error_ are not reset. name(), chars() and element() return a value
// even on failure, so their results count only while error_ is empty. The text is held by
// reference and must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}

  XmlResult document() {
    XmlResult r;
    if (s_.compare(0, 5, "<?xml") == 0) {
      const std::size_t end = s_.find("?>");
      if (end == std::string::npos) return fail("unterminated XML declaration");
      pos_ = end + 2;
    }
    skip_space();
    if (!at('<')) return fail("no root element");
    // A comment or DOCTYPE before the root gets this far but is refused inside element(), since
    // '!' cannot begin a name.
    r.root = element();
    if (!error_.empty()) return fail(error_);
    skip_space();
    if (pos_ != s_.size()) return fail("content after the root element");
    return r;
  }

 private:
  // Starts from a fresh result, so a tree half built by element() is dropped and root stays null.
  XmlResult fail(const std::string& why) {
    XmlResult r;
    r.error = why + " at byte " + std::to_string(pos_);
    return r;
  }
  bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  void skip_space() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t' || s_[pos_] == '\r'))
      ++pos_;
  }
  static bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
  }
  std::string name() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && name_char(s_[pos_])) ++pos_;
    if (pos_ == start) error_ = "a name was expected";
    return s_.substr(start, pos_ - start);
  }
  // Character data up to the stop character, entities decoded.
  std::string chars(char stop) {
    std::string out;
    while (pos_ < s_.size() && s_[pos_] != stop) {
      const char c = s_[pos_];
      // Concerns only a raw '<': an &lt; is decoded below and goes straight to the output.
      if (c == '<' && stop != '<') {
        error_ = "'<' in an attribute value";
        return out;
      }
      if (c == '&') {
        const std::size_t semi = s_.find(';', pos_);
        if (semi == std::string::npos) {
          error_ = "unterminated entity";
          return out;
        }
        const std::string ent = s_.substr(pos_ + 1, semi - pos_ - 1);
        if (ent == "amp") {
          out += '&';
        } else if (ent == "lt") {
          out += '<';
        } else if (ent == "gt") {
          out += '>';
        } else if (ent == "quot") {
          out += '"';
        } else if (ent == "apos") {
          out += '\'';
        } else if (ent.size() > 1 && ent[0] == '#') {
          // The size test above makes ent[1] readable. "&#x41;" gives "#x41", so "41" is read in
          // base 16; "&#65;" gives "65" in base 10; both append 'A'.
          const bool hex = ent[1] == 'x';
          const std::uint32_t cp = static_cast<std::uint32_t>(
              std::stoul(ent.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10));
          char buf[4];
          out.append(buf, static_cast<std::size_t>(platform::encode_utf8(cp, buf)));
        } else {
          error_ = "unknown entity &" + ent + ";";
          return out;
        }
        pos_ = semi + 1;
        continue;
      }
      // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as control
      // characters without this cast.
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 && c != '\n' && c != '\t' && c != '\r') {
        error_ = "control character in the document";
        return out;
      }
      out += c;
      ++pos_;
    }
    return out;
  }

  std::unique_ptr<XmlElement> element() {
    auto e = std::make_unique<XmlElement>();
    ++pos_;  // '<'
    e->name = name();
    if (!error_.empty()) return e;
    for (;;) {
      // Remembers where the last token ended, so that a="1"b="2" is refused for its missing space.
      // The ends '/' and '>' are tested first because they need none.
      const std::size_t before = pos_;
      skip_space();
      if (at('/')) {
        ++pos_;
        if (!at('>')) error_ = "'>' expected after '/'";
        ++pos_;
        return e;
      }
      if (at('>')) {
        ++pos_;
        break;
      }
      if (pos_ == before) {
        error_ = "space expected before an attribute";
        return e;
      }
      const std::string key = name();
      if (!error_.empty()) return e;
      if (!at('=')) {
        error_ = "'=' expected after attribute " + key;
        return e;
      }
      ++pos_;
      if (!at('"') && !at('\'')) {
        error_ = "attribute value not quoted";
        return e;
      }
      const char quote = s_[pos_++];
      std::string value = chars(quote);
      if (!error_.empty()) return e;
      if (!at(quote)) {
        error_ = "unterminated attribute value";
        return e;
      }
      ++pos_;
      // emplace leaves an existing entry alone and returns false in second, which reveals the
      // duplicate.
      if (!e->attrs.emplace(key, value).second) {
        error_ = "attribute " + key + " given twice";
        return e;
      }
    }
    for (;;) {
      // Text is gathered across children and comments: <a>x<b/>y</a> gives a the text "xy",
      // without a trace of where b stood.
      e->text += chars('<');
      if (!error_.empty()) return e;
      if (pos_ >= s_.size()) {
        error_ = "element " + e->name + " not closed";
        return e;
      }
      if (s_.compare(pos_, 2, "</") == 0) {
        pos_ += 2;
        const std::string closing = name();
        if (closing != e->name) error_ = "</" + closing + "> closes <" + e->name + ">";
        skip_space();
        if (!at('>')) error_ = "'>' expected";
        ++pos_;
        return e;
      }
      if (s_.compare(pos_, 4, "<!--") == 0) {
        const std::size_t end = s_.find("-->", pos_);
        if (end == std::string::npos) {
          error_ = "unterminated comment";
          return e;
        }
        pos_ = end + 3;
        continue;
      }
      e->children.push_back(element());
      if (!error_.empty()) return e;
    }
  }

  const std::string& s_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

const std::string& XmlElement::attr(const std::string& key) const {
  // Static, so the returned reference stays valid; a missing attribute therefore looks the same as
  // an empty one.
  static const std::string none;
  const auto it = attrs.find(key);
  return it == attrs.end() ? none : it->second;
}

const XmlElement* XmlElement::child(const std::string& element_name) const {
  for (const auto& c : children)
    if (c->name == element_name) return c.get();
  return nullptr;
}

// Searches depth first in document order, this element included, and returns the first match. The
// tree keeps ownership of it.
const XmlElement* XmlElement::find_id(const std::string& id) const {
  if (attr("id") == id) return this;
  for (const auto& c : children)
    if (const XmlElement* found = c->find_id(id)) return found;
  return nullptr;
}

XmlResult parse_xml(const std::string& document) {
  return Reader(document).document();
}

}  // namespace kelvaro::testing
