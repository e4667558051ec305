# The platform check: the program's sources include standard C++ headers and
# the headers of the libraries they are built on, nothing else; the calls to
# the operating system (POSIX, Linux, Windows headers) sit in
# soap/base/Platform.cpp alone, so that a port rewrites that one file. Tests
# and benchmarks drive the program from outside and are not held to this.
# Run as
#   cmake -DARROWS=<build>/include-arrows.txt -DROOT=<source> -P SystemHeaders.cmake
# ARROWS (see IncludeArrows.cmake) names the program's library folders.
cmake_minimum_required(VERSION 3.22)

set(PlatformFile soap/base/Platform.cpp)

set(StandardHeaders
    algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
    climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected
    filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
    iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
    random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
    stdexcept stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex
    typeinfo unordered_map unordered_set utility valarray variant vector version)
# The libraries the program is built on (Qt's headers are its class names),
# and the compilers' own headers for demangling and return addresses.
set(LibraryHeaders "^(Q[A-Za-z]+|boost/.*|curl/.*|libxml/.*|nlohmann/.*|openssl/.*|re2/.*|zlib\\.h|xxhash\\.h|idn2\\.h|cxxabi\\.h|intrin\\.h)$")

file(STRINGS ${ARROWS} lines)
set(faults 0)
set(count 0)
foreach(line ${lines})
  string(REGEX REPLACE ":.*" "" folder "${line}")
  file(GLOB sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source ${sources})
    math(EXPR count "${count} + 1")
    file(RELATIVE_PATH name ${ROOT} ${source})
    if(name STREQUAL PlatformFile)
      continue()
    endif()
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(include ${includes})
      string(REGEX REPLACE "^[^<]*<([^>]*)>.*" "\\1" header "${include}")
      if(header IN_LIST StandardHeaders OR header MATCHES "${LibraryHeaders}")
        continue()
      endif()
      message(NOTICE "${name}: includes <${header}>, no standard C++ header nor one of a library the program "
                     "uses: calls to the operating system belong in ${PlatformFile} (soap/base/Platform.h)")
      math(EXPR faults "${faults} + 1")
    endforeach()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) of system headers outside ${PlatformFile}")
endif()
message(STATUS "${count} sources of the program include no system header outside ${PlatformFile}")
