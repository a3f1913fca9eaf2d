#!/bin/sh
# Builds tests/sf6dl/sf6_client.c against the installed library as another project would,
# with nothing but `pkg-config --cflags --libs sf6`, then runs it.
#   build_client.sh PREFIX OUTPUT [SANITIZER_FLAGS]
# A sanitizer build of the library needs its runtime loaded first, so the client is then built
# with the same sanitizer flags.
set -eu
prefix="$1"
out="$2"
sanitize="${3:-}"
pc=$(find "$prefix" -name sf6.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc" ] || { echo "no sf6.pc under $prefix" >&2; exit 1; }
export PKG_CONFIG_PATH="$(dirname "$pc")"
# pkg-config writes a path's spaces (and its bytes beyond ASCII) with the shell's backslashes,
# which the shell of a Makefile's command takes away; eval does so here, for a tree whose path
# has them.
eval "set -- $(pkg-config --cflags --libs sf6)"
cc -std=c99 -Wall -Wextra -Werror $sanitize -o "$out" "$(dirname "$0")/sf6_client.c" "$@" -lm
eval "set -- $(pkg-config --variable=libdir sf6)"
LD_LIBRARY_PATH="$1" "$out"
