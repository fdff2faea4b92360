# Adds the engine to a project of its own with add_subdirectory, as a program that builds the
# engine from its sources does, and builds and runs the photo example in that project.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/project)
file(WRITE ${WORK}/project/CMakeLists.txt "
cmake_minimum_required(VERSION 3.22)
project(velmora_consumer LANGUAGES C CXX)
add_subdirectory(\"${SOURCE}\" velmora)
find_package(PNG REQUIRED)
add_executable(consumer_photo \"${SOURCE}/examples/photo.cpp\")
target_link_libraries(consumer_photo PRIVATE Velmora::velmora PNG::PNG)
")
set(ENV{JAVA_HOME} ${JAVA_HOME})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/project -B ${WORK}/build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring a project that adds the engine with add_subdirectory failed")
endif()
# The engine's own tests, tools and benchmarks stay out of a project that adds it.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target help OUTPUT_VARIABLE targets)
foreach(target velmora_test_engine velmora_command velmora_bench)
  string(FIND "${targets}" "${target}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the added engine builds ${target}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target consumer_photo --parallel ${JOBS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the example in the project that adds the engine failed")
endif()
execute_process(COMMAND ${WORK}/build/consumer_photo ${SOURCE}/assets/portrait.png ${WORK}/photo.png
  ${SOURCE}/assets/lut/whitening.png ${SOURCE}/assets/portrait.ibug68.txt RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/photo.png)
  message(FATAL_ERROR "the example built in the project that adds the engine did not make its photo")
endif()
