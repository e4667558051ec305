#!/bin/sh
# generate.sh JAVA JAVAC CLASSPATH WSDL PEER OUT_DIR: the classes that Axis's
# WSDL2Java makes for the WSDL document, compiled with the peer's source
# PEER into OUT_DIR/classes beside the service's WSDD, and
# OUT_DIR/bin/axis-peer that runs the peer; the tools' chatter is shown only
# when one of them fails.
set -e
java=$1 javac=$2 classpath=$3 wsdl=$4 peer=$5 out=$6
log=$out/generate.log
gen=$out/gen/torvexa/gen
rm -rf "$out/gen" "$out/classes"
mkdir -p "$out/classes" "$out/bin"
fail() {
  cat "$log" >&2
  exit 1
}
"$java" -cp "$classpath" org.apache.axis.wsdl.WSDL2Java -s -o "$out/gen" -p torvexa.gen "$wsdl" >"$log" 2>&1 || fail
# WSDL2Java's deployment of the service, served by the peer's class and
# found by the namespace of the call's element, whatever the path.
wsdd=$out/classes/server-config.wsdd
sed -e 's|^\( *<service name="ITorvexaPort" .*>\)$|\1<namespace>urn:TorvexaIntf-ITorvexa</namespace>|' \
    -e 's|"torvexa\.gen\.ITorvexabindingImpl"|"AxisPeer$Service"|' "$gen/deploy.wsdd" >"$wsdd"
if ! grep -q '<namespace>' "$wsdd" || ! grep -q 'AxisPeer\$Service' "$wsdd"; then
  echo "generate.sh: WSDL2Java's deploy.wsdd has no service ITorvexaPort of torvexa.gen.ITorvexabindingImpl" >>"$log"
  fail
fi
rm "$gen/ITorvexabindingImpl.java"
"$javac" -nowarn -Xlint:none -encoding UTF-8 -cp "$classpath" -d "$out/classes" "$peer" "$gen"/*.java \
  >>"$log" 2>&1 || fail
# The JIT's first tier only: a run is short, mostly start-up.
printf '#!/bin/sh\nexec "%s" -XX:TieredStopAtLevel=1 -cp "%s:%s" AxisPeer "$@"\n' \
  "$java" "$classpath" "$out/classes" >"$out/bin/axis-peer"
chmod +x "$out/bin/axis-peer"
