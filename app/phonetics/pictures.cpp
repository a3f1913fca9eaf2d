// TPhonView's pictures: envelopes of the sounds, the model and learner pictures with their segment
// borders and labels, the mark picture, and the GIF files the page shows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/course/string_fields.h"
#include "app/options/options.h"
#include "app/phonetics/phonetics_view.h"
#include "app/windows/console_window.h"
#include "platform/files/pathmap.h"
#include "platform/files/strconv.h"
#include "platform/files/textcodec.h"
#include "platform/gui/browser.h"

namespace {

constexpr char kModelPictureBase[] = "orv_i1.GIF";
constexpr char kUserPictureBase[] = "orv_i2.GIF";
constexpr char kMarkPictureBase[] = "orv_mark.GIF";
constexpr char kMarkImageId[] = "otsenka";
constexpr std::int32_t kFullScale = 32767;

std::int32_t Round(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

}  // namespace

// Packs one envelope column into one entry: the largest value, cut to 16 bits, goes in the low
// half and the smallest in the high half. EnvelopeLargest and EnvelopeSmallest unpack them with
// their signs, so a pair such as 1200 and -800 comes back unchanged.
TEnvelopeEntry MakeEnvelopeEntry(std::int32_t Largest, std::int32_t Smallest) {
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(Largest)) |
         static_cast<TEnvelopeEntry>(static_cast<std::uint16_t>(static_cast<std::int16_t>(Smallest))) << 16;
}
std::int16_t EnvelopeLargest(TEnvelopeEntry Entry) { return static_cast<std::int16_t>(Entry & 0xFFFF); }
std::int16_t EnvelopeSmallest(TEnvelopeEntry Entry) { return static_cast<std::int16_t>(Entry >> 16); }

// Splits the model sound's range From..To into Width columns and keeps each column's largest and
// smallest rounded sample, one entry per column.
void TPhonView::BuildModelEnvelope(const TWave& Wave, std::int32_t From, std::int32_t To, std::int32_t Width,
                                   std::vector<TEnvelopeEntry>& List) const {
  const std::int64_t n = Wave.Count();
  // A From outside 1..n-1 starts at sample 0. A To not above that start, or at or past n, ends at
  // n, so a To of 0 means the rest of the sound.
  std::int64_t first = From > 0 && From < n ? From : 0;
  const std::int64_t last = To > first && To < n ? To : n;
  const std::int64_t length = last - first;
  List.clear();
  for (std::int32_t col = 0; col < Width; ++col) {
    std::int32_t largest = -kFullScale, smallest = kFullScale;
    // Column col ends at the share (col+1)/Width of the range. With From 0, 1000 samples and Width
    // 300, the first two columns end at samples 3 and 6.
    const auto end =
        static_cast<std::int64_t>(std::trunc(static_cast<double>(col + 1) / Width * static_cast<double>(length)));
    while (first < end && first < last) {
      const double v = Wave.GetSample(static_cast<std::int32_t>(first));
      if (v > largest) largest = Round(v);
      if (v < smallest) smallest = Round(v);
      ++first;
    }
    List.push_back(MakeEnvelopeEntry(largest, smallest));
  }
}

