package tessaly.mattegen.testing;

import tessaly.mattegen.gpgpu.NativeLibrary;

/**
 * Loads the native library, prints where from, and then waits until its standard input ends:
 * a JVM that has the library in use, for tests of what other JVMs may clean up.
 */
public final class LoadAndWait {
    private LoadAndWait() {}

    public static void main(String[] args) throws Exception {
        NativeLibrary.load();
        System.out.println("loaded " + NativeLibrary.loadedFrom());
        System.out.flush();
        while (System.in.read() >= 0) {
            // wait for the end of input
        }
    }
}
