// LoadSettings, CurrentSettings: the Settings read from Filters.xml.
#include "settings.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string_view>

namespace valuation {

namespace {

// Filters.xml holds a dozen values.
constexpr off_t kLargestSettingsFile = 1 << 20;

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
  // "nan" passes every range check, and "inf" is no setting either: both count as no number.
  if (end != begin && *end == '\0' && std::isfinite(parsed)) value = parsed;
}

void ReadNumber(xmlNode* node, const char* name, int& value) {
  double parsed = value;
  ReadNumber(node, name, parsed);
  // Beyond the range of int the range checks refuse it; the conversion must not overflow first.
  value = static_cast<int>(std::clamp(parsed, static_cast<double>(std::numeric_limits<int>::min()),
                                      static_cast<double>(std::numeric_limits<int>::max())));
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
  // Opening a named pipe would wait for a writer, and a device may never end.
  struct stat status {};
  if (::stat(native_path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    error = native_path + " is not a regular file";
    return false;
  }
  if (status.st_size > kLargestSettingsFile) {
    error = native_path + " is larger than any settings file";
    return false;
  }
  // Parsed from its bytes as they stand: the parser's own file reader would unpack a compressed
  // file of a few kilobytes to gigabytes.
  std::ifstream file(native_path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::unique_ptr<xmlDoc, DocFree> doc;
  if (file.is_open() && !text.empty())
    doc.reset(xmlReadMemory(text.data(), static_cast<int>(text.size()), native_path.c_str(), nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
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
      ReadNumber(node, "ms", read.frame_ms);
      ReadNumber(node, "hop", read.hop_ms);
      ReadNumber(node, "preemphasis", read.pre_emphasis);
    } else if (Is(node, "mel")) {
      ReadNumber(node, "bands", read.envelope_points);
      ReadNumber(node, "low", read.low_hz);
      ReadNumber(node, "high", read.high_hz);
      ReadNumber(node, "floor", read.envelope_floor_db);
    } else if (Is(node, "cepstrum")) {
      ReadNumber(node, "count", read.cepstra);
    } else if (Is(node, "speech")) {
      ReadNumber(node, "above", read.speech_above_noise_db);
      ReadNumber(node, "depth", read.depth_db);
    } else if (Is(node, "marks")) {
      // "mark" with "best" and "worst" scaled an earlier distance and is left alone.
      ReadNumber(node, "ten", read.distance_for_ten);
      ReadNumber(node, "zero", read.distance_for_zero);
    } else if (Is(node, "rate")) {
      ReadNumber(node, "default", read.default_rate);
    }
  }
  // Values that would make the analysis meaningless are refused as a whole.
  if (read.frame_ms < 5 || read.frame_ms > 100 || read.hop_ms < 1 || read.hop_ms > read.frame_ms ||
      read.envelope_points < 8 || read.envelope_points > 128 || read.cepstra < 2 ||
      read.cepstra >= read.envelope_points || read.low_hz < 50 || read.high_hz <= read.low_hz * 2 ||
      read.high_hz > 8000 || read.distance_for_zero <= read.distance_for_ten || read.default_rate < 8000 ||
      read.default_rate > 192000 || read.pre_emphasis < 0 || read.pre_emphasis >= 1 || read.speech_above_noise_db < 3 ||
      read.speech_above_noise_db > 40 || read.depth_db < 20 || read.depth_db > 90 || read.envelope_floor_db < 10 ||
      read.envelope_floor_db > 90) {
    error = native_path + ": a value is out of range";
    return false;
  }
  settings = read;
  return true;
}

}  // namespace valuation
