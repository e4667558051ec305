// Where the tool tests find the built `torvexa` program, the example job and
// the files of the source tree.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tools_test {

// The source tree: TORVEXA_TEST_DATA is <source>/tests/<folder>/data, the
// folder one level deep or more.
inline std::filesystem::path SourceDir()
{
    std::filesystem::path path(TORVEXA_TEST_DATA);
    while (path.has_relative_path() && path.filename() != "tests")
        path = path.parent_path();
    return path.parent_path();
}

// tools/examples/job.json of the source tree.
inline std::filesystem::path ExampleJob() { return SourceDir() / "tools/examples/job.json"; }

// The `torvexa` program of the build tree that holds this test program:
// <build>/tests/<folder>_tests, and torvexa beside the window program in <build>/app.
inline std::filesystem::path ToolProgram()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "torvexa";
}

// The window program TorvexaTest of the same build tree, beside `torvexa`.
inline std::filesystem::path WindowProgram() { return ToolProgram().parent_path() / "TorvexaTest"; }

// A file of tests/tools/data.
inline std::filesystem::path TestData(const char* name) { return SourceDir() / "tests/tools/data" / name; }

// What `torvexa send` prints for the example job (tests/tools/data/example-response.json).
inline std::string ExampleResponseJson()
{
    std::ifstream in(TestData("example-response.json"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of tests/binding/data (the encoder's reference documents).
inline std::filesystem::path BindingData(const char* name) { return SourceDir() / "tests/binding/data" / name; }

} // namespace tools_test
