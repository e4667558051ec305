#!/bin/sh
# generate.sh WSDL2H SOAPCPP2 IMPORT_DIR WSDL OUT_DIR: gSOAP's client and
# service classes for the WSDL document, into OUT_DIR; the tools' chatter is
# shown only when one of them fails.
set -e
wsdl2h=$1 soapcpp2=$2 import=$3 wsdl=$4 out=$5
log=$out/generate.log
mkdir -p "$out"
if ! "$wsdl2h" -o "$out/ITorvexa.h" "$wsdl" >"$log" 2>&1 ||
   ! "$soapcpp2" -j -x -d "$out" -I "$import" "$out/ITorvexa.h" >>"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
