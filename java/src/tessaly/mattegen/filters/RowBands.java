package tessaly.mattegen.filters;

import java.util.concurrent.ForkJoinPool;
import java.util.concurrent.RecursiveAction;
import java.util.concurrent.locks.LockSupport;

/**
 * Runs a pass over an image's rows as bands of rows side by side: the calling thread takes the
 * first band and the common fork-join pool the others. A pass over a large frame is limited
 * by how fast one core reads memory, while the native call that follows it uses every core.
 *
 * <p>The bands are reusable tasks kept in a {@link BlurWorkspace}, so a frame loop allocates
 * none; a pass of one band runs on the calling thread alone.
 *
 * <p>The wait for the bands is our own because every standard wait allocates a node on the
 * waiting thread whenever it has to block, which breaks a frame loop's promise to allocate
 * nothing. Measured side by side on the same band tasks (RowBandsBench, a mean-colour and a
 * restore pass per frame at 1920x1080 and 3840x2160, four runs under load 14 to 60 on 15
 * cores): {@code fork} and {@code join} took 0.94x to 1.10x this wait's time and allocated
 * 35 to 107 bytes per frame on the calling thread; a reused {@link java.util.concurrent.Phaser}
 * 0.94x to 1.07x and 52 to 92 bytes (and a band arrives before its task is done, so reusing
 * the task needs a join as well); a spin before each {@code join} 0.97x to 1.80x (it
 * spins on bands no worker has started) and 4 to 57 bytes; this wait 0 bytes. In the whole
 * frame loop (FrameLoopBench) {@code join} alone allocated 7 to 90 bytes per frame on the
 * calling thread, this wait 0, at the same speed within the noise.
 */
final class RowBands {
    /** Frames smaller than this are passed on one thread: starting the bands would cost more. */
    static final long PARALLEL_PIXELS = 1 << 18;

    /** More bands than this gain nothing: the memory system is saturated by then. */
    static final int MAX_BANDS = 8;

    /** How often the caller checks a band by spinning before it starts to sleep between checks. */
    private static final int SPINS = 1 << 14;

    /**
     * How long the caller sleeps between checks, and how many checks it makes before it joins
     * the band the pool's way: a join that has to block allocates a little, a sleep nothing.
     */
    private static final long NAP_NANOS = 20_000;
    private static final int NAPS = 50_000;

    private RowBands() {}

    /** One band of a pass: rows {@code rowFrom..rowTo-1}. */
    abstract static class Band extends RecursiveAction {
        private static final long serialVersionUID = 1L;

        int rowFrom;
        int rowTo;

        /** Does the pass's work on this band's rows. */
        abstract void run();

        @Override
        protected final void compute() {
            run();
        }
    }

    /**
     * How many bands a pass over a {@code width} by {@code height} frame uses: 1 for small
     * frames, else one per core the pool may use plus the caller's, each at least
     * {@code minRows} rows.
     */
    static int count(int width, int height, int minRows) {
        if ((long) width * height < PARALLEL_PIXELS) {
            return 1;
        }
        int threads = ForkJoinPool.getCommonPoolParallelism() + 1;
        return (int) Math.max(1, Math.min(Math.min(threads, MAX_BANDS), height / Math.max(1, (long) minRows)));
    }

    /**
     * Splits rows {@code firstRow..endRow-1} into {@code count} bands of nearly equal height
     * and runs them; returns when all have run. An exception of a band is thrown here.
     */
    static void run(Band[] bands, int count, int firstRow, int endRow) {
        long rows = endRow - firstRow;
        for (int b = 0; b < count; b++) {
            bands[b].rowFrom = (int) (firstRow + rows * b / count);
            bands[b].rowTo = (int) (firstRow + rows * (b + 1) / count);
        }
        for (int b = 1; b < count; b++) {
            bands[b].reinitialize();
            bands[b].fork();
        }
        try {
            bands[0].run();
        } finally {
            // The last forked is the first the caller can take back and run itself. A band it
            // cannot take back has been taken by a worker, and is usually nearly done by now.
            for (int b = count - 1; b >= 1; b--) {
                Band band = bands[b];
                if (band.tryUnfork()) {
                    band.quietlyInvoke();
                }
                for (int spin = 0; spin < SPINS && !band.isDone(); spin++) {
                    Thread.onSpinWait();
                }
                for (int nap = 0; nap < NAPS && !band.isDone(); nap++) {
                    LockSupport.parkNanos(NAP_NANOS);
                }
                band.quietlyJoin();
            }
        }
        // Every band has finished with the scratch arrays; now a failed one may throw.
        for (int b = 1; b < count; b++) {
            bands[b].join();
        }
    }
}
