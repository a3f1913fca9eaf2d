// TSF6Player, PlaySF6File, ReadCurrentSoundFrame: a file decoded into the player, and the current
// player's sounding samples.
#include "sound/playback/sf6_player.h"

#include <exception>
#include <mutex>

namespace {

// The current player, read by ReadCurrentSoundFrame on any thread while the player's own
// thread makes and frees it. A player is current only while it is whole: it is set at the end
// of construction and cleared before the sample player goes.
std::mutex& CurrentPlayerMutex() {
  static std::mutex mutex;
  return mutex;
}

TSF6Player*& CurrentPlayer() {
  static TSF6Player* player = nullptr;
  return player;
}

}  // namespace

TSF6Player::TSF6Player(TCoderSettings& settings, TChannelConfig& config, const std::string& file_name,
                       const TPlayProgressCallback& progress, TOpenAudioOut open_device)
    : file_name_(file_name), settings_(settings), config_(config), progress_(progress) {
  ReadSF6Info(settings, config, file_name, info_);
  settings_ = settings;
  config_ = config;
  transport_ = std::make_unique<TFileTransiver>(TTransiverMode::Reader, file_name);
  reader_ = TSF6Codec::CreateReader(settings_, config_, *transport_);
  if (!reader_->HeaderRead()) throw ESF6StreamError(file_name + " is cut short: its SF6 header is not complete");
  player_ =
      std::make_unique<TSamplePlayer>(config_.Rate, config_.Channels, 2, &info_, progress_, std::move(open_device));
  std::lock_guard lock(CurrentPlayerMutex());
  // Only one file plays at a time as far as the current player goes: a later one takes its
  // place, and an earlier one that ends later leaves the later one in place.
  CurrentPlayer() = this;
}

TSF6Player::~TSF6Player() {
  try {
    Finish();
  } catch (...) {
    // Freeing the sample player below ends the playback all the same.
  }
  {
    std::lock_guard lock(CurrentPlayerMutex());
    if (CurrentPlayer() == this) CurrentPlayer() = nullptr;
  }
  player_.reset();
}

TDecodeEnd TSF6Player::Decode() { return DecodeSF6Stream(settings_, config_, *reader_, *player_, info_, progress_); }

void TSF6Player::Finish() {
  reader_.reset();
  transport_.reset();
  player_->Finish();
}

std::int32_t TSF6Player::CopyPosition(std::vector<std::int16_t>& samples) { return player_->CopyPosition(samples); }

void PlaySF6File(TCoderSettings& settings, const std::string& file_name, const TPlayProgressCallback& progress) {
  TChannelConfig config{};
  TSF6Player player(settings, config, file_name, progress);
  TDecodeEnd end;
  try {
    end = player.Decode();
  } catch (...) {
    // What was decoded before the damage still plays; the failure is told after it.
    player.Finish();
    throw;
  }
  player.Finish();
  CheckSF6StreamEnd(file_name, player.Info().FileBits, end);
}

std::int16_t* ReadCurrentSoundFrame(std::int32_t& count) {
  // One copy per reading thread, so that readers do not overwrite each other's samples.
  thread_local std::vector<std::int16_t> frame;
  count = 0;
  std::lock_guard lock(CurrentPlayerMutex());
  TSF6Player* player = CurrentPlayer();
  if (player == nullptr) return nullptr;
  count = player->CopyPosition(frame);
  return count > 0 ? frame.data() : nullptr;
}
