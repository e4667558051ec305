// The WSDL drift check run as the built program: its exit statuses for a
// matching, a drifted and an unreadable document, and the mock's own
// document over HTTP.
// CTest label: process
#include "tests/tools/ToolProcess.h"
#include "tests/tools/cli/WSDLEdits.h"
#include "tests/tools/mock/RunningMock.h"

#include "tests/support/LoopbackProxy.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using tools_test::Edited;
using tools_test::MockWSDL;

TEST(WSDLCheck, ProgramExitsZeroOneOrTwo)
{
    support::ExemptLoopbackFromProxies();
    const support::TempDir dir;
    const std::string matching = dir.File("matching.wsdl").string();
    const std::string drifted = dir.File("drifted.wsdl").string();
    const std::string notWSDL = dir.File("not-wsdl.xml").string();
    const std::string notXML = dir.File("not-xml.wsdl").string();
    // This file is never created; its absence is the case.
    const std::string missing = dir.File("missing.wsdl").string();
    const std::string withDTD = dir.File("dtd.wsdl").string();
    // The declaration defines an external entity and the body refers to it. The program has to
    // refuse the document with status 2 and print nothing on standard output. Like the others
    // below, the stream is closed at the end of its statement, so the file is complete before the
    // program reads it.
    std::ofstream(withDTD) << "<!DOCTYPE definitions [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n"
                           << "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\">&e;</definitions>";
    std::ofstream(matching) << MockWSDL();
    // A single edit to the mock's own document, which otherwise matches, is meant to be reported
    // as exactly one difference.
    std::ofstream(drifted) << Edited(MockWSDL(), {{"#ServiceTest\"", "#Ping\""}});
    // The element has the right local name but no namespace, so it is well-formed XML and still
    // not WSDL.
    std::ofstream(notWSDL) << "<definitions/>";
    std::ofstream(notXML) << "{\"definitions\": 1}";
    // The mock has to outlive the loop, since two cases download its document and the expected
    // texts contain its address.
    const tools_test::RunningMock mock;

    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        int Status;
        std::string OutEnd; // the last line of standard output
        // An empty text means that there is no exact expectation. The loop then checks only the
        // start of the message for status 2, and nothing on standard error for 0 and 1.
        std::string Err;
    };
    // Status 0 stands for a match, 1 for a drifted document and 2 for one that could not be
    // checked, including a wrong command line. The limit of 100 bytes is far below the size of the
    // WSDL, so that download must fail although the same address succeeds one case earlier.
    const Case cases[] = {
        {"matching file", {"wsdl-check", matching}, 0, "wsdl-check: the WSDL matches the ITorvexa binding\n", ""},
        {"the mock's document over HTTP", {"wsdl-check", mock.Address() + "/wsdl/ITorvexa"}, 0,
         "wsdl-check: the WSDL matches the ITorvexa binding\n", ""},
        {"transport options apply to the download",
         {"wsdl-check", mock.Address() + "/wsdl/ITorvexa", "--max-filesize", "100"},
         2,
         "",
         "HATA: Unable to load WSDL File/Location: " + mock.Address() +
             "/wsdl/ITorvexa.  Error [The response exceeds the size limit of 100 bytes - URL:" + mock.Address() +
             "/wsdl/ITorvexa - SOAPAction:\"\"]\n"},
        {"drifted file", {"wsdl-check", drifted}, 1, "wsdl-check: 1 difference from the ITorvexa binding\n", ""},
        {"not WSDL", {"wsdl-check", notWSDL}, 2, "",
         "HATA: " + notWSDL + ": not a WSDL 1.1 document: the document element is definitions, not a WSDL 1.1 "
                              "definitions element\n"},
        {"not XML", {"wsdl-check", notXML}, 2, "", ""},
        {"document type declaration", {"wsdl-check", withDTD}, 2, "", ""},
        {"missing file", {"wsdl-check", missing}, 2, "",
         "HATA: Unable to load WSDL File/Location: " + missing + ".  Error [Cannot open file \"" + missing +
             "\". No such file or directory]\n"},
        {"no location", {"wsdl-check"}, 2, "",
         "torvexa: wsdl-check needs exactly one WSDL location (a URL or a file)\nTry 'torvexa --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const tools_test::ToolResult result = tools_test::RunTool(c.Args);
        EXPECT_EQ(result.ExitStatus, c.Status);
        // Only the end is compared, so lines that describe a difference may come before the
        // summary. An empty OutEnd matches any output, which is why status 2 needs the separate
        // check for empty output.
        EXPECT_TRUE(result.Out.ends_with(c.OutEnd)) << result.Out;
        if (c.Status == 2) {
            EXPECT_EQ(result.Out, "");
        }
        if (!c.Err.empty()) {
            EXPECT_EQ(result.Err, c.Err);
        } else if (c.Status == 2) {
            // The remaining cases fail inside the XML parser, so only the program's own prefix is
            // fixed and the parser's wording is left open.
            EXPECT_TRUE(result.Err.starts_with("HATA: Unable to load WSDL File/Location: ")) << result.Err;
        }
    }
}

} // namespace
