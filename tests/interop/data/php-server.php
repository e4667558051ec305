<?php
// A PHP SoapServer (ext-soap, WSDL mode) for PHP's built-in web server:
//   php -S 127.0.0.1:0 -t DIR php-server.php
// DIR/server.json sets it up:
//   "wsdl"         the service's WSDL document (a file)
//   "description"  the errorDescription of the job's answer
//   "header"       "mandatory": every answer carries the header entry
//                  Session with SOAP-ENV:mustUnderstand="1"
// DIR/record.jsonl gets one JSON line per call with what the server decoded.
final class Service
{
    public function __construct(private SoapServer $server, private array $setup, private string $record) {}

    public function ServiceTest(): string
    {
        $this->record(['operation' => 'ServiceTest']);
        $this->answerHeader();
        return '00';
    }

    public function osImpExpInterface($job): array
    {
        $invoices = $job->invoice ?? [];
        $this->record([
            'operation' => 'osImpExpInterface',
            'webServiceReqId' => $job->webServiceReqId,
            'jobOrderComments' => $job->jobOrder->jobOrderComments,
            'invoiceNo' => array_map(fn($i) => $i->invoiceNo, $invoices),
            'lineNo' => array_map(fn($i) => array_map(fn($l) => $l->lineNo, $i->invoiceLine ?? []), $invoices),
        ]);
        $this->answerHeader();
        return [
            'webServiceReqId' => $job->webServiceReqId,
            'result' => '00',
            'errors' => [['errorCode' => 'E900', 'errorDescription' => $this->setup['description']]],
        ];
    }

    private function answerHeader(): void
    {
        if (($this->setup['header'] ?? '') === 'mandatory')
            $this->server->addSoapHeader(new SoapHeader('urn:TorvexaTest-Interop', 'Session', 'S-1', true));
    }

    private function record(array $call): void
    {
        file_put_contents($this->record, json_encode($call, JSON_UNESCAPED_UNICODE) . "\n", FILE_APPEND | LOCK_EX);
    }
}

$dir = $_SERVER['DOCUMENT_ROOT'];
$setup = json_decode(file_get_contents("$dir/server.json"), true);
$server = new SoapServer($setup['wsdl'], ['cache_wsdl' => WSDL_CACHE_NONE]);
$server->setObject(new Service($server, $setup, "$dir/record.jsonl"));
$server->handle();
