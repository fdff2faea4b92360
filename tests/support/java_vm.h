#pragma once

#include <jni.h>

#include <string>

namespace testjvm {

// A Java VM on the class path (folders and jars joined by ':') with java.library.path at
// libraryDir and JNI misuse checked (pending exceptions, wrong types), attached to the calling
// thread; null when the VM could not be made.
JavaVM* createJavaVm(const std::string& classPath, const std::string& libraryDir, JNIEnv** env);

}  // namespace testjvm
