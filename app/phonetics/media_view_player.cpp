// TMCIPhonPlayer: the time format sent to the MCI media player when it has a device.
#include "app/phonetics/media_view_player.h"

void TMCIPhonPlayer::SetTimeFormat(std::uint8_t Format) {
  try {
    mci_.SetTimeFormat(Format);
  } catch (const Exception&) {}
}
