#!/usr/bin/env bash
# Every link of the staged demo course leads to a file that staging made: the href and src of its
# pages, the page commands they send (in links, and through Cmd() and Go() in their scripts) that
# name a page, a popup or a sound file, their sound links through the sound base to the sound
# files, the files and sounds named by the exercises' ini files, and the files named by the
# options. The pages show a clicked word's transcription and translation in elements whose inner
# HTML shows (the program writes them there, and an input field would stay empty).
# Needs no display: the course is read as the program would read it.
# Usage: demo_links.sh <program> <source dir>
set -euo pipefail
source "$(dirname "$0")/lib/common.bash"
# With the intro: its video and sound are files of the course as well.
e2e_stage_options=""
e2e_begin "$@"
shopt -s nocasematch nullglob

problems=()
links=0
sound_links=0
problem() { problems+=("$1"); }

# The value of an option of the staged course.
option() {
  sed -n "s|.*<var name=\"$1\" value=\"\([^\"]*\)\"/>.*|\1|p" "$course/rusqor.xml" | head -n 1
}
# A folder option as a native folder of the course.
folder_option() {
  local value
  value=$(option "$1")
  value=${value//\\//}
  echo "$course/${value%/}"
}
text_dir=$(folder_option TextDir)
navigate_dir=$(folder_option NavigateDir)
top_dir=$(folder_option TopDir)
wave_dir=$(folder_option WaveDir)
blank_dir=$(folder_option BlankDir)
IFS=';' read -r -a page_extensions <<<"$(option DefTextExt)"

# A file that something of the course names: it must be there, inside the course.
need_file() {
  local from=$1 what=$2 path=$3 resolved
  links=$((links + 1))
  resolved=$(realpath -m "$path")
  if [[ "$resolved" != "$course"/* ]]; then
    problem "$from: $what leads out of the course ($resolved)"
  elif [[ ! -f "$resolved" ]]; then
    problem "$from: $what: no file ${resolved#"$course"/}"
  fi
}

# The sound base, read back by the writer's own tool: name -> sound file.
declare -A sounds
base_file="$course/$(option BaseFile)"
[[ -f "$base_file" ]] || e2e_fail "no sound base at $base_file"
while IFS='|' read -r name file; do
  sounds[$name]=$file
  need_file "$(basename "$base_file")" "the sound \"$name\"" "$wave_dir/$file"
done < <("$RUSQOR_SOUND_BASE_TOOL" --list "$base_file")
((${#sounds[@]} > 0)) || e2e_fail "the sound base holds no sound"

sound() {
  local from=$1 name=$2
  sound_links=$((sound_links + 1))
  if [[ -z "${sounds[$name]+set}" ]]; then
    problem "$from: the sound \"$name\" is not in the sound base"
  fi
}

# The structure file: an item's path from its parents (tabs give the depth), by upper-case name,
# as the page commands find it.
declare -A item_paths
struct_file="$course/$(option StructFile)"
[[ -f "$struct_file" ]] || e2e_fail "no structure file at $struct_file"
parents=()
while IFS= read -r line || [[ -n "$line" ]]; do
  line=${line%$'\r'}
  tabs=${line%%[!$'\t']*}
  name=$(echo "${line:${#tabs}}" | sed 's/^ *//; s/ *$//')
  [[ -z "$name" ]] && continue
  depth=${#tabs}
  parents=("${parents[@]:0:depth}")
  path=""
  for parent in "${parents[@]}"; do path+="$parent/"; done
  key=$(echo "$name" | tr '[:lower:]' '[:upper:]')
  [[ -n "${item_paths[$key]+set}" ]] || item_paths[$key]="$path$name"
  parents+=("$name")
done <"$struct_file"

# An item of the structure shown in a pane: the item must be there and have a page.
item_page() {
  local from=$1 what=$2 name=$3 dir=$4 key extension
  links=$((links + 1))
  key=$(echo "$name" | sed 's/^ *//; s/ *$//' | tr '[:lower:]' '[:upper:]')
  if [[ -z "${item_paths[$key]+set}" ]]; then
    problem "$from: $what: \"$name\" is no item of the structure"
    return
  fi
  for extension in "${page_extensions[@]}"; do
    [[ -f "$dir/${item_paths[$key]}$extension" ]] && return
  done
  problem "$from: $what: no page ${dir#"$course"/}/${item_paths[$key]}{${page_extensions[*]}}"
}

# A page command that names a page, a popup or a sound; the others name nothing to be found.
page_command() {
  local from=$1 dir=$2 command=$3 argument
  argument=${command#*=}
  case $command in
    '#_sb'*=*)
      argument=${argument%%\[id=*}
      sound "$from" "$(echo "$argument" | sed 's/^ *//; s/ *$//')"
      ;;
    '#_sf='*) need_file "$from" "$command" "$wave_dir/$argument" ;;
    '#_playsnd='*) need_file "$from" "$command" "$dir/$argument" ;;
    '#FormBlank='*) need_file "$from" "$command" "$dir/${argument%%,*}" ;;
    '#_text='*) item_page "$from" "$command" "$argument" "$text_dir" ;;
    '#_menu='*) item_page "$from" "$command" "$argument" "$navigate_dir" ;;
    '#_top='*) item_page "$from" "$command" "$argument" "$top_dir" ;;
  esac
}

