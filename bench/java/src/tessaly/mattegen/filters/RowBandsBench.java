package tessaly.mattegen.filters;

import java.lang.management.ManagementFactory;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Phaser;
import java.util.concurrent.RecursiveAction;
import tessaly.mattegen.tools.SampleImage;

/**
 * How a frame's banded passes should wait for their bands: {@link RowBands#run}'s own wait
 * (take back what no worker started, spin, sleep, then join) against the standard forms,
 * {@code ForkJoinTask.join} (alone, and after a spin) and a {@link Phaser}, on the same reusable band tasks of the
 * common pool. One frame is the two banded passes of a {@code fill} with the mean colour:
 * the mean colour's pass, which copies the rows it reads into the destination, and the
 * restore after the native call (the call itself is left out: it is the same for every
 * form). In the filter's package, to drive its band tasks. The forms take turns batch by batch; per form: the median ms per frame and
 * the bytes the calling thread and the other threads allocated per frame.
 *
 * <p>Arguments: frame sizes as WIDTHxHEIGHT (default 1920x1080 3840x2160).
 */
public final class RowBandsBench {
    private RowBandsBench() {}

    private static final int REACH = 12;
    private static final int ROUNDS = 9;
    private static final com.sun.management.ThreadMXBean THREADS =
            (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();

    /** A way of running {@code count} bands over rows {@code first..end-1} and waiting for them. */
    interface Wait {
        void run(RowBands.Band[] bands, int count, int first, int end);
    }

    /** Splits the rows as {@link RowBands#run} does. */
    static void split(RowBands.Band[] bands, int count, int first, int end) {
        long rows = end - first;
        for (int b = 0; b < count; b++) {
            bands[b].rowFrom = (int) (first + rows * b / count);
            bands[b].rowTo = (int) (first + rows * (b + 1) / count);
        }
    }

    /** Splits the rows, forks every band but the first and runs that one on the caller. */
    static void forkAndRunFirst(RowBands.Band[] bands, int count, int first, int end) {
        split(bands, count, first, end);
        for (int b = 1; b < count; b++) {
            bands[b].reinitialize();
            bands[b].fork();
        }
        bands[0].run();
    }

    /** The standard fork-join form, what {@code ForkJoinTask.invokeAll} does: fork, run one, join. */
    static void forkJoin(RowBands.Band[] bands, int count, int first, int end) {
        forkAndRunFirst(bands, count, first, end);
        for (int b = count - 1; b >= 1; b--) {
            bands[b].join();
        }
    }

    /** The fork-join form with a spin on each band before its join, which blocks less often. */
    static void forkSpinJoin(RowBands.Band[] bands, int count, int first, int end) {
        forkAndRunFirst(bands, count, first, end);
        for (int b = count - 1; b >= 1; b--) {
            for (int spin = 0; spin < 1 << 14 && !bands[b].isDone(); spin++) {
                Thread.onSpinWait();
            }
            bands[b].join();
        }
    }

    /**
     * A band that arrives at a reused {@link Phaser} when it has run; the caller runs its own
     * band, takes back what no worker started, and waits for the phase to advance.
     */
    static final class PhaserWait implements Wait {
        private final Phaser phaser;
        private final Arriving[] arriving;

        PhaserWait(int count) {
            phaser = new Phaser(count);
            arriving = new Arriving[count];
            for (int b = 0; b < count; b++) {
                arriving[b] = new Arriving();
                // Done, as after a use, so that the first wait finds nothing to join.
                arriving[b].complete(null);
            }
        }

        final class Arriving extends RecursiveAction {
            private static final long serialVersionUID = 1L;
            RowBands.Band band;

            @Override
            protected void compute() {
                try {
                    band.run();
                } finally {
                    phaser.arrive();
                }
            }
        }

        @Override
        public void run(RowBands.Band[] bands, int count, int first, int end) {
            split(bands, count, first, end);
            for (int b = 1; b < count; b++) {
                // A band arrives before its task is marked done, so a task may not be quite
                // finished with its last use yet; forking it again before then would lose it.
                if (!arriving[b].isDone()) {
                    arriving[b].quietlyJoin();
                }
                arriving[b].band = bands[b];
                arriving[b].reinitialize();
                arriving[b].fork();
            }
            bands[0].run();
            for (int b = count - 1; b >= 1; b--) {
                if (arriving[b].tryUnfork()) {
                    arriving[b].invoke();
                }
            }
            phaser.arriveAndAwaitAdvance();
        }
    }

    /** One form, and what it measured. */
    static final class Form {
        final String name;
        final Wait wait;
        final double[] ms = new double[ROUNDS];
        long callerBytes;
        long otherBytes;

        Form(String name, Wait wait) {
            this.name = name;
            this.wait = wait;
        }
    }

    /** The banded passes of one frame, run with {@code wait}. */
    static void frame(Wait wait, int[] argb, int[] dst, int width, int height, Region whole, BlurWorkspace workspace,
            int count) {
        MeanFillColor.MeanBand[] mean = workspace.meanBands(count, width);
        for (int b = 0; b < count; b++) {
            mean[b].set(argb, width, height, whole, REACH, dst);
        }
        wait.run(mean, count, 0, height);
        SourcePixels.PassBand[] restore = workspace.sourceBands(count);
        for (int b = 0; b < count; b++) {
            restore[b].set(true, argb, dst, width, whole, REACH);
        }
        wait.run(restore, count, 0, height);
    }

    static void measure(int width, int height, List<String> table) {
        int[] argb = SampleImage.argb(width, height);
        int[] dst = new int[argb.length];
        BlurWorkspace workspace = new BlurWorkspace(width, height);
        Region whole = Region.whole(width, height);
        int count = RowBands.count(width, height, 4 * REACH + 16);
        List<Form> forms = new ArrayList<>();
        forms.add(new Form("RowBands.run (take back, spin, sleep, join)", RowBands::run));
        forms.add(new Form("ForkJoinTask fork and join", RowBandsBench::forkJoin));
        forms.add(new Form("ForkJoinTask fork, spin, join", RowBandsBench::forkSpinJoin));
        forms.add(new Form("Phaser, take back what no worker started", new PhaserWait(count)));
        int frames = Math.max(10, (int) (40L * 1920 * 1080 / ((long) width * height)));
        for (Form f : forms) {
            for (int i = 0; i < 3 * frames; i++) {
                frame(f.wait, argb, dst, width, height, whole, workspace, count);
            }
        }
        long thread = Thread.currentThread().getId();
        long[] others = Arrays.stream(THREADS.getAllThreadIds()).filter(id -> id != thread).toArray();
        for (int round = 0; round < ROUNDS; round++) {
            for (Form f : forms) {
                long[] othersBefore = THREADS.getThreadAllocatedBytes(others);
                long before = THREADS.getThreadAllocatedBytes(thread);
                long start = System.nanoTime();
                for (int i = 0; i < frames; i++) {
                    frame(f.wait, argb, dst, width, height, whole, workspace, count);
                }
                f.ms[round] = (System.nanoTime() - start) / 1e6 / frames;
                f.callerBytes += THREADS.getThreadAllocatedBytes(thread) - before;
                long[] othersAfter = THREADS.getThreadAllocatedBytes(others);
                for (int t = 0; t < others.length; t++) {
                    if (othersBefore[t] >= 0 && othersAfter[t] >= 0) {
                        f.otherBytes += othersAfter[t] - othersBefore[t];
                    }
                }
            }
        }
        double reference = median(forms.get(0).ms);
        for (Form f : forms) {
            double perFrame = (double) ROUNDS * frames;
            table.add(String.format("| %dx%d, %d bands | %s | %.3f | %.2fx | %.1f | %.1f |", width, height, count,
                    f.name, median(f.ms), median(f.ms) / reference, f.callerBytes / perFrame,
                    f.otherBytes / perFrame));
        }
    }

    static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    public static void main(String[] args) {
        List<String> sizes = args.length > 0 ? Arrays.asList(args) : Arrays.asList("1920x1080", "3840x2160");
        List<String> table = new ArrayList<>();
        table.add("| frame | wait | ms per frame | / RowBands.run | bytes per frame, calling thread | other threads |");
        table.add("|---|---|---:|---:|---:|---:|");
        for (String size : sizes) {
            String[] wh = size.split("x");
            measure(Integer.parseInt(wh[0]), Integer.parseInt(wh[1]), table);
        }
        System.out.printf("mean colour pass and restore pass per frame, reach %d, medians of %d rounds;"
                + " common pool parallelism %d%n", REACH, ROUNDS, java.util.concurrent.ForkJoinPool
                .getCommonPoolParallelism());
        table.forEach(System.out::println);
    }
}