// Builds the learner picture's envelope from UserSound for the window From..To. From may be
// negative when the window starts before the recording, and Zoom sets how many samples each column
// takes.
void TPhonView::BuildUserEnvelope(std::int32_t From, std::int32_t To, std::vector<TEnvelopeEntry>& List,
                                  std::int32_t Width) const {
  const std::int64_t n = UserSound.Count();
  std::int64_t from = From;
  std::int64_t length = static_cast<std::int64_t>(To) - From;
  if (length == 0) length = n - from;
  List.clear();
  if (from > n) {
    for (std::int64_t i = 0; i < length; ++i) List.push_back(0);
    return;
  }
  if (Width <= 0) return;
  // Samples per column, at least 1: a length of 8000 at Zoom 1 over 400 columns gives 20 + 1 = 21.
  const auto per = static_cast<std::int64_t>(std::trunc(static_cast<double>(length) / Zoom / Width)) + 1;
  std::int64_t k = 0;
  if (from < 0) {
    // A window starting before the recording gets blank columns first. From -105 with 21 samples
    // per column gives 5 zero entries, and reading then starts at sample 0.
    k = std::llrint(static_cast<double>(-from) / static_cast<double>(per));
    for (std::int64_t i = 0; i < k; ++i) List.push_back(0);
    from = 0;
  }
  // Columns run up to Width - 2, so with from at or above 0 the list holds Width - 1 entries.
  // DrawPicture draws any column past the list at the zero line.
  for (std::int64_t col = k; col <= Width - 2; ++col) {
    std::int32_t largest = -kFullScale, smallest = kFullScale;
    for (std::int64_t i = 0; i < per; ++i) {
      const double v = UserSound.GetSample(from > INT32_MAX ? -1 : static_cast<std::int32_t>(from));
      ++from;
      if (v > largest) largest = Round(v);
      if (v < smallest) smallest = Round(v);
      if (from > n) break;
    }
    List.push_back(MakeEnvelopeEntry(largest, smallest));
  }
}

// Turns a time in the model sound into a picture column by the share of the model's duration it
// covers. At 16000 samples per second, a 2000 ms model and 400 columns, 500 ms gives 8000 / 80 =
// column 100.
std::int32_t TPhonView::XOfMs(std::int32_t Ms, std::int32_t Width) const {
  const std::int64_t duration = ModelDuration, rate = ModelRate;
  if (duration <= 0 || Width <= 0) return 0;
  // 64-bit products: a long sound at a high rate overflows 32 bits.
  const double at = static_cast<double>(rate * Ms) / 1000.0;
  const double per_column = static_cast<double>(duration * rate) / 1000.0 / Width;
  return static_cast<std::int32_t>(std::trunc(at / per_column));
}

// For each '|'-separated field of Labels, read as milliseconds and a label split at a backslash,
// draws a dotted border and a centred label. It also keeps the segment records in step with those
// borders.
void TPhonView::BordersAndLabels(platform::Bitmap& Bitmap, const std::string& Labels) {
  const platform::Color pen = Font.Color;
  const TCharSet bar("|"), backslash("\\");
  const std::vector<std::string> items = ExtractFields(Labels, bar);
  const auto n = static_cast<std::int32_t>(items.size());
  if (RebuildSegments) {
    Segments.Resize(n);
    for (std::int32_t i = 0; i < n; ++i) {
      Segments.SetName(i, "");
      Segments[i].EntriesUsed = 0;
      Segments[i].SoundType = PhonVar.SoundType;
    }
  }
  std::int32_t previous_x = 0, k = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::string& item = items[static_cast<std::size_t>(i - 1)];
    const std::string label = ExtractField(item, backslash, 2);
    const std::int32_t ms = platform::TryStrToInt(ExtractField(item, backslash, 1)).value_or(0);
    std::int32_t x = XOfMs(ms, Bitmap.Width());
    if (x == 0) x = 1;
    Bitmap.Line(x, 0, x, Bitmap.Height(), pen, platform::PenStyle::Dot, PhonVar.BgColor);
    const std::string text = PhonVar.BaseFileUtf8 ? label : platform::Cp1251ToUtf8(label);
    // The label sits midway between the previous border and this one: borders at 40 and 100 with a
    // text 20 pixels wide put it at 30 + 40 - 10 = 60.
    const std::int32_t lx = (x - previous_x) / 2 + previous_x - platform::Bitmap::TextWidth(text, Font) / 2;
    if (!text.empty()) Bitmap.TextOut(lx, -2, text, Font, PhonVar.BgColor);
    if (RebuildSegments) {
      Segments[i - 1].BorderX = x;
      Segments[i - 1].BorderMs = ms;
      Segments.SetName(i - 1, label);
    } else if ((PhonVar.SoundType == 0 || PhonVar.SoundType == 2) && !label.empty() && k < Segments.Count()) {
      // The k-th named label is the k-th record; its range starts at the border before it,
      // named or not, as when the records were built.
      Segments[k].FromX = previous_x;
      Segments[k].ToX = x;
      ++k;
    }
    previous_x = x;
  }
  if (!RebuildSegments) return;
  // Each named record spans from the border of the field before it, named or not, to its own
  // border. The first field's record starts at column 0 and 0 ms.
  for (std::int32_t i = 0; i < n; ++i) {
    TPhonSegment& record = Segments[i];
    if (Segments.Name(i).empty()) continue;
    const TPhonSegment* before = i > 0 ? &Segments[i - 1] : nullptr;
    record.FromX = before ? before->BorderX : 0;
    record.ToX = record.BorderX;
    record.SecondFromX = before ? before->SecondBorderX : 0;
    record.SecondToX = record.SecondBorderX;
    record.StartMs = before ? before->BorderMs : 0.0;
    record.EndMs = record.BorderMs;
  }
  Segments.RemoveUnnamed();
}

