// TWave: its samples and parts, and a WAV file loaded into them.
#include "app/phonetics/wave_sound.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/files/pathmap.h"
#include "platform/files/riff.h"
#include "platform/gui/messagebox.h"

namespace {

// Identifies the owner of a TWaveData to whoever reads the record's class reference.
constexpr char kWaveClass[] = "TWave";

void ShowWaveMessage(const std::string& text) {
  platform::Dialogs().Show(text, "", platform::MessageButtons::Ok, platform::MessageIcon::None);
}

std::int32_t ReadLe(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  if (bytes == 2) return static_cast<std::int16_t>(v);
  return static_cast<std::int32_t>(v);
}

}  // namespace

TWave::TWave() { data_.ClassRef = kWaveClass; }

double TWave::GetSample(std::int32_t Index) const {
  if (Index < 0 || Index >= data_.Count || data_.Samples == nullptr) return 0.0;
  return data_.Samples[Index];
}

void TWave::SetSample(std::int32_t Index, double Value) {
  if (Index < 0 || Index >= data_.Count || data_.Samples == nullptr) {
    // "Error TWave::Data > SetData "Wrong index"" in the course's code page.
    ShowWaveMessage(
        "\xCE\xF8\xE8\xE1\xEA\xE0 TWave::Data > SetData \"\xCD\xE5\xE2\xE5\xF0\xED\xFB\xE9 \xE8\xED\xE4\xE5\xEA\xF1\"");
    return;
  }
  data_.Samples[Index] = Value;
}

std::int32_t TWave::DurationMs() const {
  if (data_.SampleRate <= 0) return 0;
  return static_cast<std::int32_t>(
      std::nearbyint(static_cast<double>(data_.Count) / static_cast<double>(data_.SampleRate) * 1000.0));
}

void TWave::Allocate(std::int32_t Length) {
  storage_.reset();
  data_.Samples = nullptr;
  if (Length <= 0) return;
  static_assert(sizeof(TCountedHead) == sizeof(double));
  storage_ = std::make_unique<double[]>(static_cast<std::size_t>(Length) + 1);
  const TCountedHead head{-1, Length};
  std::memcpy(storage_.get(), &head, sizeof head);
  data_.Samples = storage_.get() + 1;
}

void TWave::Clear() {
  Allocate(0);
  data_.Count = 0;
}

void TWave::SetCount(std::int32_t Count) {
  Allocate(Count);
  data_.Count = Count > 0 ? Count : 0;
}

void TWave::AssignPart(const TWave& Source, std::int32_t First, std::int32_t Count) {
  const void* class_ref = data_.ClassRef;
  data_ = TWaveData{};
  data_.ClassRef = class_ref;
  Allocate(Count);
  for (std::int32_t i = 0; i < Count; ++i) data_.Samples[i] = Source.GetSample(First + i);
}

bool TWave::LoadFromFile(const std::string& FileName) {
  Clear();
  platform::RiffFile file;
  std::vector<std::uint8_t> buffer;
  auto fail = [&](const char* message) {
    data_.RawData = nullptr;
    file.Close();
    Clear();
    ShowWaveMessage(message);
    return false;
  };
  if (!file.Open(platform::ToNativePath(FileName), platform::RiffFile::Mode::Read)) return fail("erwavFileError");
  platform::RiffChunk riff;
  riff.FormType = platform::MakeFourCC('W', 'A', 'V', 'E');
  if (!file.Descend(riff, nullptr, platform::RiffFind::Riff)) return fail("erwavBadFormat");
  platform::RiffChunk fmt;
  fmt.Id = platform::MakeFourCC('f', 'm', 't', ' ');
  if (!file.Descend(fmt, &riff, platform::RiffFind::Chunk)) return fail("erwavBadFormat");
  // The 18-byte format record: tag, channels, rate, bytes per second, block align, bits, extra size.
  std::uint8_t format[18];
  if (file.Read(format, sizeof format) != static_cast<std::int64_t>(sizeof format)) return fail("erwavReadError");
  if (ReadLe(format, 2) != 1) return fail("erwavBadFormat");
  data_.Channels = static_cast<std::uint16_t>(ReadLe(format + 2, 2));
  data_.SampleRate = ReadLe(format + 4, 4);
  const auto block_align = static_cast<std::uint16_t>(ReadLe(format + 12, 2));
  data_.BitsPerSample = static_cast<std::uint16_t>(ReadLe(format + 14, 2));
  // A file without channels cannot hold samples; refusing it keeps the divisions below defined.
  if (data_.Channels == 0) return fail("erwavBadFormat");
  data_.BytesPerSample = static_cast<std::uint16_t>(block_align / data_.Channels);
  if (!file.Ascend(fmt)) return fail("erwavBadFormat");
  platform::RiffChunk data_chunk;
  data_chunk.Id = platform::MakeFourCC('d', 'a', 't', 'a');
  if (!file.Descend(data_chunk, &riff, platform::RiffFind::Chunk)) return fail("erwavBadFormat");
  data_.DataSize = data_chunk.Size;
  data_.DataOffset = static_cast<std::uint32_t>(data_chunk.DataOffset);
  // The buffer is made as large as the header says: a damaged header that claims gigabytes in a
  // short file would take them before the read found the file short.
  const std::int64_t file_size = file.Size();
  if (file_size < 0 || data_chunk.DataEnd() > file_size) return fail("erwavReadError");
  try {
    buffer.resize(data_chunk.Size);
  } catch (const std::bad_alloc&) {
    return fail("erwavNoMem");
  }
  data_.RawData = buffer.data();
  if (file.Seek(data_chunk.DataOffset) < 0 ||
      file.Read(buffer.data(), static_cast<std::int64_t>(buffer.size())) != static_cast<std::int64_t>(buffer.size()))
    return fail("erwavReadError");

  const std::uint32_t bytes = data_.BytesPerSample;
  const std::uint32_t frames = bytes == 0 ? 0 : data_chunk.Size / data_.Channels / bytes;
  SetCount(static_cast<std::int32_t>(frames));
  if (bytes == 1 || bytes == 2 || bytes == 4) {
    // Only the first channel is kept: the frame step is the block align.
    const std::size_t step = static_cast<std::size_t>(bytes) * data_.Channels;
    for (std::uint32_t i = 0; i < frames; ++i) {
      const std::uint8_t* p = buffer.data() + i * step;
      data_.Samples[i] = bytes == 1 ? static_cast<double>(static_cast<int>(p[0]) - 128)
                                    : static_cast<double>(ReadLe(p, static_cast<int>(bytes)));
    }
  } else {
    ShowWaveMessage("Fmt.BytesPerSample");
  }
  data_.RawData = nullptr;
  file.Close();
  return true;
}
