# What the demo course needs from a build, in one place: scripts/run.sh builds these targets and
# nothing else, scripts/stage-demo.sh takes their files from the program's build tree. A target
# added here is built by the one and found by the other. Sourced, not run.
# shellcheck shell=bash

# The program, its valuation library, the tool that speaks the words and codes them to SF6, the
# sound base's writer and the about file's writer.
# shellcheck disable=SC2034  # used by the scripts that source this one
demo_targets=(rusqor valuation speak_words make_sound_base make_about)

# The file that a target of the list builds, in the build folder given.
demo_target_file() {
  local build=$1 target=$2
  case $target in
    rusqor) echo "$build/app/rusqor" ;;
    valuation) echo "$build/app/Valuation/valuation.so" ;;
    speak_words | make_sound_base | make_about) echo "$build/demo/$target" ;;
    *)
      echo "demo-targets: no file known for the target $target" >&2
      return 1
      ;;
  esac
}