// Renders a fresh Width by Height bitmap in the background colour, which is also its transparent
// colour, with borders and labels under an envelope mirrored around the middle row. It then moves
// the bitmap into Picture; a Width of 0 or less leaves Picture as it was.
void TPhonView::DrawPicture(platform::Bitmap& Picture, std::int32_t Width, std::int32_t Height,
                            const std::vector<TEnvelopeEntry>* Envelope, const std::string& Labels) {
  if (Width <= 0) return;
  platform::Bitmap bitmap(Width, Height);
  bitmap.TransparentColor = PhonVar.BgColor;
  bitmap.Fill(PhonVar.BgColor);
  // With Height 100 the zero line is row 50 and amp is 48, so an entry whose larger magnitude is
  // 16384 reaches rows 26 and 74.
  const std::int32_t amp = Height / 2 - 2;
  const std::int32_t zero = Height / 2;
  if (!Labels.empty()) BordersAndLabels(bitmap, Labels);
  if (Envelope != nullptr) {
    std::int32_t previous_up = zero, previous_down = zero;
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      const TEnvelopeEntry e =
          static_cast<std::size_t>(x) < Envelope->size() ? (*Envelope)[static_cast<std::size_t>(x)] : 0;
      const std::int32_t a = std::max(std::abs(static_cast<std::int32_t>(EnvelopeLargest(e))),
                                      std::abs(static_cast<std::int32_t>(EnvelopeSmallest(e))));
      const std::int32_t h = Round(static_cast<double>(static_cast<std::int64_t>(a) * amp) / kFullScale);
      const std::int32_t up = zero - h, down = zero + h;
      if (x > 0) {
        bitmap.Line(x - 1, previous_up, x, up, PenColor);
        bitmap.Line(x - 1, previous_down, x, down, PenColor);
      } else {
        bitmap.Line(0, zero, 0, up, PenColor);
        bitmap.Line(0, up, 0, down, PenColor);
      }
      previous_up = up;
      previous_down = down;
    }
  }
  Picture = std::move(bitmap);
}

// With Full, the model picture shows its envelope with borders and labels; otherwise it is blank.
// Either way it is written to a new file and the page's model image is pointed at it.
void TPhonView::MakeModelPicture(bool Full) {
  if (!model_image_) return;
  const auto [width, height] = SizeOf(*model_image_, model_size_);
  if (Full) {
    DrawPicture(ModelPictureImage, width, height, &ModelEnvelope, LabelString);
  } else {
    DrawPicture(ModelPictureImage, width, height, nullptr, "");
  }
  WritePictureFile(ModelPictureImage, model_image_.get(), kModelPictureBase, ModelPictureName);
}

void TPhonView::MakeUserPicture(bool Full) {
  if (!user_image_) return;
  const auto [width, height] = SizeOf(*user_image_, user_size_);
  if (!Full) {
    DrawPicture(UserPictureImage, width, height, nullptr, "");
  } else if (PhonVar.DrawBorders) {
    DrawPicture(UserPictureImage, width, height, &UserEnvelope, LabelString);
  } else {
    DrawPicture(UserPictureImage, width, height, &UserEnvelope, "");
  }
  WritePictureFile(UserPictureImage, user_image_.get(), kUserPictureBase, UserPictureName);
}

