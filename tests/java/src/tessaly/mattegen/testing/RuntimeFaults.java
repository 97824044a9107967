package tessaly.mattegen.testing;

/**
 * Arms the native runtime's fault hook; present only in the testing build of the
 * library. Streams are named by their order of creation after arming (1 = weights,
 * 2 = image, 3 = transposed in a blur call), runs by their order (1 = first pass).
 */
public final class RuntimeFaults {
    private RuntimeFaults() {}

    public static native void arm(int failCreation, int failReadOf, int failWriteOf, int failRun,
            int failRunOn, int failRunAlsoOn);

    /**
     * Makes the given run (1 = the first pass of the next call) throw the native
     * out-of-memory exception.
     *
     * @param run the run, counted from 1 after arming
     */
    public static native void runOutOfMemoryInRun(int run);

    /** Clears every armed fault. */
    public static native void disarm();

    /** Streams alive in the native runtime right now. */
    public static native long liveStreams();
}
