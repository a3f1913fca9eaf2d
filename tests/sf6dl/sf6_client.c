/* A small C program built against the installed libsf6 with pkg-config alone: it codes a
 * second of a tone with the block coder and decodes the words back with the block decoder. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sf6.h>

/* Rate serves both as samples per second and as the tone's length (one second). MaxWords caps the
   collected stream at 65536 32-bit words. */
enum { Rate = 8000, MaxWords = 1 << 16 };

static uint32_t words[MaxWords];
static int32_t bits;
static long decoded;

/* The coder hands over its output in runs, which are copied whole-word into words. Each run must
   start on a word boundary: after 64 bits, a 40-bit run fills words[2] and words[3] and leaves
   bits at 104, and the next run then stops the program. */
static void TakeWords(void* ctx, const uint32_t* data, int32_t nbits) {
  (void)ctx;
  const int32_t first = bits / 32;
  const int32_t count = (nbits + 31) / 32;
  if (bits % 32 != 0 || first + count > MaxWords) {
    fprintf(stderr, "sf6_client: unexpected run of %d bits after %d\n", (int)nbits, (int)bits);
    exit(1);
  }
  memcpy(words + first, data, (size_t)count * sizeof *data);
  bits += nbits;
}

/* Only channel 0 is counted, so decoded is the number of mono samples. */
static void TakeSamples(void* ctx, const int16_t* samples, int32_t count, int32_t channel) {
  (void)ctx;
  (void)samples;
  if (channel == 0) decoded += count;
}

int main(void) {
  /* These are the reference settings, in field order. */
  SF6CoderSettings settings = {256, 25.0, 5, 4, 20, 60, 40, 30, 4000};
  SF6ChannelConfig config = {1, Rate, 0};
  int16_t tone[Rate];
  for (int i = 0; i < Rate; ++i) tone[i] = (int16_t)lround(8000 * sin(i * 0.1));

  /* The record's size goes with it, so the library can tell whether the caller's layout matches
     its own. */
  const int32_t coder = CodStart(TakeWords, NULL, &settings, (int32_t)sizeof settings, &config);
  if (coder < 1) return fprintf(stderr, "sf6_client: CodStart gave %d\n", (int)coder), 1;
  /* A call may use fewer samples than offered, so the loop resubmits the rest. A result of 0 or
     less would loop forever, so it ends the program. */
  for (int at = 0; at < Rate;) {
    const int32_t used = CodeChannelBlock(coder, tone + at, Rate - at, 0);
    if (used <= 0) return fprintf(stderr, "sf6_client: CodeChannelBlock gave %d\n", (int)used), 1;
    at += used;
  }
  if (CodecDone(coder) != 0) return fprintf(stderr, "sf6_client: CodecDone failed for the coder\n"), 1;

  SF6CoderSettings header = {0};
  SF6ChannelConfig channels = {0};
  const int32_t decoder = DecStart(TakeSamples, NULL, &header, (int32_t)sizeof header, &channels);
  if (decoder < 1) return fprintf(stderr, "sf6_client: DecStart gave %d\n", (int)decoder), 1;
  if (Decode(decoder, words, bits) < 0) return fprintf(stderr, "sf6_client: Decode failed\n"), 1;
  if (CodecDone(decoder) != 0) return fprintf(stderr, "sf6_client: CodecDone failed for the decoder\n"), 1;
  /* The rate must come back from the stream, and more than half a second must have decoded. */
  if (channels.Rate != Rate || decoded <= Rate / 2) {
    return fprintf(stderr, "sf6_client: decoded %ld samples at %d Hz\n", decoded, (int)channels.Rate), 1;
  }
  printf("sf6_client: %d bits decoded to %ld samples\n", (int)bits, decoded);
  return 0;
}