void TPhonView::MakeMarkPicture(bool Full) {
  if (PhonVar.SoundType == 1 || PhonVar.SoundType == 3) Full = false;
  if (!mark_image_) return;
  const auto [w, h] = SizeOf(*mark_image_, mark_size_);
  if (w <= 0) return;
  platform::Bitmap bitmap(w, h);
  bitmap.TransparentColor = PhonVar.BgColor;
  bitmap.Fill(PhonVar.BgColor);
  // Marks are painted only when records exist, IsMCIActive() is false, no valuation is awaited and
  // the options use marks.
  if (Full && !Segments.Empty() && !IsMCIActive() && !ValuationPending && PhonVar.UseMark) {
    for (std::int32_t i = 0; i < Segments.Count(); ++i) {
      const std::string name = Segments.Name(i);
      if (name == " ") continue;
      const platform::Color c = platform::ColorToRGB(MarkColor(Segments[i].Mark));
      const unsigned r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
      std::int32_t x1 = Segments[i].FromX, x2 = Segments[i].ToX;
      if (name == "Default") x1 = 0, x2 = w;
      bitmap.FillRect(x1, 1, x2, h - 1, c);
      // Each bar gets a darker bottom edge and a lighter top edge: a red part of 100 gives 50
      // below and 100 + 77 = 177 above.
      bitmap.Line(x1, h - 1, x2, h - 1, platform::RgbColor(r / 2, g / 2, b / 2));
      bitmap.Line(x1, 0, x2, 0, platform::RgbColor(r + (255 - r) / 2, g + (255 - g) / 2, b + (255 - b) / 2));
    }
  }
  MarkPictureImage = std::move(bitmap);
  WritePictureFile(MarkPictureImage, mark_image_.get(), kMarkPictureBase, MarkPictureName);
}

std::string TPhonView::DefaultTimeText() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Deletes the file named in CurrentName, names a new one after the time, saves the picture there
// and points Element at it. CurrentName then holds the new name.
void TPhonView::WritePictureFile(const platform::Bitmap& Picture, platform::Element* Element, const char* BaseName,
                                 std::string& CurrentName) {
  if (!CurrentName.empty()) {
    const std::string old = PhonVar.RunPath(CurrentName);
    if (platform::FileExists(old)) platform::DeleteFile(old);
  }
  std::string time = TimeText ? TimeText() : DefaultTimeText();
  std::replace(time.begin(), time.end(), ':', '_');
  // Times are tracked per base name. If one picture gets the stamp 9_05_07, a second picture of
  // the same kind in that second gets 9_05_07_1 and a third 9_05_07_2.
  auto& [last_time, count] = file_times_[BaseName];
  std::string stamp = time;
  if (time == last_time) {
    stamp += "_" + std::to_string(++count);
  } else {
    last_time = time;
    count = 0;
  }
  CurrentName = platform::ChangeFileExt(BaseName, stamp + ".GIF");
  SetImageSrc(Picture, Element, PhonVar.RunPath(CurrentName));
}

// Saves Picture as a GIF at the native form of FileName and, when the file then exists, sets
// Element's source to it. A picture with no width writes nothing.
void TPhonView::SetImageSrc(const platform::Bitmap& Picture, platform::Element* Element, const std::string& FileName) {
  if (Picture.Width() <= 0) return;
  const std::string native = platform::ToNativePath(FileName);
  if (!Picture.SaveGif(native)) throw Exception("Cannot write the picture \"" + FileName + "\"");
  if (Element != nullptr && platform::FileExists(FileName)) {
    Element->SetSrc(u"");
    // The second assignment makes the page load the new file.
    Element->SetSrc(platform::Utf8ToUtf16(native));
  }
}

void TPhonView::ModelPicturePath(std::string& Path) const { Path = PhonVar.RunPath(ModelPictureName); }
void TPhonView::UserPicturePath(std::string& Path) const { Path = PhonVar.RunPath(UserPictureName); }
void TPhonView::MarkPicturePath(std::string& Path) const { Path = PhonVar.RunPath(MarkPictureName); }

