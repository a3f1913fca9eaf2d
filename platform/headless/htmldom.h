#pragma once
// HtmlDocument: pages for the headless browser, parsed with libxml2's HTML parser into a
// document that the element calls read and change, as a browser engine's DOM would be.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct _xmlDoc;
struct _xmlNode;

namespace platform::headless {

class HtmlDocument {
 public:
  // The parser recovers from every error, so any bytes give a document. The encoding comes from
  // a byte-order mark or the page's own meta tag; a page that names none is Windows-1251.
  static std::unique_ptr<HtmlDocument> Parse(std::string_view bytes, std::string url);
  // An empty page (what a pane shows for an address it cannot load).
  static std::unique_ptr<HtmlDocument> Blank(std::string url);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  // The address, percent-encoded.
  const std::string& Url() const { return url_; }
  // A jump within the page changes only the fragment.
  void SetUrl(std::string url) { url_ = std::move(url); }
  // The first element in document order whose id attribute is exactly this (UTF-8).
  _xmlNode* ElementById(std::string_view id) const;
  // The whole page as HTML (UTF-8).
  std::string Html() const;

 private:
  HtmlDocument(_xmlDoc* doc, std::string url);
  struct DocDeleter {
    void operator()(_xmlDoc* doc) const;
  };
  std::unique_ptr<_xmlDoc, DocDeleter> doc_;
  std::string url_;
};

// Element calls on an element of an HtmlDocument. Texts are UTF-16, as pages give them.
std::u16string TagName(const _xmlNode* element);
std::u16string InnerHtml(const _xmlNode* element);
void SetInnerHtml(_xmlNode* element, std::u16string_view html);
// The text as a browser renders it: white space collapsed outside preformatted blocks, script
// and style left out, line breaks and block ends as CR LF (around paragraphs and headings two),
// table cells separated by TAB, non-breaking spaces as blanks, no line end at the end. What
// innerText and outerText read.
std::u16string RenderedText(const _xmlNode* element);
// Replaces the content by the text, each line end becoming a <br>.
void SetInnerText(_xmlNode* element, std::u16string_view text);
// Empty when the element has no such attribute.
std::optional<std::u16string> Attribute(const _xmlNode* element, const char* name);
void SetAttribute(_xmlNode* element, const char* name, std::u16string_view value);
void RemoveAttribute(_xmlNode* element, const char* name);
// The text content of the element and everything in it.
std::u16string TextContent(const _xmlNode* element);
void SetTextContent(_xmlNode* element, std::u16string_view text);
// A reference (URL or path) made absolute against a base address and percent-encoded, as a
// browser reports an image's source.
std::u16string ResolveUrl(std::u16string_view reference, const std::string& base);

}  // namespace platform::headless
