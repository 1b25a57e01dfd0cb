# Finds the JDK's JNI headers and VM library (JNI_INCLUDE_DIRS, JAVA_JVM_LIBRARY): the host's
# Java bridge headers include jni.h, so the host's build and a game team's build both need them.
find_package(Java 17 REQUIRED COMPONENTS Development)
# This CMake's JNI search does not know Debian's java-17 folder: start it from the found javac.
if(NOT JAVA_HOME AND NOT DEFINED ENV{JAVA_HOME})
  get_filename_component(_javac_real "${Java_JAVAC_EXECUTABLE}" REALPATH)
  get_filename_component(JAVA_HOME "${_javac_real}/../.." ABSOLUTE)
endif()
# The headless JDK has no AWT; only the VM is needed.
find_package(JNI REQUIRED COMPONENTS JVM)
