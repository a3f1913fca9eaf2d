#pragma once
// CoderSettingsFault, TSettingsUse, StoredOverlap: the rules that coder settings and channel
// configurations must satisfy, kept in one place for every part that takes them (the records
// TCoderSettings and TChannelConfig themselves: codec_frame.h).
#include <string>

#include "sound/codec/codec_frame.h"

// The overlap as the stream stores it, in whole hundredths of a percent.
double StoredOverlap(double overlap);
// What the settings are checked for: a stream's header (what a reader can decode safely) or
// coding from samples, which also needs frames that advance.
enum class TSettingsUse { Stream, Coding };
// What makes coder settings (and, when given, a channel configuration) unfit for an SF6 stream,
// in words for a message; empty when they fit. The one rule of the file coder, the header
// reader, the block API and the frame coder, so that no part writes what another refuses.
std::string CoderSettingsFault(const TCoderSettings& settings, const TChannelConfig* config = nullptr,
                               TSettingsUse use = TSettingsUse::Coding);
