#pragma once
// TFrameProc: the link between the stages of the coding path. Analysis hands each frame to the
// filter, the filter to the stream coder. A stage may change the frame in place; the next stage
// copies what it keeps.
#include <cstdint>
#include <functional>

#include "sound/codec/codec_frame.h"

using TFrameProc = std::function<void(std::int32_t channel, TCodecFrame& frame)>;
