// HtmlDocument and the element calls: pages parsed with libxml2, read and changed as a browser
// would.
#include "platform/headless/htmldom.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "platform/files/textcodec.h"
#include "platform/gui/browser.h"
#include "platform/xml/xmldoc.h"

namespace platform::headless {
namespace {

// Recovers from malformed markup, prints no errors or warnings and fetches nothing from the
// network.
constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// Deleters for unique_ptr over the libxml2 objects used here.
struct XmlFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
  void operator()(xmlOutputBuffer* buffer) const { xmlOutputBufferClose(buffer); }
  void operator()(xmlURI* uri) const { xmlFreeURI(uri); }
};

// ASCII lowercase; a node with no name gives "".
std::string LowerName(const _xmlNode* node) {
  std::string name = node->name != nullptr ? Chars(node->name) : "";
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool IsElement(const xmlNode* node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

bool NameIn(const std::string& name, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* candidate) { return name == candidate; });
}

void RemoveChildren(xmlNode* element) {
  xmlNode* child = element->children;
  // The next sibling is saved first because unlinking clears the child's links.
  while (child != nullptr) {
    xmlNode* next = child->next;
    xmlUnlinkNode(child);
    xmlFreeNode(child);
    child = next;
  }
}

std::string Serialize(xmlDoc* doc, const xmlNode* node) {
  // Without an encoder the buffer keeps libxml2's own form, which is UTF-8.
  std::unique_ptr<xmlOutputBuffer, XmlFree> buffer(xmlAllocOutputBuffer(nullptr));
  if (!buffer) return {};
  // Format 0 adds no indentation or line breaks.
  htmlNodeDumpFormatOutput(buffer.get(), doc, const_cast<xmlNode*>(node), "UTF-8", 0);
  xmlOutputBufferFlush(buffer.get());
  const xmlChar* content = xmlOutputBufferGetContent(buffer.get());
  // The length comes from the buffer's size, not from a terminator.
  return content == nullptr ? std::string() : std::string(Chars(content), xmlOutputBufferGetSize(buffer.get()));
}

// ---- Rendered text -------------------------------------------------------------------------
// Follows the rendering rules that browsers apply for innerText: the pieces of text in document
// order, with "required line breaks" around blocks that collapse with one another and vanish at
// the start and the end.

struct TextPiece {
  std::u16string text;
  int required_breaks = 0;   // a break request instead of text
  bool collapsible = false;  // white space that collapses with its neighbours
};

bool IsCollapsibleSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Each run of collapsible white space becomes one space: "a \n\t b" gives "a b". One leading or
// trailing space can remain, and JoinPieces drops it where it meets a line start or other space.
std::u16string CollapseSpaces(std::u16string_view text) {
  std::u16string collapsed;
  bool in_space = false;
  for (const char16_t c : text) {
    if (IsCollapsibleSpace(c)) {
      if (!in_space) collapsed.push_back(u' ');
      in_space = true;
    } else {
      collapsed.push_back(c);
      in_space = false;
    }
  }
  return collapsed;
}

// Hidden by the hidden attribute, or by a style that holds display:none once blanks are removed
// and letters lowered: "Display : None" counts.
bool IsHidden(const xmlNode* element) {
  if (xmlHasProp(const_cast<xmlNode*>(element), Xml("hidden")) != nullptr) return true;
  std::unique_ptr<xmlChar, XmlFree> style(xmlGetProp(element, Xml("style")));
  if (!style) return false;
  std::string compact;
  for (const char* c = Chars(style.get()); *c != '\0'; ++c) {
    if (!std::isspace(static_cast<unsigned char>(*c))) compact.push_back(static_cast<char>(std::tolower(*c)));
  }
  return compact.find("display:none") != std::string::npos;
}

// These elements are skipped together with all their content.
bool IsNotRendered(const std::string& name) {
  return NameIn(name, {"script", "style", "head", "title", "noscript", "template", "textarea", "select", "iframe",
                       "object", "meta", "link"});
}

bool IsBlock(const std::string& name) {
  return NameIn(
      name, {"html",      "body",   "address", "article", "aside",   "blockquote", "center",   "caption",    "dd",
             "details",   "dialog", "dir",     "div",     "dl",      "dt",         "fieldset", "figcaption", "figure",
             "footer",    "form",   "h1",      "h2",      "h3",      "h4",         "h5",       "h6",         "header",
             "hgroup",    "hr",     "legend",  "li",      "listing", "main",       "menu",     "nav",        "ol",
             "plaintext", "pre",    "section", "summary", "table",   "ul",         "xmp"});
}

bool IsPreformatted(const std::string& name) { return NameIn(name, {"pre", "listing", "plaintext", "xmp"}); }

const xmlNode* NextElementSibling(const xmlNode* node) {
  for (const xmlNode* next = node->next; next != nullptr; next = next->next) {
    if (IsElement(next)) return next;
  }
  return nullptr;
}

bool ContainsRow(const xmlNode* group) {
  for (const xmlNode* child = group->children; child != nullptr; child = child->next) {
    if (IsElement(child) && LowerName(child) == "tr") return true;
  }
  return false;
}

// A row is the last of its table when no row follows it in its group or in a later group.
bool IsLastRow(const xmlNode* row) {
  for (const xmlNode* next = NextElementSibling(row); next != nullptr; next = NextElementSibling(next)) {
    if (LowerName(next) == "tr") return false;
  }
  const xmlNode* group = row->parent;
  // A row directly in its table, or with no element parent, is last once no row follows it.
  if (group == nullptr || !IsElement(group) || LowerName(group) == "table") return true;
  for (const xmlNode* next = NextElementSibling(group); next != nullptr; next = NextElementSibling(next)) {
    if (ContainsRow(next)) return false;
  }
  return true;
}

bool IsLastCell(const xmlNode* cell) {
  for (const xmlNode* next = NextElementSibling(cell); next != nullptr; next = NextElementSibling(next)) {
    const std::string name = LowerName(next);
    if (name == "td" || name == "th") return false;
  }
  return true;
}

// Text nodes become pieces, collapsible unless preformatted. Elements request 2 breaks around p
// and headings and 1 around other blocks. Cells get a tab unless last in their row, and rows a
// newline unless last in their table.
void CollectPieces(const xmlNode* node, bool preformatted, std::vector<TextPiece>& pieces) {
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    std::u16string text = Utf8ToUtf16(node->content != nullptr ? Chars(node->content) : "");
    if (preformatted) {
      pieces.push_back({std::move(text), 0, false});
    } else {
      pieces.push_back({CollapseSpaces(text), 0, true});
    }
    return;
  }
  if (!IsElement(node)) return;
  const std::string name = LowerName(node);
  if (IsNotRendered(name) || IsHidden(node)) return;
  if (name == "br") {
    pieces.push_back({u"\n", 0, false});
    return;
  }
  // Paragraphs and headings stand apart by an empty line, as their margins show them.
  const bool spaced = NameIn(name, {"p", "h1", "h2", "h3", "h4", "h5", "h6"});
  const int breaks = spaced ? 2 : (IsBlock(name) ? 1 : 0);
  // The same request is pushed on both sides, so a block's text is cut off from what comes before
  // and after it.
  if (breaks > 0) pieces.push_back({u"", breaks, false});
  const bool children_preformatted = preformatted || IsPreformatted(name);
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    CollectPieces(child, children_preformatted, pieces);
  }
  if ((name == "td" || name == "th") && !IsLastCell(node)) pieces.push_back({u"\t", 0, false});
  if (name == "tr" && !IsLastRow(node)) pieces.push_back({u"\n", 0, false});
  if (breaks > 0) pieces.push_back({u"", breaks, false});
}

