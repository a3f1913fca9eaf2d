#pragma once
// GstMediaOptions, CreateGstMedia: the media devices of the program, on GStreamer. A wave-audio
// device plays its sound from memory (read at open) straight to the audio sink, other files play
// through playbin (the compressed sound and video formats the installed plugins read), recordings
// come from the default capture source into memory and are written as WAV files by Save, and video
// is shown inside the GTK control the caller hands over (a gtksink widget placed in that control).
// Ends, errors and aborts travel over the pipeline's bus to the GLib main loop, and reach the
// program's handlers from there, on the GUI thread.
#include <memory>
#include <string>

#include "platform/media/mediadevice.h"

namespace platform {

// gst-launch descriptions of the elements to use; empty takes the default. Tests and machines
// without a sound card name a fake sink ("fakesink sync=true") and a test source
// ("audiotestsrc is-live=true"). A description that does not parse, or that has no pad to take
// sound in (a sink) or give it out (a source), is not used: the default takes its place, and a
// warning that names it and GStreamer's reason waits in TakeWarnings.
struct GstMediaOptions {
  std::string audio_sink;
  std::string audio_source;
  std::string video_sink;  // empty: a gtksink shown in the display control
  // The defaults; tests name fake elements here, so that nothing depends on a sound card.
  std::string default_audio_sink = "autoaudiosink";
  std::string default_audio_source = "autoaudiosrc";
};

// The options from RUSQOR_AUDIO_SINK, RUSQOR_AUDIO_SOURCE and RUSQOR_VIDEO_SINK.
GstMediaOptions GstMediaOptionsFromEnvironment();

// The media system on GStreamer. GStreamer itself starts on a thread of its own, where it also
// checks the descriptions, and the call returns at once; the first Open waits for that start, so
// the warnings about the descriptions are there once it returned. When GStreamer cannot start,
// that is said once on the standard error and every Open answers media_error::kHardware.
std::shared_ptr<MediaSystem> CreateGstMedia(const GstMediaOptions& options);

}  // namespace platform
