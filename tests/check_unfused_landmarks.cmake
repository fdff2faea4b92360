# Fails if any landmark source compiles to a fused multiply-add on a processor that has one: the
# JVM never fuses, and the adapters must give Java's floats bit for bit. Compiled here with FMA
# switched on, as arm64 phones have it by default.
file(GLOB sources ${SOURCE_DIR}/src/landmarks/*.cpp)
if(NOT sources)
  message(FATAL_ERROR "no landmark sources under ${SOURCE_DIR}/src/landmarks")
endif()
foreach(source IN LISTS sources)
  execute_process(
    COMMAND ${CXX} -std=c++17 -O2 -mfma -I${SOURCE_DIR}/src -I${SOURCE_DIR}/include -S -o - ${source}
    OUTPUT_VARIABLE assembly ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CXX} failed on ${source}:\n${errors}")
  endif()
  string(REGEX MATCHALL "vfn?m(add|sub)[0-9]+[sp][sd]" fused "${assembly}")
  list(LENGTH fused count)
  if(count GREATER 0)
    message(FATAL_ERROR "${source}: ${count} fused multiply-adds")
  endif()
endforeach()
list(LENGTH sources count)
message(STATUS "${count} landmark sources, no fused multiply-add")
