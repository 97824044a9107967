package tessaly.mattegen.testing;

/**
 * Arms the native runtime's fault hook, and switches its backend; present only in
 * the testing build of the library. The hook counts over the whole process: while it
 * is armed, make one call at a time. Streams are named by their order of creation after arming (1 = weights,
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

    /**
     * Makes the "cal" backend act, until disarmed, as if compiling its pass programs to native
     * code failed, so that they fall back to the interpreter.
     */
    public static native void failCompiles();

    /** Clears every armed fault. */
    public static native void disarm();

    /**
     * Makes the following kernel runs, of every thread, use the "cal" or the "cpu"
     * backend; runs already going on finish where they started.
     *
     * @param cal true for the "cal" backend
     * @param maxRowLength the longest buffer row the "cal" backend lays out; 0 keeps the current one
     */
    public static native void useBackend(boolean cal, int maxRowLength);

    /** Streams alive in the native runtime right now. */
    public static native long liveStreams();
}
