package tessaly.mattegen.tools;

import java.io.PrintStream;
import java.util.Locale;

/**
 * What a run shows while it works, on the error stream: for a batch, frames done of the total,
 * frames per second and the time left; for one image, what it is doing and for how long.
 * Nothing shows in the first second, so quick runs stay silent. On a terminal one line
 * rewrites itself a few times a second; elsewhere (a pipe, a log file) a plain line comes
 * every few seconds, and a batch ends with one; with {@code --quiet}, nothing.
 */
final class Progress implements AutoCloseable {
    /** How progress is shown. */
    enum Mode {
        TERMINAL,
        LINES,
        QUIET
    }

    private static final long FIRST_NANOS = 1_000_000_000L;
    private static final long TERMINAL_EVERY_NANOS = 200_000_000L;
    private static final long LINES_EVERY_NANOS = 5_000_000_000L;

    private final PrintStream err;
    private final Mode mode;
    /** Frames of a batch, or 0 for a run on one image. */
    private final int total;
    private final long start = System.nanoTime();
    private final long firstNanos;
    private final long everyNanos;
    private final Thread ticker;
    private int done;
    private String activity = "";
    private long lastShown = Long.MIN_VALUE;
    private int shownLength;
    private boolean closed;

    /**
     * Starts showing progress.
     *
     * @param total the frames of a batch, or 0 for one image
     */
    Progress(PrintStream err, Mode mode, int total) {
        this(err, mode, total, FIRST_NANOS, mode == Mode.TERMINAL ? TERMINAL_EVERY_NANOS : LINES_EVERY_NANOS);
    }

    /** With its own delay before the first line and between lines, for tests. */
    Progress(PrintStream err, Mode mode, int total, long firstNanos, long everyNanos) {
        this.err = err;
        this.mode = mode;
        this.total = total;
        this.firstNanos = firstNanos;
        this.everyNanos = everyNanos;
        if (mode == Mode.QUIET) {
            ticker = null;
            return;
        }
        ticker = new Thread(this::tick, "mattegen-progress");
        ticker.setDaemon(true);
        ticker.start();
    }

    /** Says what a run on one image is doing now, such as "filling in.png (8192x8192)". */
    synchronized void activity(String activity) {
        this.activity = activity;
    }

    synchronized void frameDone() {
        done++;
    }

    /** Prints a message of its own line, such as a frame's failure, without breaking the progress line. */
    synchronized void message(String line) {
        clearTerminalLine();
        err.println(line);
        if (mode == Mode.TERMINAL && shownLength > 0) {
            show(System.nanoTime());
        }
    }

    /** Stops the progress; a batch shows its last count as a plain line. */
    @Override
    public void close() {
        synchronized (this) {
            if (closed) {
                return;
            }
            closed = true;
            notifyAll();
            if (mode == Mode.TERMINAL && shownLength > 0) {
                show(System.nanoTime());
                err.println();
            } else if (mode == Mode.LINES && total > 0) {
                err.println(line(System.nanoTime()));
            }
            err.flush();
        }
        if (ticker != null) {
            try {
                ticker.join();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
    }

    private synchronized void tick() {
        while (!closed) {
            long now = System.nanoTime();
            if (now - start >= firstNanos && (lastShown == Long.MIN_VALUE || now - lastShown >= everyNanos)) {
                show(now);
            }
            try {
                wait(TERMINAL_EVERY_NANOS / 2_000_000);
            } catch (InterruptedException e) {
                return;
            }
        }
    }

    private void show(long now) {
        lastShown = now;
        String line = line(now);
        if (mode == Mode.TERMINAL) {
            // Spaces over what is left of a longer line before.
            int pad = Math.max(0, shownLength - line.length());
            err.print("\r" + line + " ".repeat(pad));
            shownLength = line.length();
        } else {
            err.println(line);
        }
        err.flush();
    }

    private void clearTerminalLine() {
        if (mode == Mode.TERMINAL && shownLength > 0) {
            err.print("\r" + " ".repeat(shownLength) + "\r");
        }
    }

    private String line(long now) {
        double seconds = (now - start) / 1e9;
        if (total == 0) {
            return String.format(Locale.ROOT, "%s: %s, %.0f s", BlurDemo.PROGRAM, activity, seconds);
        }
        StringBuilder b = new StringBuilder(String.format(Locale.ROOT, "%s: %d/%d frames", BlurDemo.PROGRAM, done,
                total));
        if (done > 0 && seconds > 0) {
            double rate = done / seconds;
            b.append(String.format(Locale.ROOT, ", %.1f frames/s", rate));
            if (done < total) {
                b.append(String.format(Locale.ROOT, ", %.0f s left", (total - done) / rate));
            }
        }
        b.append(String.format(Locale.ROOT, ", %.1f s", seconds));
        return b.toString();
    }
}
