// gSOAP as torvexa's peer: a client and a standalone server made by gSOAP's
// wsdl2h and soapcpp2 from the WSDL document that torvexa's mock serves.
//
//   gsoap-peer client BASE servicetest
//   gsoap-peer client BASE job JOB.json [WEB_SERVICE_REQ_ID]
//   gsoap-peer client BASE shared-address-job|keep-alive-job JOB.json
//   gsoap-peer client BASE chunked-job|canonical-job|indent-job JOB.json
//       Calls BASE/soap/ITorvexa and prints what gSOAP decoded as one JSON
//       object: {"result": ...} or {"fault": {"code": ..., "string": ...}}.
//       The job file (torvexa's form) is read into gSOAP's own objects, which
//       gSOAP then writes in its own encoding; chunked-job sends it with
//       Transfer-Encoding: chunked, keep-alive-job after a ServiceTest call
//       on the same connection, canonical-job in exclusive canonical form
//       (namespaces declared where used), indent-job indented. The HTTP
//       exchange goes to standard error.
//   gsoap-peer server DIR
//       Serves on a free port of 127.0.0.1 until killed; writes "listening on
//       http://127.0.0.1:PORT" to standard error. DIR/server.json gives the
//       errorDescription of the one error osImpExpInterface answers
//       ("description"), whether two slots hold it ("sharedError"), or a
//       faultstring every call is answered with instead ("fault"), and
//       whether answers go with Transfer-Encoding: chunked ("chunked") and
//       in canonical form or indented ("xmlMode": "canonical", "indent");
//       each call decoded is appended to DIR/record.jsonl.
#include "soapH.h"
#include "soapITorvexabindingProxy.h"
#include "soapITorvexabindingService.h"
#include "ITorvexabinding.nsmap"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

using nlohmann::json;