void TrimTrailingSpaces(std::u16string& text) {
  while (!text.empty() && text.back() == u' ') text.pop_back();
}

void TrimTrailingLineEnds(std::u16string& text) {
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\n')) text.pop_back();
}

// Consecutive break requests take their maximum rather than their sum, so nested blocks give a
// single break. Requests before the first text or after the last are dropped. "<p>a</p><p> b</p>"
// gives "a\n\nb", then "a\r\n\r\nb".
std::u16string JoinPieces(const std::vector<TextPiece>& pieces) {
  std::u16string text;
  int pending_breaks = 0;
  for (const TextPiece& piece : pieces) {
    if (piece.required_breaks > 0) {
      pending_breaks = std::max(pending_breaks, piece.required_breaks);
      continue;
    }
    // An empty piece is skipped and leaves pending breaks in place for the next text.
    if (piece.text.empty()) continue;
    if (pending_breaks > 0) {
      if (!text.empty()) {
        TrimTrailingSpaces(text);
        text.append(static_cast<size_t>(pending_breaks), u'\n');
      }
      pending_breaks = 0;
    }
    std::u16string_view addition = piece.text;
    // A collapsible leading space is dropped at the start, after a space or after a line end.
    if (piece.collapsible && addition.front() == u' ' &&
        (text.empty() || text.back() == u' ' || text.back() == u'\n')) {
      addition.remove_prefix(1);
    }
    if (addition.empty()) continue;
    // A newline from br or tr removes spaces left at the end of the line.
    if (addition == u"\n") TrimTrailingSpaces(text);
    text.append(addition);
  }
  TrimTrailingLineEnds(text);
  std::u16string lines;
  // Each LF becomes CRLF, and each no-break space becomes a plain space.
  for (const char16_t c : text) {
    if (c == u'\n') lines.push_back(u'\r');
    lines.push_back(c == u'\u00A0' ? u' ' : c);
  }
  return lines;
}

