#!/usr/bin/env bash
# SF6 decoding speed beside speexdec and opusdec on the same half hour of speech.
#
#   bash bench/decode_vs_peers.sh [build-dir]        build-dir defaults to build/release
#   cmake --build build/release --target decode_vs_peers       the same, for that build
#
# Environment: ROUNDS (5), CORE (0), SPEECH_SECONDS (1800).
#
# The speech: espeak-ng reads a long English text (the GPL, which every Debian system has under
# /usr/share/common-licenses) at its own 22050 Hz; sox cuts it to exactly SPEECH_SECONDS and
# makes a 16000 Hz copy for Speex, without dither so that every run codes the same samples. The
# speech and the coded files are kept in <build-dir>/peer_speech/ and made again only when
# missing (delete the folder after changing the coder).
# The coders: SF6 at 22050 Hz with the speech settings of bench_sf6_convert (512-sample frames,
# 25 % overlap); Speex wideband from the 16000 Hz copy, default quality; Opus from the 22050 Hz
# speech at 16 kbit/s tuned for speech, decoded at opusdec's own 48000 Hz.
# The timing: ROUNDS rounds, each decoding once with each decoder in turn, on one core (taskset)
# and into tmpfs (/dev/shm), so that no disk enters the figures. Each decoder's figure is the
# median over the rounds of its CPU time (user + system; on a shared machine other work adds wall
# time but not CPU time); wall times are shown beside it. x real time is seconds of speech per
# second of decoding.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
rounds=${ROUNDS:-5}
core=${CORE:-0}
speech_seconds=${SPEECH_SECONDS:-1800}
cache=$build/peer_speech
text=/usr/share/common-licenses/GPL-3

for tool in espeak-ng sox speexenc speexdec opusenc opusdec taskset; do
  command -v "$tool" >/dev/null || { echo "decode_vs_peers: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
# The build target sets SF6_CONVERT, having built the tool itself.
if [[ -z ${SF6_CONVERT:-} ]]; then
  cmake --build "$build" --target bench_sf6_convert >/dev/null
fi
sf6=${SF6_CONVERT:-$build/bench/bench_sf6_convert}

mkdir -p "$cache"
speech=$cache/speech_22050_${speech_seconds}.wav
speech16=$cache/speech_16000_${speech_seconds}.wav
if [[ ! -s $speech || ! -s $speech16 ]]; then
  echo "making $speech_seconds s of speech in $cache ..." >&2
  espeak-ng -v en -s 160 -f "$text" -w "$cache/espeak.wav"
  # Repeated in case the reading is shorter than asked for, then cut to the length exactly.
  sox -D "$cache/espeak.wav" -b 16 -c 1 -r 22050 "$speech" repeat 3 trim 0 "$speech_seconds"
  sox -D -G "$speech" -r 16000 "$speech16"
  rm -f "$cache/espeak.wav" "$cache"/coded.*
fi
[[ -s $cache/coded.sf6 ]] || "$sf6" encode "$speech" "$cache/coded.sf6"
[[ -s $cache/coded.spx ]] || speexenc --quiet --wideband "$speech16" "$cache/coded.spx"
[[ -s $cache/coded.opus ]] || opusenc --quiet --speech --bitrate 16 "$speech" "$cache/coded.opus"

out=$(mktemp -d /dev/shm/decode_vs_peers.XXXXXX)
trap 'rm -rf "$out"' EXIT

decoders=(SF6 speexdec opusdec)
declare -A coded=([SF6]=coded.sf6 [speexdec]=coded.spx [opusdec]=coded.opus)
decode_command() {
  case $1 in
    SF6) command=("$sf6" decode "$cache/coded.sf6" "$out/decoded.wav") ;;
    speexdec) command=(speexdec "$cache/coded.spx" "$out/decoded.wav") ;;
    opusdec) command=(opusdec --quiet "$cache/coded.opus" "$out/decoded.wav") ;;
  esac
}

TIMEFORMAT='%3R %3U %3S'
for ((round = 1; round <= rounds; ++round)); do
  for decoder in "${decoders[@]}"; do
    decode_command "$decoder"
    if ! { time taskset -c "$core" "${command[@]}" >/dev/null 2>"$out/error"; } 2>>"$out/times.$decoder"; then
      echo "decode_vs_peers: $decoder failed: $(cat "$out/error")" >&2
      exit 1
    fi
    rm -f "$out/decoded.wav"
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
kbits() { awk -v bytes="$(stat -c %s "$1")" -v s="$speech_seconds" 'BEGIN { printf "%.1f", bytes * 8 / 1000 / s }'; }

printf '%s s of speech, %s rounds on core %s, medians\n' "$speech_seconds" "$rounds" "$core"
printf '%-9s %8s %9s %9s %11s %11s\n' decoder kbit/s "CPU s" "wall s" "x real CPU" "x real wall"
declare -A cpu
for decoder in "${decoders[@]}"; do
  cpu[$decoder]=$(awk '{ print $2 + $3 }' "$out/times.$decoder" | median)
  wall=$(awk '{ print $1 }' "$out/times.$decoder" | median)
  printf '%-9s %8s %9.3f %9.3f %11.0f %11.0f\n' "$decoder" "$(kbits "$cache/${coded[$decoder]}")" "${cpu[$decoder]}" \
    "$wall" "$(awk -v s="$speech_seconds" -v t="${cpu[$decoder]}" 'BEGIN { print s / t }')" \
    "$(awk -v s="$speech_seconds" -v t="$wall" 'BEGIN { print s / t }')"
done
awk -v a="${cpu[speexdec]}" -v b="${cpu[SF6]}" -v c="${cpu[opusdec]}" \
  'BEGIN { printf "SF6 decodes %.2fx as fast as speexdec, %.2fx as fast as opusdec (CPU time)\n", a / b, c / b }'
