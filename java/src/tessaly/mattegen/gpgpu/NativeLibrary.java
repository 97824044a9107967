package tessaly.mattegen.gpgpu;

/** Loads the native library {@code mattegen_atistream} once per class loader. */
public final class NativeLibrary {
    /** The name passed to {@link System#loadLibrary(String)}. */
    public static final String NAME = "mattegen_atistream";

    private static boolean loaded;

    private NativeLibrary() {}

    /**
     * Loads the library from {@code java.library.path}.
     *
     * @throws UnsatisfiedLinkError naming the library and the path searched
     */
    public static synchronized void load() {
        if (loaded) {
            return;
        }
        try {
            System.loadLibrary(NAME);
        } catch (UnsatisfiedLinkError e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load native library '" + NAME
                    + "' (" + System.mapLibraryName(NAME) + ") from java.library.path="
                    + System.getProperty("java.library.path") + ": " + e.getMessage());
            error.initCause(e);
            throw error;
        }
        loaded = true;
    }
}
