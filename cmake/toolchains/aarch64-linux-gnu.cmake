# Cross build for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu) and the
# arm64 multiarch libraries (dpkg --add-architecture arm64; ./run test-arm64 installs them).
# Programs run under qemu-aarch64, so the tests run on this machine as on a phone's processor.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Multiarch: the target's libraries live beside the host's under /usr, in their own folders.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The JNI headers and libjvm of the arm64 JDK; javac and jar stay the host's, which run natively.
set(VELMORA_TARGET_JDK /usr/lib/jvm/java-17-openjdk-arm64)
set(JAVA_INCLUDE_PATH ${VELMORA_TARGET_JDK}/include CACHE PATH "")
set(JAVA_INCLUDE_PATH2 ${VELMORA_TARGET_JDK}/include/linux CACHE PATH "")
set(JAVA_JVM_LIBRARY ${VELMORA_TARGET_JDK}/lib/server/libjvm.so CACHE FILEPATH "")

# As the Android build links: every program and library of the tree fits 16 KB pages.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-z,max-page-size=16384")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-z,max-page-size=16384")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,-z,max-page-size=16384")

# ctest, test discovery and the tests' own child programs run the arm64 programs through qemu.
# Mesa's llvmpipe filters 8-bit textures with rounded weights only on x86 (SSSE3); on arm64 its
# weights are truncated, which darkens every filtered read by about one level. Its float path
# filters as exactly as x86 does, so the arm64 run measures the engine and not that shortcut.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -E GALLIVM_PERF=no_aos_sampling)
