#pragma once
// XmlDocument, XmlNode, XmlParseError: XML documents, loaded from a file or a text, with the
// parse error with its reason and line, nodes by XPath, attributes and text. Texts come out as
// UTF-16, as the document holds them; callers convert to the 8-bit form where they keep 8-bit
// strings.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace platform {

// A node inside a document; valid while its document lives. A null node answers every
// question with an empty result.
class XmlNode {
 public:
  XmlNode() = default;
  explicit XmlNode(_xmlNode* node) : node_(node) {}

  explicit operator bool() const { return node_ != nullptr; }
  std::u16string Name() const;
  bool HasAttribute(std::string_view name) const;
  // Empty when absent.
  std::u16string Attribute(std::string_view name) const;
  // The text of the node and all its descendants, as MSXML's text property gives it.
  std::u16string Text() const;
  XmlNode SelectSingleNode(std::string_view xpath) const;
  std::vector<XmlNode> SelectNodes(std::string_view xpath) const;
  // Element children in document order.
  std::vector<XmlNode> Children() const;

 private:
  _xmlNode* node_ = nullptr;
};

struct XmlParseError {
  std::string reason;  // empty when the last load succeeded
  int line = 0;

  // The reason, and the line when it is known: "reason (line N)".
  std::string Text() const { return line > 0 ? reason + " (line " + std::to_string(line) + ")" : reason; }
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // False when the file cannot be read or parsed; ParseError() then tells why.
  bool Load(const std::string& native_path);
  bool LoadXml(std::string_view text);
  bool Loaded() const { return doc_ != nullptr; }
  const XmlParseError& ParseError() const { return error_; }

  XmlNode DocumentElement() const;
  XmlNode SelectSingleNode(std::string_view xpath) const;
  std::vector<XmlNode> SelectNodes(std::string_view xpath) const;

 private:
  bool Adopt(_xmlDoc* doc);

  struct DocDeleter {
    void operator()(_xmlDoc* doc) const;
  };
  std::unique_ptr<_xmlDoc, DocDeleter> doc_;
  XmlParseError error_;
};

}  // namespace platform
