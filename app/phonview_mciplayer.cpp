#include "app/phonview_mciplayer.h"

// Errors of the time-format command are swallowed, so this never raises.
void TMCIPhonPlayer::SetTimeFormat(std::uint8_t Format) {
  try {
    mci_.SetTimeFormat(Format);
  } catch (const Exception&) {}
}
