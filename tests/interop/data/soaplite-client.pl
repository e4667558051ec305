#!/usr/bin/perl
# A SOAP::Lite client calling the service without a WSDL, its values typed
# by SOAP::Lite's own guesses: a string holding a non-ASCII letter as
# xsd:base64Binary, digits as xsd:int or xsd:float, a hash as an untyped
# struct (members in hash order), a list as soapenc:Array of xsd:anyType.
# Usage: perl soaplite-client.pl BASE CASE [JOB.json [WEBSERVICEREQID]]
#   BASE  the service address, e.g. http://127.0.0.1:8080
#   CASE  servicetest | job
# Prints one JSON object: {"result": ...} with what the client decoded, or
# {"fault": {"code": ..., "string": ...}}; the exchanged bytes go to
# standard error.
use strict;
use warnings;
use Encode;
use JSON::PP;
use Scalar::Util;
use SOAP::Lite +trace => [transport => \&trace];

my ($base, $case, $jobFile, $requestId) = @ARGV;

sub trace {
    my ($message) = @_;
    print STDERR $message->as_string, "\n" if ref $message && $message->can('as_string');
}

# The job file's values as SOAP::Lite data: objects and arrays as Perl hashes
# and lists, JSON's true and false as xsd:boolean (SOAP::Lite would write a
# blessed boolean as a struct), everything else typed by SOAP::Lite's guess.
sub native {
    my ($value) = @_;
    return SOAP::Data->type(boolean => $value ? 'true' : 'false') if JSON::PP::is_bool($value);
    return { map { $_ => native($value->{$_}) } keys %$value } if ref $value eq 'HASH';
    return [ map { native($_) } @$value ] if ref $value eq 'ARRAY';
    return $value;
}

# A decoded answer as plain JSON data: SOAP::Lite blesses a struct into a
# package named after its xsi:type.
sub plain {
    my ($value) = @_;
    my $kind = Scalar::Util::reftype($value) // '';
    return { map { $_ => plain($value->{$_}) } keys %$value } if $kind eq 'HASH';
    return [ map { plain($_) } @$value ] if $kind eq 'ARRAY';
    return $value;
}

my $client = SOAP::Lite->proxy("$base/soap/ITorvexa")
    ->uri('urn:TorvexaIntf-ITorvexa')
    ->on_fault(sub { });
my $som;
if ($case eq 'servicetest') {
    $som = $client->ServiceTest();
} else {
    open my $in, '<:raw', $jobFile or die "$jobFile: $!";
    my $job = JSON::PP->new->utf8->decode(do { local $/; <$in> });
    $job->{webServiceReqId} = Encode::decode('UTF-8', $requestId) if defined $requestId;
    $som = $client->osImpExpInterface(SOAP::Data->name(ImpExpInterface => native($job)));
}
die "no answer: " . $client->transport->status . "\n" unless ref $som;
my $answer = $som->fault
    ? { fault => { code => $som->faultcode, string => $som->faultstring } }
    : { result => plain($som->result) };
print JSON::PP->new->utf8->canonical->encode($answer), "\n";
