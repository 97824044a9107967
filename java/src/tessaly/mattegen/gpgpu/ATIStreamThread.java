package tessaly.mattegen.gpgpu;

/**
 * A thread that runs stream work. The native runtime needs no per-thread set-up,
 * so {@link #initialize()} and {@link #exit()} are accepted and do nothing; they
 * are kept for hosts that call them around their work.
 */
public class ATIStreamThread extends Thread {
    static {
        NativeLibrary.load();
    }

    /**
     * Creates a thread that runs {@code work}.
     *
     * @param work what the thread runs
     */
    public ATIStreamThread(Runnable work) {
        super(work);
    }

    /** Prepares the calling thread for stream work; does nothing. */
    public native void initialize();

    /** Ends the calling thread's stream work; does nothing. */
    public native void exit();
}
