#pragma once
// TWaveData, TPhonSegment, TPhonSegmentPair, TCountedHead and the function-pointer types: the
// valuation library's interface, with the two records the program hands it by reference (the
// data of a sound, TWaveData, which the program's TWave holds at its start, and the segment
// record TPhonSegment), the six functions it exports with C linkage, and the function-pointer
// types the program looks them up by.
//
// The records keep the field order of the program's earlier 32-bit layouts; every pointer is
// widened to 64 bits and the fields after it move to keep natural alignment. The offsets are part of the
// interface and are fixed below with static_assert, so a change on either side fails to build.
//
// Two of the referenced blocks carry a small head just before their first element, as the
// program's reference-counted arrays and strings do: a 32-bit reference count, then a 32-bit
// element count (for strings: the length in bytes without the terminating zero). That is how the
// library learns the number of samples of a part sound (whose count field stays 0) and the
// number of records of the segment array.
#include <cstddef>
#include <cstdint>

extern "C" {

// A sound: 64-bit float samples in the integer scale of the file (a 16-bit sample 1000 is 1000.0).
struct TWaveData {
  const void* ClassRef;  // the owning object's type, opaque to the library
  std::int32_t Count;    // number of samples; 0 in part sounds (the array head counts them)
  std::int32_t Padding0;
  std::int64_t Reserved0;    // 0
  double* Samples;           // first sample, or null when empty; counted head before it
  std::uint32_t DataSize;    // bytes of the file's data chunk
  std::uint32_t DataOffset;  // file offset of the data chunk
  std::uint16_t Channels;
  std::uint16_t BitsPerSample;
  std::int32_t SampleRate;       // Hz; 0 in part sounds
  std::uint16_t BytesPerSample;  // block align / channels
  std::uint16_t Reserved1;
  std::int32_t Padding1;
  std::uint8_t* RawData;  // only while a file is being loaded, otherwise null
};

inline constexpr std::int32_t kPhonSegmentEntries = 20;

struct TPhonSegmentPair {
  double First;
  double Second;
};

// One segment of the current sound.
struct TPhonSegment {
  const char* Name;        // counted 8-bit string or null; " " a pause, "Default" the whole sound
  std::uint8_t SoundType;  // 0 to 4
  std::uint8_t Padding0[3];
  std::int32_t SecondBorderX;
  std::int32_t SecondFromX;
  std::int32_t SecondToX;
  std::int32_t BorderX;  // x of the segment's end border in the pictures
  std::int32_t FromX;    // the segment holds x when FromX <= x < ToX
  std::int32_t ToX;
  std::int32_t Padding1;
  double BorderMs;
  double StartMs;
  double EndMs;
  std::int32_t Reserved0;
  std::int32_t Mark;         // 0 to 10, -1 none, -2 no mark for a pause
  std::int32_t EntriesUsed;  // 0 to 20
  std::int32_t Reserved1;
  TPhonSegmentPair Pairs[kPhonSegmentEntries];
  std::uint8_t LibraryReserved[320];
  double A[kPhonSegmentEntries];
  double B[kPhonSegmentEntries];
  double C[kPhonSegmentEntries];
  double D[kPhonSegmentEntries];
  std::uint8_t Reserved2[24];
};

// The head before a counted block's first element.
struct TCountedHead {
  std::int32_t RefCount;
  std::int32_t Length;
};

// Number of elements of a counted block (0 for null).
inline std::int32_t CountedLength(const void* first) {
  if (first == nullptr) return 0;
  return (reinterpret_cast<const TCountedHead*>(first) - 1)->Length;
}

// The six functions. LoadFilters takes the zero-terminated UTF-16 path of "Filters.xml".
typedef void (*TLoadFilters)(const char16_t* FileName);
// Aligns the learner's sound to the model's; Shift (ms) is the learner's time of the model's start.
typedef void (*TPrepareData)(const TWaveData* Model, const TWaveData* User, std::uint32_t SoundType, double* Shift);
typedef void (*TFillDebugForm)(const TWaveData* Model, const TWaveData* User, TPhonSegment* const* Segments,
                               double Shift, double ModelMsByZoom);
// Fills the segment's mark, entries used, pairs and arrays A to D.
typedef void (*TValuationVowel)(const TWaveData* Model, const TWaveData* User, TPhonSegment* Segment);
// The common mark of a counted segment array, -1 for none.
typedef std::int32_t (*TMarkCommon)(const TPhonSegment* Segments);
typedef void (*TShowForm)(void);
// Not one of the six: an optional call that a program may look up to learn what the last call
// had to report (no speech in the recording, a failure), as a line of UTF-8; empty for nothing.
typedef const char* (*TValuationMessage)(void);

}  // extern "C"

static_assert(sizeof(void*) == 8, "the record layouts below are those of a 64-bit program");
static_assert(offsetof(TWaveData, ClassRef) == 0);
static_assert(offsetof(TWaveData, Count) == 8);
static_assert(offsetof(TWaveData, Reserved0) == 16);
static_assert(offsetof(TWaveData, Samples) == 24);
static_assert(offsetof(TWaveData, DataSize) == 32);
static_assert(offsetof(TWaveData, DataOffset) == 36);
static_assert(offsetof(TWaveData, Channels) == 40);
static_assert(offsetof(TWaveData, BitsPerSample) == 42);
static_assert(offsetof(TWaveData, SampleRate) == 44);
static_assert(offsetof(TWaveData, BytesPerSample) == 48);
static_assert(offsetof(TWaveData, Reserved1) == 50);
static_assert(offsetof(TWaveData, RawData) == 56);
static_assert(sizeof(TWaveData) == 64);

static_assert(sizeof(TPhonSegmentPair) == 16);
static_assert(offsetof(TPhonSegment, Name) == 0);
static_assert(offsetof(TPhonSegment, SoundType) == 8);
static_assert(offsetof(TPhonSegment, SecondBorderX) == 12);
static_assert(offsetof(TPhonSegment, SecondFromX) == 16);
static_assert(offsetof(TPhonSegment, SecondToX) == 20);
static_assert(offsetof(TPhonSegment, BorderX) == 24);
static_assert(offsetof(TPhonSegment, FromX) == 28);
static_assert(offsetof(TPhonSegment, ToX) == 32);
static_assert(offsetof(TPhonSegment, BorderMs) == 40);
static_assert(offsetof(TPhonSegment, StartMs) == 48);
static_assert(offsetof(TPhonSegment, EndMs) == 56);
static_assert(offsetof(TPhonSegment, Reserved0) == 64);
static_assert(offsetof(TPhonSegment, Mark) == 68);
static_assert(offsetof(TPhonSegment, EntriesUsed) == 72);
static_assert(offsetof(TPhonSegment, Pairs) == 80);
static_assert(offsetof(TPhonSegment, LibraryReserved) == 400);
static_assert(offsetof(TPhonSegment, A) == 720);
static_assert(offsetof(TPhonSegment, B) == 880);
static_assert(offsetof(TPhonSegment, C) == 1040);
static_assert(offsetof(TPhonSegment, D) == 1200);
static_assert(offsetof(TPhonSegment, Reserved2) == 1360);
static_assert(sizeof(TPhonSegment) == 1384);
static_assert(sizeof(TCountedHead) == 8);
