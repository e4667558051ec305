#!/bin/sh
# generate.sh MONO MCS WSDL_TOOL WSDL PEER OUT_DIR: the proxy that mono's wsdl
# tool makes for the WSDL document, compiled with the peer's source PEER
# into OUT_DIR/site/bin/dotnet-peer.exe, the site ASP.NET serves
# (web.config, soap/ITorvexa.asmx) around it, and OUT_DIR/bin/dotnet-peer
# that runs the peer; the tools' chatter is shown only when one of them
# fails.
set -e
mono=$1 mcs=$2 wsdl_tool=$3 wsdl=$4 peer=$5 out=$6
log=$out/generate.log
site=$out/site
rm -rf "$out/gen" "$site"
mkdir -p "$out/gen" "$out/bin" "$site/bin" "$site/soap"
fail() {
  cat "$log" >&2
  exit 1
}
# A local file: nothing is fetched (the document imports the SOAP encoding
# schema by its namespace only).
"$wsdl_tool" -nologo -n:TorvexaGen -out:"$out/gen/TorvexaProxy.cs" "$wsdl" >"$log" 2>&1 || fail
"$mcs" -nowarn:618 -out:"$site/bin/dotnet-peer.exe" -r:System.Web.Services.dll -r:System.Web.dll \
  -r:System.Json.dll -r:System.Xml.dll "$peer" "$out/gen/TorvexaProxy.cs" >>"$log" 2>&1 || fail
cat >"$site/bin/dotnet-peer.exe.config" <<'END'
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <system.web>
    <webServices>
      <soapExtensionTypes>
        <add type="WireTrace, dotnet-peer" priority="1" group="0"/>
      </soapExtensionTypes>
    </webServices>
  </system.web>
</configuration>
END
# customErrors On: a fault's faultstring is the exception's message, not
# its stack trace.
cat >"$site/web.config" <<'END'
<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <system.web>
    <customErrors mode="On"/>
    <globalization requestEncoding="utf-8" responseEncoding="utf-8"/>
    <hostingEnvironment shadowCopyBinAssemblies="false"/>
  </system.web>
</configuration>
END
printf '<%%@ WebService Language="C#" Class="TorvexaPeer.Service, dotnet-peer" %%>\n' >"$site/soap/ITorvexa.asmx"
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$mono" "$site/bin/dotnet-peer.exe" >"$out/bin/dotnet-peer"
chmod +x "$out/bin/dotnet-peer"