// Escapes what a URL cannot hold as it stands (blanks, quotes, bytes above ASCII) and turns
// backslashes into slashes, as a browser does before it resolves a reference.
std::string EscapeReference(std::string_view reference) {
  std::string escaped;
  for (const char c : reference) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      escaped.push_back('/');
    } else if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '^' || c == '`' || c == '{' ||
               c == '|' || c == '}') {
      // Bytes above ASCII are escaped one by one, so a multi-byte UTF-8 character becomes several
      // escapes.
      AppendPercentEscaped(escaped, byte);
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

// Courses were written for the Cyrillic code page: a page that declares no encoding (no
// byte-order mark, no charset in its head) is read as Windows-1251, as the desktop panes do.
const char* DefaultEncoding(std::string_view bytes) {
  // A byte-order mark lets libxml2 detect the encoding itself.
  if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) return nullptr;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return nullptr;
  // Only the first 2048 bytes are checked, lowercased, and any "charset" or "encoding=" there
  // counts as a declaration.
  std::string head(bytes.substr(0, 2048));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (head.find("charset") != std::string::npos || head.find("encoding=") != std::string::npos) return nullptr;
  return "windows-1251";
}

}  // namespace

// ---- HtmlDocument --------------------------------------------------------------------------

void HtmlDocument::DocDeleter::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

HtmlDocument::HtmlDocument(_xmlDoc* doc, std::string url) : doc_(doc), url_(std::move(url)) {}
HtmlDocument::~HtmlDocument() = default;

// Empty bytes or a failed parse give an empty document with no DTD, so the document pointer is
// never null. The url becomes the document's base.
std::unique_ptr<HtmlDocument> HtmlDocument::Parse(std::string_view bytes, std::string url) {
  xmlDoc* doc = nullptr;
  if (!bytes.empty()) {
    doc = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), url.c_str(), DefaultEncoding(bytes),
                         kParseOptions);
  }
  if (doc == nullptr) doc = htmlNewDocNoDtD(nullptr, nullptr);
  return std::unique_ptr<HtmlDocument>(new HtmlDocument(doc, std::move(url)));
}

std::unique_ptr<HtmlDocument> HtmlDocument::Blank(std::string url) { return Parse({}, std::move(url)); }

// Walks depth-first in document order from the root element without recursion, and returns the
// first element whose id matches. Entities in the value are resolved before comparing. The walk
// climbs through parents when siblings run out and stops at the document node.
_xmlNode* HtmlDocument::ElementById(std::string_view id) const {
  xmlNode* node = xmlDocGetRootElement(doc_.get());
  while (node != nullptr) {
    if (IsElement(node)) {
      const xmlAttr* attribute = xmlHasProp(node, Xml("id"));
      if (attribute != nullptr) {
        std::unique_ptr<xmlChar, XmlFree> value(xmlNodeListGetString(doc_.get(), attribute->children, 1));
        if (value && std::string_view(Chars(value.get())) == id) return node;
      }
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
    }
    while (node != nullptr && node->next == nullptr) {
      node = node->parent;
      if (node != nullptr && node->type == XML_HTML_DOCUMENT_NODE) node = nullptr;
    }
    if (node != nullptr) node = node->next;
  }
  return nullptr;
}

// Every top-level node of the document is serialized and joined, not only the root element.
std::string HtmlDocument::Html() const {
  std::string html;
  for (const xmlNode* child = doc_->children; child != nullptr; child = child->next) {
    html += Serialize(doc_.get(), child);
  }
  return html;
}

// ---- Element calls -------------------------------------------------------------------------

std::u16string TagName(const _xmlNode* element) {
  // Only ASCII letters are raised to capitals, as in a DOM tagName.
  std::u16string name = Utf8ToUtf16(element->name != nullptr ? Chars(element->name) : "");
  for (char16_t& c : name) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return name;
}

// Serializes the children only, without the element's own tags.
std::u16string InnerHtml(const _xmlNode* element) {
  std::string html;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    html += Serialize(element->doc, child);
  }
  return Utf8ToUtf16(html);
}

