#!/bin/sh
# Writes seed archives for the archive fuzz target into fuzz/corpus/PanArchive/ with a throwaway
# key (the seeds carry only its public half). Usage: make-fuzz-seeds.sh <pantool> <source root>
set -eu
pantool=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl genrsa -out "$work/key.pem" 2048 2>/dev/null
cd "$work"
cat > ids.def <<'DEF'
//<TYPES>
#define IMAGE 1
#define SOB 3
#define STR 8
#define DATA 10
//</TYPES>
DEF
printf 'class bytes' > Main.sob
head -c 300 /dev/urandom > picture.img
cat > assets.def <<'DEF'
#define INI ASSET(1) // STR "[General]"
#define MAIN ASSET(7) // SOB Main.sob
#define PICTURE ASSET(9) // IMAGE picture.img
#define HELLO ASSET(12) // STR "hello"
DEF
"$pantool" build assets.def ids.def key.pem t-000000.pan > /dev/null
printf '#define ONLY ASSET(2) // STR ""\n' > small.def
"$pantool" build small.def ids.def key.pem t-000001.pan > /dev/null
mkdir -p "$root/fuzz/corpus/PanArchive"
cp t-000000.pan "$root/fuzz/corpus/PanArchive/lumps.pan"
cp t-000001.pan "$root/fuzz/corpus/PanArchive/one-empty-text.pan"
printf 'DNIB\0\0\0\0' > "$root/fuzz/corpus/PanArchive/bound-trailer-only.pan"
