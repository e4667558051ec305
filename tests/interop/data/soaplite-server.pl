#!/usr/bin/perl
# A SOAP::Lite daemon (SOAP::Transport::HTTP::Daemon) serving the service's
# two operations, its answers typed by SOAP::Lite itself.
# Usage: perl soaplite-server.pl DIR
# DIR/server.json sets it up:
#   "description"  the errorDescription of the job's answer; SOAP::Lite sends
#                  text with a non-ASCII letter as xsd:base64Binary
# DIR/record.jsonl gets one JSON line per call with what the server decoded.
# Listens on a free port of 127.0.0.1 and says so on standard error:
# "listening on http://127.0.0.1:PORT/".
use strict;
use warnings;
use JSON::PP;
use SOAP::Transport::HTTP;

my ($dir) = @ARGV;
my $setup = do {
    open my $in, '<:raw', "$dir/server.json" or die "$dir/server.json: $!";
    JSON::PP->new->utf8->decode(do { local $/; <$in> });
};
my $description = $setup->{description};

sub record {
    my ($call) = @_;
    open my $out, '>>:raw', "$dir/record.jsonl" or die "$dir/record.jsonl: $!";
    print $out JSON::PP->new->utf8->canonical->encode($call), "\n";
    close $out;
}

package ITorvexa;

sub ServiceTest {
    main::record({ operation => 'ServiceTest' });
    return '00';
}

sub osImpExpInterface {
    my ($class, $job) = @_;
    my @invoices = @{ $job->{invoice} || [] };
    main::record({
        operation => 'osImpExpInterface',
        webServiceReqId => $job->{webServiceReqId},
        jobOrderComments => $job->{jobOrder}{jobOrderComments},
        invoiceNo => [ map { $_->{invoiceNo} } @invoices ],
        lineNo => [ map { [ map { 0 + $_->{lineNo} } @{ $_->{invoiceLine} || [] } ] } @invoices ],
    });
    return {
        webServiceReqId => $job->{webServiceReqId},
        result => '00',
        errors => [ { errorCode => 'E900', errorDescription => $description } ],
    };
}

package main;

my $daemon = SOAP::Transport::HTTP::Daemon->new(LocalAddr => '127.0.0.1', LocalPort => 0, Reuse => 1)
    ->dispatch_with({ 'urn:TorvexaIntf-ITorvexa' => 'ITorvexa' });
$| = 1;
print STDERR 'listening on ', $daemon->url, "\n";
$daemon->handle;
