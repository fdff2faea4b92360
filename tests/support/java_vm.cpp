/*
 * Starts a Java VM inside the test process through the JNI invocation API; the option strings are
 * locals because the options only point into them.
 */
#include "java_vm.h"

namespace testjvm {

JavaVM* createJavaVm(const std::string& classPath, const std::string& libraryDir, JNIEnv** env) {
  std::string classPathOption = "-Djava.class.path=" + classPath;
  std::string libraryPathOption = "-Djava.library.path=" + libraryDir;
  JavaVMOption options[] = {
      {const_cast<char*>(classPathOption.c_str()), nullptr},
      {const_cast<char*>(libraryPathOption.c_str()), nullptr},
      {const_cast<char*>("-Xcheck:jni"), nullptr},
  };
  JavaVMInitArgs args = {};
  args.version = JNI_VERSION_1_8;
  args.nOptions = static_cast<jint>(sizeof options / sizeof options[0]);
  args.options = options;
  // An option the VM does not recognise makes creation fail instead of being skipped.
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(env), &args) != JNI_OK) return nullptr;
  return vm;
}

}  // namespace testjvm
