/**
 * The host side of the native stream runtime: loading the native library
 * ({@link tessaly.mattegen.gpgpu.NativeLibrary}), the exception its failures raise
 * ({@link tessaly.mattegen.gpgpu.ATIStreamException}) and the thread class hosts run stream
 * work on ({@link tessaly.mattegen.gpgpu.ATIStreamThread}).
 */
package tessaly.mattegen.gpgpu;
