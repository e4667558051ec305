# The Windows resource check: the window program's resource script (app/
# TorvexaTest.rc.in, as configured) compiles with MinGW's windres
# (binutils-mingw-w64-x86-64, installed by scripts/deps.sh), and the compiled
# resources hold the version of the project and the manifest, itself
# well-formed XML. Run as
#   cmake -DWINDRES=<windres> -DXMLLINT=<xmllint> -DSCRIPT=<build>/app/TorvexaTest.rc
#         -DVERSION=<x.y.z.w> -DWORK=<folder> -P WindowsResource.cmake
cmake_minimum_required(VERSION 3.22)

if(NOT WINDRES OR NOT XMLLINT)
  message(FATAL_ERROR "x86_64-w64-mingw32-windres or xmllint not found: scripts/deps.sh installs "
                      "binutils-mingw-w64-x86-64 and libxml2-utils")
endif()
get_filename_component(folder ${SCRIPT} DIRECTORY)
file(MAKE_DIRECTORY ${WORK})
# The host's preprocessor: the script needs no Windows header.
execute_process(COMMAND ${WINDRES} --preprocessor=cpp -i ${SCRIPT} -O res -o ${WORK}/TorvexaTest.res
                WORKING_DIRECTORY ${folder} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "windres cannot compile ${SCRIPT}:\n${errors}")
endif()
execute_process(COMMAND ${WINDRES} -i ${WORK}/TorvexaTest.res -O rc OUTPUT_VARIABLE compiled RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "windres cannot read back ${WORK}/TorvexaTest.res")
endif()

set(faults "")
string(REPLACE "." ", " numbers ${VERSION})
foreach(expected "FILEVERSION ${numbers}" "PRODUCTVERSION ${numbers}" "VALUE \"FileVersion\", \"${VERSION}\""
                 "VALUE \"ProductVersion\", \"${VERSION}\"" "1 24 /* RT_MANIFEST */"
                 "version=\"\"${VERSION}\"\"/>")
  string(FIND "${compiled}" "${expected}" at)
  if(at EQUAL -1)
    list(APPEND faults "the compiled resources lack ${expected}")
  endif()
endforeach()
execute_process(COMMAND ${XMLLINT} --noout ${folder}/TorvexaTest.manifest RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  list(APPEND faults "the manifest is no well-formed XML:\n${errors}")
endif()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}\n--- the compiled resources:\n${compiled}")
endif()
message(STATUS "${SCRIPT} compiles: version ${VERSION}, manifest embedded")