// Maps a mark to a page class, an option colour with its fallback, and that colour as hex text: -1
// is m0, 0 to 2 m2, 3 to 5 m3, 6 and 7 m4, 8 to 10 m5.
void TPhonView::MarkStyle(std::int32_t Mark, platform::Color& Color, std::string& ColorText,
                          std::string& ClassName) const {
  struct Style {
    const char* class_name;
    const std::string* option;
    platform::Color fallback;
  };
  // Any mark outside -1 to 10 returns at once and leaves all three outputs as the caller passed
  // them.
  Style style{};
  if (Mark == -1)
    style = {"m0", &PhonVar.Color_n, 0xC0C0C0};
  else if (Mark >= 0 && Mark <= 2)
    style = {"m2", &PhonVar.Color_1, 0};
  else if (Mark >= 3 && Mark <= 5)
    style = {"m3", &PhonVar.Color_2, 0};
  else if (Mark >= 6 && Mark <= 7)
    style = {"m4", &PhonVar.Color_3, 0};
  else if (Mark >= 8 && Mark <= 10)
    style = {"m5", &PhonVar.Color_4, 0};
  else
    return;
  Color = PhonVar.GetColorOption(*style.option, style.fallback);
  const platform::Color rgb = platform::ColorToRGB(Color);
  char text[8];
  // The low byte of the RGB value comes first, so 0x563412 gives "#123456".
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb & 0xFF, rgb >> 8 & 0xFF, rgb >> 16 & 0xFF);
  ColorText = text;
  ClassName = style.class_name;
}

void TPhonView::MarkColorText(std::int32_t Mark, std::string& Text) const {
  platform::Color color = 0;
  std::string class_name;
  MarkStyle(Mark, color, Text, class_name);
}

platform::Color TPhonView::MarkColor(std::int32_t Mark) const {
  platform::Color color = 0;
  std::string text, class_name;
  MarkStyle(Mark, color, text, class_name);
  return color;
}

// ClassName is cleared first, so an unmapped mark yields an empty class.
void TPhonView::MarkClass(std::int32_t Mark, std::string& ClassName) const {
  platform::Color color = 0;
  std::string text;
  ClassName.clear();
  MarkStyle(Mark, color, text, ClassName);
}

// Shows the learner's sound in the window set by Shift and Zoom. It asks the page for picture
// sizes, builds the envelope, redraws the learner and mark pictures and, with Play, plays that
// part of the normalised file. It returns false without a page or normalised file, or when not
// playing.
bool TPhonView::ShowPhonUser(bool Play) {
  Player->Close();
  ConsoleLine("Test: ShowPhonUser>>MCISystem.Close", kConsoleWhite);
  if (!Document() || !platform::FileExists(NormalizedFile)) return false;
  const TSizesOfThisCall sizes(*this);
  // Asked together: one wait for both answers.
  const auto user = AskPicture(PhonVar.PhonViewId2);
  const auto mark = PhonVar.UseMarkWord || PhonVar.SoundType == 0 ? AskPicture(kMarkImageId) : nullptr;
  TakePicture(user.get(), user_image_, user_size_);
  if (mark) TakePicture(mark.get(), mark_image_, mark_size_);
  const std::int32_t w = ModelSampleCount, wms = ModelMs;
  const std::int32_t s = MsToUserSample(Shift);
  std::int32_t from = 0, to = 0;
  // With alignment the window is centred on the shift: 8000 model samples at Zoom 1 and a shift at
  // sample 3000 give samples -1000 to 7000. Without alignment the window starts at the shift.
  if (PhoneViewAlign) {
    from = s - Round(w / 2.0 / Zoom);
    to = from + w;
  } else {
    from = s;
    to = s + Round(w / Zoom);
  }
  if (user_image_) BuildUserEnvelope(from, to, UserEnvelope, SizeOf(*user_image_, user_size_).Width);
  MakeUserPicture(true);
  if (mark_image_) MakeMarkPicture(true);
  if (!Play) return false;
  return PlayWaveFilePos(NormalizedFile, Shift, Shift + Round(wms / Zoom));
}
