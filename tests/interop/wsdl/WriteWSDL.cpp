// Writes the WSDL document that `torvexa mock` serves to the file named by
// the one argument: what gSOAP's wsdl2h and Axis's WSDL2Java read to make
// the gSOAP and Axis peers.
#include "tests/support/MockWSDL.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: interop_wsdl FILE\n";
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary);
    file << support::MockWSDL();
    file.close();
    if (!file) {
        std::cerr << "interop_wsdl: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
