package tessaly.mattegen.gpgpu;

/**
 * A failure of the native stream runtime during a blur call.
 *
 * <p>Carries the runtime's error code, its message, the native source file that
 * reported it and the fixed check number that tells at which stage of the call
 * the failure was found (37-39 stream creation and reads, 49-51 the first pass,
 * 57-59 the second pass, 63 the write-back).
 */
public class ATIStreamException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    /** The runtime's error code. */
    private final int code;
    /** The native source file that reported the failure. */
    private final String file;
    /** The check number of the failed check. */
    private final int line;

    /**
     * Made by the native library.
     *
     * @param code the runtime's error code, never 0
     * @param message the runtime's error text
     * @param file the native source file that reported the failure
     * @param line the check number of the failed check
     */
    public ATIStreamException(int code, String message, String file, int line) {
        super(message);
        this.code = code;
        this.file = file;
        this.line = line;
    }

    /** @return the runtime's error code (6 for a missing stream or a null array) */
    public int getCode() {
        return code;
    }

    /** @return the native source file that reported the failure */
    public String getFile() {
        return file;
    }

    /** @return the check number of the failed check */
    public int getLine() {
        return line;
    }

    @Override
    public String toString() {
        return getClass().getName() + ": code " + code + " at " + file + ":" + line + ": "
                + String.valueOf(getMessage()).trim();
    }
}