# URLs in pages are percent-encoded UTF-8 with HTML entities.
decode() { perl -pe 's/&amp;/&/g; s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge'; }

pages=()
while IFS= read -r -d '' page; do
  if [[ "$page" == *.xml ]] && ! grep -qi '<html' "$page"; then continue; fi
  pages+=("$page")
done < <(find "$course" \( -name '*.htm' -o -name '*.html' -o -name '*.xml' \) -print0 | sort -z)

transcription_id=$(option TranscViewID)
translation_id=$(option TranslViewID)
word_boxes=0
for page in "${pages[@]}"; do
  from=${page#"$course"/}
  dir=$(dirname "$page")
  # href and src values, and the literal arguments of Cmd() and Go() anywhere in the page.
  while IFS=$'\t' read -r kind value; do
    value=$(decode <<<"$value")
    case $kind in
      go)
        page_command "$from" "$dir" "#_menu=$value"
        page_command "$from" "$dir" "#_text=$value"
        ;;
      cmd) page_command "$from" "$dir" "$value" ;;
      link)
        if [[ "$value" == javascript:* ]]; then
          :  # what it calls is read as Cmd() and Go() above
        elif [[ "$value" =~ ^[a-z][a-z0-9+.-]*: ]]; then
          problem "$from: $value leads out of the course"
        else
          [[ "${value%%#*}" == "" ]] || need_file "$from" "$value" "$dir/${value%%[#?]*}"
          [[ "$value" != *#* ]] || page_command "$from" "$dir" "#${value#*#}"
        fi
        ;;
    esac
  done < <(perl -0777 -ne '
    while (/\b(?:href|src)\s*=\s*(?:"([^"]*)"|\x27([^\x27]*)\x27)/gi) { print "link\t", (defined $1 ? $1 : $2), "\n" }
    while (/\b(Cmd|Go)\(\s*(?:"([^"]*)"|\x27([^\x27]*)\x27)\s*\)/g) { print lc($1), "\t", (defined $2 ? $2 : $3), "\n" }' "$page")

  # The elements that show a word's transcription and translation.
  for id in "$transcription_id" "$translation_id"; do
    tag=$(perl -0777 -ne 'print lc($1) if /<(\w+)\b[^>]*\bid\s*=\s*["\x27]'"$id"'["\x27]/i' "$page")
    [[ -z "$tag" ]] && continue
    word_boxes=$((word_boxes + 1))
    case $tag in
      input | textarea | select | img) problem "$from: the $id is shown in an <$tag>, whose inner HTML does not show" ;;
    esac
  done
done
((${#pages[@]} >= 10)) || e2e_fail "only ${#pages[@]} pages found in the staged course"

# The exercises' ini files: their lists and mark pictures, and the sounds they play.
for ini in "$text_dir"/*.ini "$text_dir"/*/*.ini; do
  from=${ini#"$course"/}
  while IFS='=' read -r key value; do
    value=${value%$'\r'}
    case $key in
      List | ImageY | ImageN | ImageS | ImageComplete | ImageSpace) [[ -z "$value" ]] || need_file "$from" "$key=$value" "$(dirname "$ini")/${value//\\//}" ;;
      Play) sound "$from" "$value" ;;
    esac
  done <"$ini"
done

# Files that the options name.
need_file rusqor.xml "TopFile" "$top_dir/$(option TopFile)"
for key in ShowAVI ShowSound; do
  value=$(option "$key")
  [[ -z "$value" ]] || need_file rusqor.xml "$key" "$blank_dir/$value"
done

((sound_links > 0 && word_boxes > 0)) || e2e_fail "no sound link or word box found: the walk read nothing"
if ((${#problems[@]})); then
  printf '%s\n' "${problems[@]}" >&2
  e2e_fail "${#problems[@]} faults in the demo course's links and word boxes"
fi
e2e_pass "$links links and $sound_links sound links in ${#pages[@]} pages, ini files and options lead to staged files"
e2e_pass "$word_boxes transcription and translation boxes show their text"
