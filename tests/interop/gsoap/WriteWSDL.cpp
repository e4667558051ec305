// Writes the WSDL document that `torvexa mock` serves (its SOAP address
// aside) to the file named by the one argument: what gSOAP's wsdl2h reads to
// make the gSOAP peer.
#include "binding/GetITorvexa.h"
#include "binding/ITorvexa.h"
#include "binding/Registrations.h"
#include "soap/wsdl/WSDLWriter.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: interop_wsdl FILE\n";
        return 2;
    }
    ITorvexa1::InitITorvexa1();
    std::ofstream file(argv[1], std::ios::binary);
    file << soap::WSDLDocument(ITorvexa1::ITorvexa::MetaData(), ITorvexa1::defSvc, ITorvexa1::defPrt,
                               "http://127.0.0.1/soap/ITorvexa");
    file.close();
    if (!file) {
        std::cerr << "interop_wsdl: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
