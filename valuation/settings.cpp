#include "settings.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace valuation {

namespace {

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

// Reads a number attribute when it is present and numeric; anything else keeps the default.
void ReadNumber(xmlNode* node, const char* name, double& value) {
  std::unique_ptr<xmlChar, XmlFree> text(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
  if (!text) return;
  const char* begin = reinterpret_cast<const char*>(text.get());
  char* end = nullptr;
  const double parsed = std::strtod(begin, &end);
  if (end != begin && *end == '\0') value = parsed;
}

void ReadNumber(xmlNode* node, const char* name, int& value) {
  double parsed = value;
  ReadNumber(node, name, parsed);
  value = static_cast<int>(parsed);
}

bool Is(xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && name == reinterpret_cast<const char*>(node->name);
}

}  // namespace

Settings& CurrentSettings() {
  static Settings settings;
  return settings;
}

bool LoadSettings(const std::string& native_path, Settings& settings, std::string& error) {
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadFile(native_path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    error = "cannot read " + native_path;
    return false;
  }
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr || !Is(root, "filters")) {
    error = native_path + ": the root element is not <filters>";
    return false;
  }
  Settings read = settings;
  for (xmlNode* node = root->children; node != nullptr; node = node->next) {
    if (Is(node, "frame")) {
      ReadNumber(node, "ms", read.FrameMs);
      ReadNumber(node, "hop", read.HopMs);
      ReadNumber(node, "preemphasis", read.PreEmphasis);
    } else if (Is(node, "mel")) {
      ReadNumber(node, "bands", read.MelBands);
      ReadNumber(node, "low", read.LowHz);
      ReadNumber(node, "high", read.HighHz);
    } else if (Is(node, "cepstrum")) {
      ReadNumber(node, "count", read.Cepstra);
    } else if (Is(node, "silence")) {
      ReadNumber(node, "db", read.SilenceDb);
    } else if (Is(node, "mark")) {
      ReadNumber(node, "best", read.BestDistance);
      ReadNumber(node, "worst", read.WorstDistance);
    } else if (Is(node, "rate")) {
      ReadNumber(node, "default", read.DefaultRate);
    }
  }
  // Values that would make the analysis meaningless are refused as a whole.
  if (read.FrameMs < 5 || read.FrameMs > 100 || read.HopMs < 1 || read.HopMs > read.FrameMs || read.MelBands < 4 ||
      read.MelBands > 128 || read.Cepstra < 2 || read.Cepstra >= read.MelBands || read.LowHz < 0 ||
      read.HighHz <= read.LowHz || read.WorstDistance <= read.BestDistance || read.DefaultRate < 1000 ||
      read.PreEmphasis < 0 || read.PreEmphasis >= 1 || read.SilenceDb <= 0) {
    error = native_path + ": a value is out of range";
    return false;
  }
  settings = read;
  return true;
}

}  // namespace valuation
