package tessaly.mattegen.tools;

/** A bad command line or file; reported in one line with exit code 2. */
final class UsageError extends RuntimeException {
    private static final long serialVersionUID = 1L;
    final boolean pointToHelp;

    UsageError(String message, boolean pointToHelp) {
        super(message);
        this.pointToHelp = pointToHelp;
    }

    UsageError(String message) {
        this(message, true);
    }
}
