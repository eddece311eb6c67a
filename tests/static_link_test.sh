#!/usr/bin/env bash
# Checks that the command line loads none of the libraries it links from static archives: a layer
# that linked one of them past Barrowquint::<name> would bring the shared library back, and with
# it the time the dynamic loader takes to load and bind it at every start.
# Usage: static_link_test.sh PROGRAM [also-static]
# With also-static, the C++ runtime must be linked in too (a build without sanitizers).
set -euo pipefail
program=$1
forbidden='libarchive|libcrypto|libxml2|libicu|libz\.|libbz2|liblzma|libzstd|libFLAC|libogg|liblz4|libdeflate|libnettle'
[[ ${2:-} != also-static ]] || forbidden+='|libstdc\+\+|libgcc_s'

needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[[ -n $needed ]] || { echo "readelf found no NEEDED entry in $program" >&2; exit 1; }
if shared=$(grep -E "^($forbidden)" <<<"$needed"); then
  echo "$program loads libraries it should hold: $(xargs <<<"$shared")" >&2
  exit 1
fi
echo "$program loads only: $(xargs <<<"$needed")"
