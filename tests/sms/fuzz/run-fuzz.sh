#!/usr/bin/env bash
# Builds the decoder fuzz target with clang's libFuzzer (apart from the main build, which may use gcc) and
# runs it for a bounded time. Usage: run-fuzz.sh [output-folder] [seconds]. Exit 77 (skipped) without clang.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/../../../src" && pwd)"
out="${1:-$(mktemp -d)}"
seconds="${2:-20}"
cxx="${FUZZ_CXX:-/usr/bin/clang++-14}"

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz: $cxx not found, skipped"
  exit 77
fi
mkdir -p "$out"
# shellcheck disable=SC2046
"$cxx" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" $(pkg-config --cflags Qt6Core) \
  "$here/fuzz_decoders.cpp" "$src/sms/pducodec.cpp" "$src/sms/atreplyparser.cpp" \
  $(pkg-config --libs Qt6Core) -o "$out/fuzz_decoders"

# Seeds: every hex PDU and reply stream as it is, and each PDU once more as raw octets.
corpus="$out/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$here"/corpus/* "$corpus"/
for f in "$here"/corpus/*.hex; do
  perl -ne 'chomp; print pack("H*", $_)' "$f" > "$corpus/$(basename "$f" .hex).bin"
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$out/fuzz_decoders" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -artifact_prefix="$out/" -print_final_stats=1 "$corpus"
