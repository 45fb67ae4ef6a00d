#!/usr/bin/env bash
# Generates a client from the service's description with gSOAP (wsdl2h,
# soapcpp2), builds it and calls every operation of a demo service.
# Exit 77 (skipped) when the toolkit is not installed.
#
#   wsdl_toolkit_test.sh HRSERVICE WORKDIR
set -euo pipefail

hrservice="$1"
work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

for tool in wsdl2h soapcpp2 c++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
pkg-config --exists gsoap++ || { echo "skipped: the gSOAP library is not installed"; exit 77; }
import_dir=/usr/share/gsoap/import
[ -d "$import_dir" ] || { echo "skipped: $import_dir is missing"; exit 77; }

rm -rf "$work"
mkdir -p "$work"
cd "$work"

"$hrservice" --db "$work/hr.db" --demo --listen 127.0.0.1:0 >service.out 2>service.err &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT

url=""
for _ in $(seq 100); do
  url="$(sed -n 's/^listening on //p' service.out)"
  [ -n "$url" ] && break
  kill -0 "$service_pid" 2>/dev/null || { cat service.err; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "the service did not start"; exit 1; }

wsdl2h -o hr.h "$url?wsdl" >wsdl2h.log 2>&1 || { cat wsdl2h.log; exit 1; }
soapcpp2 -j -C -x -I"$import_dir" hr.h >soapcpp2.log 2>&1 || { cat soapcpp2.log; exit 1; }
# wsdl2h writes the blank of the namespace as "%20"; the wire form keeps the
# blank, so the generated namespace tables get it back.
sed -i 's/Corvanetix%20WebService/Corvanetix WebService/g' HRWebServiceSoap.nsmap soapProxy.cpp

# shellcheck disable=SC2046
c++ -std=c++17 -w -I. "$here/wsdl_toolkit_client.cpp" soapC.cpp soapProxy.cpp \
  $(pkg-config --cflags --libs gsoap++) -o client >build.log 2>&1 || { cat build.log; exit 1; }

# session 1001 (the demo user), one statement, the unwrapped tag
envelope="$(printf '%s' '1001%%%%|||select A0101 from A01Short where A0188=1002' | base64 -w0)2011XE4"
./client "$url" "$envelope"
