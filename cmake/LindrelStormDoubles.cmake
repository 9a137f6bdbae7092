# add_storm_double(target folder ordinal...)
# A storm.dll double for the Windows tests: tests/archive's recorder, built as
# bin/archive-tests/<folder>/storm.dll and exporting only the ordinals given,
# so a test can point the DLL search at a library that lacks some of them.

# The recorder's entry points by ordinal, as the linker names them.
set(STORM_DOUBLE_266 DoubleOpenArchive@16)
set(STORM_DOUBLE_268 DoubleOpenFileInArchive@16)
set(STORM_DOUBLE_265 DoubleGetArchiveFileSize@8)
set(STORM_DOUBLE_269 DoubleReadArchiveFile@20)
set(STORM_DOUBLE_253 DoubleCloseArchiveFile@4)
set(STORM_DOUBLE_252 DoubleCloseArchive@4)

function(add_storm_double target folder)
  set(def "LIBRARY storm.dll\nEXPORTS\n  RecorderAttach = RecorderAttach@4\n")
  foreach(ordinal ${ARGN})
    if(NOT DEFINED STORM_DOUBLE_${ordinal})
      message(FATAL_ERROR "add_storm_double: the recorder has no entry point for ordinal ${ordinal}")
    endif()
    string(APPEND def "  Ordinal${ordinal} = ${STORM_DOUBLE_${ordinal}} @${ordinal} NONAME\n")
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}.def "${def}")
  add_library(${target} SHARED ${PROJECT_SOURCE_DIR}/tests/archive/StormRecorder.cpp
                               ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME storm
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/archive-tests/${folder}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target})
endfunction()