void SetInnerHtml(_xmlNode* element, std::u16string_view html) {
  // The fragment is parsed as the body of a page of its own, then copied in.
  const std::string page = "<html><body>" + Utf16ToUtf8(html) + "</body></html>";
  std::unique_ptr<xmlDoc, XmlFree> fragment(
      htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8", kParseOptions));
  // The old children go even when parsing fails, leaving the element empty.
  RemoveChildren(element);
  if (!fragment) return;
  const xmlNode* body = nullptr;
  // Follows first children down until a body element; when none is reached, nothing is added.
  for (const xmlNode* node = xmlDocGetRootElement(fragment.get()); node != nullptr && body == nullptr;) {
    if (IsElement(node) && LowerName(node) == "body") {
      body = node;
    } else {
      node = node->children;
    }
  }
  if (body == nullptr) return;
  for (const xmlNode* child = body->children; child != nullptr; child = child->next) {
    // Each child is copied deeply into the element's document, and a copy that cannot be added is
    // freed.
    xmlNode* copy = xmlDocCopyNode(const_cast<xmlNode*>(child), element->doc, 1);
    if (copy != nullptr && xmlAddChild(element, copy) == nullptr) xmlFreeNode(copy);
  }
}

std::u16string RenderedText(const _xmlNode* element) {
  std::vector<TextPiece> pieces;
  bool preformatted = false;
  // Any preformatted ancestor makes the whole text preformatted.
  for (const xmlNode* ancestor = element->parent; IsElement(ancestor); ancestor = ancestor->parent) {
    if (IsPreformatted(LowerName(ancestor))) preformatted = true;
  }
  // The element's own kind does not matter for its text, only its content's.
  const std::string name = LowerName(element);
  // A br alone reads as one line break.
  if (name == "br") return u"\r\n";
  const bool inner_preformatted = preformatted || IsPreformatted(name);
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    CollectPieces(child, inner_preformatted, pieces);
  }
  return JoinPieces(pieces);
}

// Each CR, LF or CRLF becomes a br, and the runs between them text nodes. "a\r\nb\n" gives a, br,
// b, br; an empty text leaves the element empty.
void SetInnerText(_xmlNode* element, std::u16string_view text) {
  RemoveChildren(element);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) {
      const std::string line = Utf16ToUtf8(text.substr(start, end - start));
      xmlNode* node = xmlNewDocTextLen(element->doc, Xml(line.c_str()), static_cast<int>(line.size()));
      if (node != nullptr && xmlAddChild(element, node) == nullptr) xmlFreeNode(node);
    }
    if (end == text.size()) break;
    xmlNode* line_break = xmlNewDocNode(element->doc, nullptr, Xml("br"), nullptr);
    if (line_break != nullptr && xmlAddChild(element, line_break) == nullptr) xmlFreeNode(line_break);
    start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
  }
}

std::optional<std::u16string> Attribute(const _xmlNode* element, const char* name) {
  const XmlNode node(const_cast<_xmlNode*>(element));
  // Nullopt when absent, so callers can tell a missing attribute from an empty one.
  if (!node.HasAttribute(name)) return std::nullopt;
  return node.Attribute(name);
}

void SetAttribute(_xmlNode* element, const char* name, std::u16string_view value) {
  // Sets the attribute or replaces its value.
  xmlSetProp(element, Xml(name), Xml(Utf16ToUtf8(value).c_str()));
}

void RemoveAttribute(_xmlNode* element, const char* name) { xmlUnsetProp(element, Xml(name)); }

std::u16string TextContent(const _xmlNode* element) { return XmlNode(const_cast<_xmlNode*>(element)).Text(); }

void SetTextContent(_xmlNode* element, std::u16string_view text) {
  RemoveChildren(element);
  const std::string content = Utf16ToUtf8(text);
  xmlNode* node = xmlNewDocTextLen(element->doc, Xml(content.c_str()), static_cast<int>(content.size()));
  if (node != nullptr && xmlAddChild(element, node) == nullptr) xmlFreeNode(node);
}

std::u16string ResolveUrl(std::u16string_view reference, const std::string& base) {
  const std::string escaped = EscapeReference(Utf16ToUtf8(reference));
  if (escaped.empty()) return {};
  std::unique_ptr<xmlChar, XmlFree> resolved(xmlBuildURI(Xml(escaped.c_str()), Xml(base.c_str())));
  return Utf8ToUtf16(resolved ? Chars(resolved.get()) : escaped);
}

}  // namespace platform::headless
