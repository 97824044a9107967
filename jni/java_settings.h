// The stream runtime's settings from Java system properties.
#pragma once

#include <jni.h>

// Reads every setting's system property once per process and hands the
// ones that are set to the runtime, before it pins any setting. Called at
// the start of each native entry point; later calls return at once. Leaves
// no Java exception pending.
void readJavaSettingsOnce(JNIEnv* env);

// JNI_OnLoad (in java_settings.cc) reads them as the library loads, and
// starts the OpenCL driver then if the settings will need it.
