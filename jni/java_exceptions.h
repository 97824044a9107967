// Building the Java exceptions that native code leaves pending. Each helper
// stops as soon as a lookup or an allocation fails, leaving the VM's own
// pending exception (NoClassDefFoundError, OutOfMemoryError, ...) in place.
#pragma once

#include <jni.h>

#include <string>

#include "pipeline/error_record.h"

// tessaly.mattegen.gpgpu.ATIStreamException(code, message, file, line).
void throwStreamException(const ErrorRecord& record);
void throwIllegalArgument(JNIEnv* env, const std::string& message);
void throwOutOfMemory(JNIEnv* env, const char* message);
void throwRuntimeException(JNIEnv* env, const std::string& message);
