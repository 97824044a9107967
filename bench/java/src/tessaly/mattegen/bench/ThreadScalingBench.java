package tessaly.mattegen.bench;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicLong;
import tessaly.mattegen.filters.SingleSource765KeyFilter;

/**
 * Calls per second against the number of Java threads calling at once, each
 * thread blurring its own frame in a loop at radius 10, for the native call and
 * for the pure-Java loop of {@link JavaSideBench} from the same threads. Each
 * figure is the median of three timed rounds; every call copies its input frame
 * first (a call blurs in place). The backend is the one the environment chooses
 * (BROOK_BACKEND). Arguments: sizes as WIDTHxHEIGHT (default 64x64 256x256
 * 1024x1024 3840x2160) and, after "--seconds", the length of a round.
 */
public final class ThreadScalingBench {
    private ThreadScalingBench() {}

    private static final SingleSource765KeyFilter FILTER = new SingleSource765KeyFilter();
    private static final int RADIUS = 10;
    private static final int FILL = 0x00808080;
    private static final int MIX = 800;

    /** One calling thread's own arrays. */
    private static final class Caller {
        final int width;
        final int height;
        final int[] source;
        final int[] weights = JavaSideBench.weights(RADIUS);
        final int[] pixels;
        final int[] work;

        Caller(int width, int height) {
            this.width = width;
            this.height = height;
            source = JavaSideBench.frame(width, height);
            pixels = new int[source.length];
            work = new int[source.length];
        }

        void call(boolean pureJava) {
            System.arraycopy(source, 0, pixels, 0, source.length);
            if (pureJava) {
                JavaSideBench.pureJava(RADIUS, weights, pixels, work, width, height, FILL, MIX);
            } else {
                FILTER.atiGaussianBlur(RADIUS, weights, pixels, work, width, height, 0, 0, height, width, FILL, MIX, 0,
                        0, 0, 0);
            }
        }
    }

    /** Calls per second of `threads` threads calling together for `seconds`. */
    static double callsPerSecond(int threads, int width, int height, boolean pureJava, double seconds)
            throws Exception {
        List<Caller> callers = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            callers.add(new Caller(width, height));
        }
        long[] deadline = new long[1];
        long[] begin = new long[1];
        // The clock starts once every thread has made its untimed first call;
        // the barrier publishes the deadline to all of them.
        CyclicBarrier start = new CyclicBarrier(threads + 1, () -> {
            begin[0] = System.nanoTime();
            deadline[0] = begin[0] + (long) (seconds * 1e9);
        });
        AtomicLong calls = new AtomicLong();
        List<Thread> running = new ArrayList<>();
        for (Caller caller : callers) {
            Thread thread = new Thread(() -> {
                try {
                    caller.call(pureJava);  // untimed: first touch of the arrays and scratch
                    start.await();
                    long done = 0;
                    while (System.nanoTime() < deadline[0]) {
                        caller.call(pureJava);
                        done++;
                    }
                    calls.addAndGet(done);
                } catch (Exception e) {
                    throw new RuntimeException(e);
                }
            });
            thread.start();
            running.add(thread);
        }
        start.await();
        for (Thread thread : running) {
            thread.join();
        }
        // Calls still running at the deadline finish after it: count the time they took.
        return calls.get() / ((System.nanoTime() - begin[0]) / 1e9);
    }

    static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    public static void main(String[] args) throws Exception {
        List<int[]> sizes = new ArrayList<>();
        double seconds = 1.0;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--seconds")) {
                seconds = Double.parseDouble(args[++i]);
            } else {
                String[] wh = args[i].split("x");
                sizes.add(new int[] {Integer.parseInt(wh[0]), Integer.parseInt(wh[1])});
            }
        }
        if (sizes.isEmpty()) {
            sizes = List.of(new int[] {64, 64}, new int[] {256, 256}, new int[] {1024, 1024}, new int[] {3840, 2160});
        }
        int cores = Runtime.getRuntime().availableProcessors();
        List<Integer> counts = new ArrayList<>();
        for (int t : new int[] {1, 2, 4, 8}) {
            if (t < cores) {
                counts.add(t);
            }
        }
        counts.add(cores);
        String backend = System.getenv().getOrDefault("BROOK_BACKEND", "cpu");
        System.out.printf("backend %s, %d cores, radius %d, median of 3 rounds of %.1f s%n", backend, cores, RADIUS,
                seconds);
        System.out.printf("%-10s %7s %14s %8s %14s %8s%n", "image", "threads", "native call/s", "scaling",
                "pure Java/s", "scaling");
        for (int[] size : sizes) {
            // An untimed round first, so that both sides run compiled code.
            callsPerSecond(cores, size[0], size[1], false, seconds);
            callsPerSecond(cores, size[0], size[1], true, seconds);
            double nativeOne = 0;
            double javaOne = 0;
            for (int threads : counts) {
                double[] nativeRounds = new double[3];
                double[] javaRounds = new double[3];
                for (int round = 0; round < 3; round++) {
                    nativeRounds[round] = callsPerSecond(threads, size[0], size[1], false, seconds);
                    javaRounds[round] = callsPerSecond(threads, size[0], size[1], true, seconds);
                }
                double nativeRate = median(nativeRounds);
                double javaRate = median(javaRounds);
                if (threads == 1) {
                    nativeOne = nativeRate;
                    javaOne = javaRate;
                }
                System.out.printf("%-10s %7d %14.1f %7.1fx %14.1f %7.1fx%n", size[0] + "x" + size[1], threads,
                        nativeRate, nativeRate / nativeOne, javaRate, javaRate / javaOne);
            }
        }
    }
}
