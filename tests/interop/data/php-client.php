<?php
// A PHP SoapClient (ext-soap) calling the service in WSDL mode, with the
// document at BASE/wsdl/ITorvexa.
// Usage: php php-client.php BASE CASE [JOB.json]
//   BASE  the service address, e.g. http://127.0.0.1:8080
//   CASE  servicetest       ServiceTest
//         job               osImpExpInterface with the job of JOB.json
//         mandatory-header  ServiceTest with a header entry Session that
//                           must be understood (SOAP-ENV:mustUnderstand="1")
//         gzip-job          job, the request body compressed with gzip
// Prints one JSON object: {"result": ...} with what the client decoded, or
// {"fault": {"code": ..., "string": ...}}; the exchanged messages go to
// standard error (a request body as it was before compression).

// The WSDL's types as PHP lists them: struct name => [member => type], and
// array type => item type.
function types(SoapClient $client): array
{
    $types = [];
    foreach ($client->__getTypes() as $text) {
        if (preg_match('/^struct (\w+) \{(.*)\}$/s', $text, $m)) {
            preg_match_all('/^ (\w+) (\w+);$/m', $m[2], $members, PREG_SET_ORDER);
            foreach ($members as [, $type, $name])
                $types[$m[1]][$name] = $type;
        } elseif (preg_match('/^(\w+) (\w+)\[\]$/', $text, $m)) {
            $types[$m[2]] = $m[1];
        }
    }
    return $types;
}

// SoapClient in WSDL mode writes every member of a struct and refuses one
// that is missing; a member the job file leaves out gets the value the
// service reads for an absent element (empty text, 0, false, no object, no
// items).
function complete($value, string $type, array $types)
{
    if ($value === null || !isset($types[$type]))
        return $value;
    if (is_string($types[$type]))
        return array_map(fn($item) => complete($item, $types[$type], $types), $value);
    foreach ($types[$type] as $name => $memberType) {
        if (array_key_exists($name, $value))
            $value[$name] = complete($value[$name], $memberType, $types);
        else
            $value[$name] = match (true) {
                $memberType === 'string' => '',
                $memberType === 'int' => 0,
                $memberType === 'boolean' => false,
                is_string($types[$memberType] ?? null) => [],
                default => null,
            };
    }
    return $value;
}

[, $base, $case] = $argv;
$options = ['cache_wsdl' => WSDL_CACHE_NONE, 'trace' => true, 'exceptions' => true];
// Without a level (1-9) SoapClient only asks for compressed answers.
if ($case === 'gzip-job')
    $options['compression'] = SOAP_COMPRESSION_ACCEPT | SOAP_COMPRESSION_GZIP | 9;
$client = new SoapClient("$base/wsdl/ITorvexa", $options);
if ($case === 'mandatory-header')
    $client->__setSoapHeaders(new SoapHeader('urn:TorvexaTest-Interop', 'Session', 'S-1', true));
try {
    if ($case === 'servicetest' || $case === 'mandatory-header')
        $result = $client->ServiceTest();
    else
        $result = $client->osImpExpInterface(complete(json_decode(file_get_contents($argv[3]), true), 'ImpExpInterface', types($client)));
    $answer = ['result' => $result];
} catch (SoapFault $fault) {
    $answer = ['fault' => ['code' => $fault->faultcode, 'string' => $fault->faultstring]];
}
fwrite(STDERR, $client->__getLastRequestHeaders() . $client->__getLastRequest() . "\n\n" .
               $client->__getLastResponseHeaders() . $client->__getLastResponse() . "\n");
echo json_encode($answer, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE), "\n";
