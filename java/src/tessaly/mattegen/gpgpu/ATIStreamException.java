package tessaly.mattegen.gpgpu;

/**
 * A failure of the native stream runtime during a blur call.
 *
 * <p>Carries the runtime's error code, its message, the native source file that reported it
 * and the fixed check number that tells at which stage of the call the failure was found.
 *
 * <p>Codes ({@link #getCode()}):
 * <ul>
 *   <li>1: a stream or kernel was declared with parameters the runtime does not support;</li>
 *   <li>2 and 3: copying the arrays into or out of a stream failed;</li>
 *   <li>4: a kernel run failed, for example a pass program ran out of its instruction budget
 *       (never for the shipped programs);</li>
 *   <li>5: a kernel's domain does not fit its output stream, which an inverted region
 *       ({@code top > bottom} or {@code left > right}) causes;</li>
 *   <li>6: a stream could not be made (a negative radius, more than 2^30 elements, no memory)
 *       or a null array was given;</li>
 *   <li>7: the backend is unknown ({@code BROOK_BACKEND}), badly configured
 *       ({@code BROOK_MAX_ROW_LENGTH}) or cannot lay out a stream that large.</li>
 * </ul>
 *
 * <p>Check numbers ({@link #getLine()}): 37, 38 and 39 making and reading the weights, image
 * and {@code transposed} streams; 49, 50 and 51 after the first pass; 57, 58 and 59 after the
 * second pass; 63 after writing the result back. After a failure at checks 37 to 59 the image
 * array holds the prepared image (transparent pixels beside the region replaced by the fill
 * colour), not a result.
 *
 * <p>Instances are made by the native library and are immutable.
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

    /**
     * The runtime's error code, which says what kind of failure it was (see the class comment).
     *
     * @return 1 to 7, never 0; for example 6 for a missing stream or a null array
     */
    public int getCode() {
        return code;
    }

    /**
     * The native source file that reported the failure, as the call has always named it.
     *
     * @return the file name, {@code ".\atiGaussianBlur.cc"} for the blur call
     */
    public String getFile() {
        return file;
    }

    /**
     * The check number of the failed check, which says at which stage of the call the failure
     * was found (see the class comment).
     *
     * @return 37 to 39, 49 to 51, 57 to 59 or 63
     */
    public int getLine() {
        return line;
    }

    /**
     * The code, where it was found and the message, on one line.
     *
     * @return for example {@code "...ATIStreamException: code 6 at .\atiGaussianBlur.cc:37: Invalid stream"}
     */
    @Override
    public String toString() {
        return getClass().getName() + ": code " + code + " at " + file + ":" + line + ": "
                + String.valueOf(getMessage()).trim();
    }
}