namespace {

// XML's escapes for a text.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The job's JSON as plain XML under `name`: an object's members as child
// elements, an array's entries as <item> elements, null left out.
void AsXML(const std::string& name, const json& value, std::string& out)
{
    if (value.is_null())
        return;
    out += "<" + name + ">";
    if (value.is_object()) {
        for (const auto& [key, member] : value.items())
            AsXML(key, member, out);
    } else if (value.is_array()) {
        for (const json& entry : value)
            AsXML("item", entry, out);
    } else if (value.is_string()) {
        out += Escaped(value.get<std::string>());
    } else {
        out += value.dump();
    }
    out += "</" + name + ">";
}

// The exchange on standard error.
int (*sendRaw)(struct soap*, const char*, size_t) = nullptr;
size_t (*receiveRaw)(struct soap*, char*, size_t) = nullptr;
int TracedSend(struct soap* soap, const char* s, size_t n)
{
    std::cerr.write(s, static_cast<std::streamsize>(n));
    return sendRaw(soap, s, n);
}
size_t TracedReceive(struct soap* soap, char* s, size_t n)
{
    const size_t got = receiveRaw(soap, s, n);
    std::cerr.write(s, static_cast<std::streamsize>(got));
    return got;
}

// gSOAP's output mode of each name that client and server take: a chunked
// body, exclusive canonical XML (each namespace declared where it is used)
// or indented XML; 0 for any other name.
soap_mode OutputMode(const std::string& name)
{
    if (name == "chunked")
        return SOAP_IO_CHUNK;
    if (name == "canonical")
        return SOAP_XML_CANONICAL;
    if (name == "indent")
        return SOAP_XML_INDENT;
    return 0;
}

// "plain" for the client's word "job", VARIANT for "VARIANT-job", else "".
std::string JobVariant(const std::string& word)
{
    if (word == "job")
        return "plain";
    constexpr std::string_view Suffix = "-job";
    return word.size() > Suffix.size() && word.ends_with(Suffix) ? word.substr(0, word.size() - Suffix.size()) : "";
}

json Fault(struct soap* soap)
{
    const char** code = soap_faultcode(soap);
    const char** text = soap_faultstring(soap);
    return {{"fault", {{"code", code && *code ? *code : ""}, {"string", text && *text ? *text : ""}}}};
}

int Client(const std::string& base, int argc, char** argv)
{
    ITorvexabindingProxy proxy(SOAP_C_UTFSTRING);
    sendRaw = proxy.soap->fsend;
    receiveRaw = proxy.soap->frecv;
    proxy.soap->fsend = TracedSend;
    proxy.soap->frecv = TracedReceive;
    const std::string endpoint = base + "/soap/ITorvexa";
    const std::string what = argc > 0 ? argv[0] : "";
    json answer;
    if (what == "servicetest") {
        std::string result;
        answer = proxy.ServiceTest(endpoint.c_str(), nullptr, result) == SOAP_OK ? json{{"result", result}}
                                                                                 : Fault(proxy.soap);
    } else if (const std::string variant = JobVariant(what);
               (variant == "plain" || variant == "shared-address" || variant == "keep-alive" ||
                OutputMode(variant) != 0) &&
               argc >= 2) {
        soap_set_omode(proxy.soap, OutputMode(variant));
        if (variant == "keep-alive") {
            // ServiceTest first, on the connection the job then goes on.
            soap_set_imode(proxy.soap, SOAP_IO_KEEPALIVE);
            soap_set_omode(proxy.soap, SOAP_IO_KEEPALIVE);
            std::string result;
            if (proxy.ServiceTest(endpoint.c_str(), nullptr, result) != SOAP_OK || result != "00") {
                std::cout << Fault(proxy.soap).dump() << "\n";
                return 1;
            }
        }
        std::ifstream file(argv[1]);
        const json job = json::parse(file, nullptr, false);
        if (job.is_discarded()) {
            std::cerr << "gsoap-peer: " << argv[1] << " is no JSON\n";
            return 2;
        }
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        std::string body;
        for (const auto& [key, member] : job.items())
            AsXML(key, member, body);
        xml += "<ns2:ImpExpInterface xmlns:ns2=\"urn:TorvexaIntf\">" + body + "</ns2:ImpExpInterface>";
        struct soap* reader = soap_new1(SOAP_C_UTFSTRING);
        soap_set_namespaces(reader, namespaces);
        std::istringstream in(xml);
        reader->is = &in;
        ns2__ImpExpInterface request;
        if (soap_read_ns2__ImpExpInterface(reader, &request) != SOAP_OK) {
            soap_print_fault(reader, stderr);
            std::cerr << "gsoap-peer: gSOAP could not read the job as its objects\n";
            return 2;
        }
        if (argc >= 3)
            request.webServiceReqId = argv[2];
        // The job order's second partner given the first one's address: gSOAP
        // writes the address once, as a target both partners refer to.
        if (variant == "shared-address") {
            Array_USCOREOf_USCOREpartners* partners = request.jobOrder ? request.jobOrder->partners : nullptr;
            if (!partners || partners->__size < 2 || !partners->__ptr[0] || !partners->__ptr[1]) {
                std::cerr << "gsoap-peer: the job order has no two partners\n";
                return 2;
            }
            partners->__ptr[1]->partnerAddress = partners->__ptr[0]->partnerAddress;
        }
        ns1__osImpExpInterfaceResponse response;
        if (proxy.osImpExpInterface(endpoint.c_str(), nullptr, &request, response) != SOAP_OK) {
            answer = Fault(proxy.soap);
        } else if (!response.return_) {
            answer = {{"result", nullptr}};
        } else {
            const ns2__ImpExpInterface_USCORERes& res = *response.return_;
            json errors = json::array();
            if (res.errors)
                for (int i = 0; i < res.errors->__size; ++i) {
                    const ns2__errors* e = res.errors->__ptr[i];
                    errors.push_back(e ? json{{"errorCode", e->errorCode}, {"errorDescription", e->errorDescription}}
                                       : json(nullptr));
                }
            answer = {{"result", {{"webServiceReqId", res.webServiceReqId}, {"result", res.result}, {"errors", errors}}}};
        }
        soap_destroy(reader);
        soap_end(reader);
        soap_free(reader);
    } else {
        std::cerr << "usage: gsoap-peer client BASE servicetest | job JOB.json [ID]\n";
        return 2;
    }
    std::cout << answer.dump() << "\n";
    return 0;
}

class Service : public ITorvexabindingService {
public:
    Service(std::string folder, json setup)
        : ITorvexabindingService(SOAP_C_UTFSTRING), FFolder(std::move(folder)), FSetup(std::move(setup)),
          FDescription(FSetup.value("description", "")), FSharedError(FSetup.value("sharedError", false)),
          FFault(FSetup.value("fault", ""))
    {
    }

