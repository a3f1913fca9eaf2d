// XmlDocument, XmlNode: documents parsed with libxml2, XPath queries and the first parse error.
#include "platform/xml/xmldoc.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/file_kind.h"
#include "platform/files/filelock.h"
#include "platform/files/textcodec.h"

namespace platform {
namespace {

std::u16string FromXml(const xmlChar* text) {
  return text == nullptr ? std::u16string() : Utf8ToUtf16(reinterpret_cast<const char*>(text));
}

struct XmlFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

std::vector<XmlNode> Evaluate(xmlDoc* doc, xmlNode* context_node, std::string_view xpath, bool first_only) {
  std::vector<XmlNode> found;
  if (doc == nullptr) return found;
  std::unique_ptr<xmlXPathContext, XmlFree> context(xmlXPathNewContext(doc));
  if (!context) return found;
  context->node = context_node;
  const std::string expression(xpath);
  std::unique_ptr<xmlXPathObject, XmlFree> result(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context.get()));
  if (!result || result->type != XPATH_NODESET || result->nodesetval == nullptr) return found;
  const int count = result->nodesetval->nodeNr;
  for (int i = 0; i < count; ++i) {
    found.emplace_back(result->nodesetval->nodeTab[i]);
    if (first_only) break;
  }
  return found;
}

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;

XmlParseError FromError(const xmlError* error) {
  XmlParseError result;
  if (error == nullptr || error->code == XML_ERR_OK) return result;
  std::string message = error->message != nullptr ? error->message : "parse error";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  result.reason = message;
  result.line = error->line;
  return result;
}

// The parser goes on after a well-formedness error and reports what follows from it (often
// "Premature end of data" at the last line), so the first error is the one that tells the
// author where to look. The collector sees the errors of the parse it is installed around.
class FirstErrorCollector {
 public:
  FirstErrorCollector() { xmlSetStructuredErrorFunc(this, &FirstErrorCollector::Collect); }
  ~FirstErrorCollector() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
  FirstErrorCollector(const FirstErrorCollector&) = delete;
  FirstErrorCollector& operator=(const FirstErrorCollector&) = delete;

  // The first error seen, else the context's last one.
  XmlParseError ErrorOf(xmlParserCtxtPtr context) const {
    return first_.reason.empty() ? FromError(xmlCtxtGetLastError(context)) : first_;
  }

 private:
  static void Collect(void* self, xmlErrorPtr error) {
    auto* collector = static_cast<FirstErrorCollector*>(self);
    if (collector->first_.reason.empty() && error != nullptr && error->level >= XML_ERR_ERROR) {
      collector->first_ = FromError(error);
    }
  }
  XmlParseError first_;
};

}  // namespace

std::u16string XmlNode::Name() const { return node_ ? FromXml(node_->name) : std::u16string(); }

bool XmlNode::HasAttribute(std::string_view name) const {
  return node_ && xmlHasProp(node_, reinterpret_cast<const xmlChar*>(std::string(name).c_str())) != nullptr;
}

std::u16string XmlNode::Attribute(std::string_view name) const {
  if (!node_) return {};
  std::unique_ptr<xmlChar, XmlFree> value(
      xmlGetProp(node_, reinterpret_cast<const xmlChar*>(std::string(name).c_str())));
  return FromXml(value.get());
}

std::u16string XmlNode::Text() const {
  if (!node_) return {};
  std::unique_ptr<xmlChar, XmlFree> content(xmlNodeGetContent(node_));
  return FromXml(content.get());
}

XmlNode XmlNode::SelectSingleNode(std::string_view xpath) const {
  if (!node_) return {};
  auto found = Evaluate(node_->doc, node_, xpath, true);
  return found.empty() ? XmlNode() : found.front();
}

std::vector<XmlNode> XmlNode::SelectNodes(std::string_view xpath) const {
  return node_ ? Evaluate(node_->doc, node_, xpath, false) : std::vector<XmlNode>();
}

std::vector<XmlNode> XmlNode::Children() const {
  std::vector<XmlNode> children;
  if (!node_) return children;
  for (xmlNode* child = node_->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) children.emplace_back(child);
  }
  return children;
}

void XmlDocument::DocDeleter::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;

bool XmlDocument::Adopt(_xmlDoc* doc) {
  doc_.reset(doc);
  if (doc == nullptr && error_.reason.empty()) error_.reason = "The document could not be read";
  return doc != nullptr;
}

bool XmlDocument::Load(const std::string& native_path) {
  error_ = {};
  // The file is read as it is and parsed from memory: the parser's own file reader unpacks a
  // gzip or xz file, and a course file of a few kilobytes could then unpack to gigabytes. A
  // device or a named pipe would be read for ever or wait for a writer, and a sparse file claiming
  // gigabytes would take all of them in memory: ReadWholeFile refuses them all unread.
  errno = 0;
  const std::optional<std::string> bytes = ReadWholeFile(native_path);
  if (!bytes) {
    const int error = errno != 0 ? errno : EIO;
    const std::string kind = NotAFileReason(native_path);
    error_.reason = "Cannot read " + native_path + ": " +
                    (!kind.empty()    ? "it is " + kind + ", not a file"
                     : error == EFBIG ? "it is " + LargerThanWholeFileLimit()
                                      : std::string(std::strerror(error)));
    return Adopt(nullptr);
  }
  const std::string& text = *bytes;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return Adopt(nullptr);
  const FirstErrorCollector errors;
  xmlDoc* doc = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), native_path.c_str(), nullptr,
                                  kParseOptions);
  if (doc == nullptr) error_ = errors.ErrorOf(context);
  xmlFreeParserCtxt(context);
  return Adopt(doc);
}

bool XmlDocument::LoadXml(std::string_view text) {
  error_ = {};
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return Adopt(nullptr);
  const FirstErrorCollector errors;
  xmlDoc* doc = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
  if (doc == nullptr) error_ = errors.ErrorOf(context);
  xmlFreeParserCtxt(context);
  return Adopt(doc);
}

XmlNode XmlDocument::DocumentElement() const { return doc_ ? XmlNode(xmlDocGetRootElement(doc_.get())) : XmlNode(); }

XmlNode XmlDocument::SelectSingleNode(std::string_view xpath) const {
  auto found = Evaluate(doc_.get(), nullptr, xpath, true);
  return found.empty() ? XmlNode() : found.front();
}

std::vector<XmlNode> XmlDocument::SelectNodes(std::string_view xpath) const {
  return Evaluate(doc_.get(), nullptr, xpath, false);
}

}  // namespace platform
