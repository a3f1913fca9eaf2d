#include "app/phonetics/media_view_player.h"

void TMCIPhonPlayer::SetTimeFormat(std::uint8_t Format) {
  try {
    mci_.SetTimeFormat(Format);
  } catch (const Exception&) {}
}