    ITorvexabindingService* copy() override { return new Service(FFolder, FSetup); }

    int ServiceTest(std::string& result) override
    {
        Record({{"operation", "ServiceTest"}});
        if (!FFault.empty())
            return Fault();
        result = "00";
        return SOAP_OK;
    }

    int osImpExpInterface(ns2__ImpExpInterface* request, ns1__osImpExpInterfaceResponse& response) override
    {
        json call{{"operation", "osImpExpInterface"}};
        if (request) {
            call["webServiceReqId"] = request->webServiceReqId;
            if (request->jobOrder)
                call["jobOrderComments"] = request->jobOrder->jobOrderComments;
            json numbers = json::array(), lines = json::array();
            if (request->invoice)
                for (int i = 0; i < request->invoice->__size; ++i) {
                    const ns2__invoice* invoice = request->invoice->__ptr[i];
                    numbers.push_back(invoice ? invoice->invoiceNo : "");
                    json lineNumbers = json::array();
                    if (invoice && invoice->invoiceLine)
                        for (int k = 0; k < invoice->invoiceLine->__size; ++k)
                            if (const ns2__invoiceLine* line = invoice->invoiceLine->__ptr[k])
                                lineNumbers.push_back(line->lineNo);
                    lines.push_back(lineNumbers);
                }
            call["invoiceNo"] = numbers;
            call["lineNo"] = lines;
        }
        Record(call);
        if (!FFault.empty())
            return Fault();
        auto* res = soap_new_ns2__ImpExpInterface_USCORERes(soap);
        res->webServiceReqId = request ? request->webServiceReqId : "";
        res->result = "00";
        res->errors = soap_new_Array_USCOREOf_USCOREerrors(soap);
        auto* error = soap_new_ns2__errors(soap);
        error->errorCode = "E900";
        error->errorDescription = FDescription;
        // With "sharedError", two slots hold the one error: gSOAP writes it
        // once, as a target both slots refer to.
        const int slots = FSharedError ? 2 : 1;
        res->errors->__ptr = static_cast<ns2__errors**>(soap_malloc(soap, slots * sizeof(ns2__errors*)));
        for (int i = 0; i < slots; ++i)
            res->errors->__ptr[i] = error;
        res->errors->__size = slots;
        response.return_ = res;
        return SOAP_OK;
    }

private:
    // A client fault, with a detail element that repeats the text.
    int Fault()
    {
        return soap_senderfault(FFault.c_str(), ("<reason>" + Escaped(FFault) + "</reason>").c_str());
    }

    void Record(const json& call) const
    {
        std::ofstream(FFolder + "/record.jsonl", std::ios::app) << call.dump() << "\n";
    }

    std::string FFolder;
    json FSetup;
    std::string FDescription;
    bool FSharedError;
    std::string FFault;
};

int Server(const std::string& folder)
{
    std::ifstream setupFile(folder + "/server.json");
    const json setup = json::parse(setupFile, nullptr, false);
    Service service(folder, setup.is_object() ? setup : json::object());
    if (setup.is_object()) {
        if (setup.value("chunked", false))
            soap_set_omode(service.soap, OutputMode("chunked"));
        soap_set_omode(service.soap, OutputMode(setup.value("xmlMode", "")));
    }
    if (!soap_valid_socket(soap_bind(service.soap, "127.0.0.1", 0, 16))) {
        soap_print_fault(service.soap, stderr);
        return 2;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(service.soap->master, reinterpret_cast<sockaddr*>(&bound), &length);
    std::cerr << "gsoap-peer: listening on http://127.0.0.1:" << ntohs(bound.sin_port) << std::endl;
    while (true) {
        if (!soap_valid_socket(soap_accept(service.soap)))
            continue;
        service.serve();
        service.destroy();
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "client" && argc >= 3)
        return Client(argv[2], argc - 3, argv + 3);
    if (mode == "server" && argc == 3)
        return Server(argv[2]);
    std::cerr << "usage: gsoap-peer client BASE servicetest | job JOB.json [ID]; gsoap-peer server DIR\n";
    return 2;
}
