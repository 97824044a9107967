package tessaly.mattegen.reliability;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;
import tessaly.mattegen.filters.SingleSource765KeyFilter;
import tessaly.mattegen.testing.ReferenceBlur;
import tessaly.mattegen.testing.ResidentMemory;
import tessaly.mattegen.testing.RuntimeFaults;

/**
 * Many threads calling at once, with calls of mixed sizes and radii, while the
 * backend keeps changing under them between "cpu", "cal" and "cal" with folded
 * buffers: every result is the model's, and afterwards no stream is alive and the
 * resident memory is back near where it started. The JVM runs with a fixed,
 * pre-touched heap, so growth is native memory.
 */
class ConcurrentCallsTest {
    private static final long ALLOWED_GROWTH_KIB = 16 * 1024;
    private static final int FOLDED_ROW_LENGTH = 61;
    private static final int DEFAULT_ROW_LENGTH = 8192;

    private final SingleSource765KeyFilter filter = new SingleSource765KeyFilter();

    /**
     * One call; null when it matches the model, else what went wrong. Most images
     * are small; one in twenty is large enough for the runtime's worker pool, and
     * a negative seed asks for the largest image of all.
     */
    private String oneCall(long seed) {
        Random random = new Random(seed);
        boolean large = random.nextInt(20) == 0 || seed < 0;
        int width = seed < 0 ? 500 : large ? 300 + random.nextInt(200) : 1 + random.nextInt(160);
        int height = seed < 0 ? 330 : large ? 230 + random.nextInt(100) : 1 + random.nextInt(120);
        int radius = random.nextInt(10) == 0 && !large ? 100 : random.nextInt(26);
        return ReferenceBlur.randomCallMatches(filter, random, width, height, radius, seed) ? null
                : "seed " + seed + ": " + width + "x" + height + " radius " + radius + " differs from the model";
    }

    /** Makes the next runs use one of the three settings. */
    private static void useSetting(int setting) {
        switch (setting % 3) {
            case 0 -> RuntimeFaults.useBackend(false, DEFAULT_ROW_LENGTH);
            case 1 -> RuntimeFaults.useBackend(true, DEFAULT_ROW_LENGTH);
            default -> RuntimeFaults.useBackend(true, FOLDED_ROW_LENGTH);
        }
    }

    /**
     * Runs `calls` calls on each of the pool's threads at once, switching the
     * setting under them when asked to; the failures found.
     */
    private List<String> onEveryThread(ExecutorService pool, int threads, int calls, long base, boolean switching)
            throws Exception {
        List<Future<List<String>>> results = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final long first = base + (base < 0 ? -10L : 1_000_000L) * t;
            results.add(pool.submit(() -> {
                List<String> wrong = new ArrayList<>();
                for (int i = 0; i < calls; i++) {
                    String why = oneCall(first + i);
                    if (why != null) {
                        wrong.add(why);
                    }
                }
                return wrong;
            }));
        }
        // The backend changes under the running calls until every thread is done.
        int setting = 0;
        while (switching && !results.stream().allMatch(Future::isDone)) {
            useSetting(setting++);
            Thread.sleep(3);
        }
        List<String> wrong = new ArrayList<>();
        for (Future<List<String>> r : results) {
            wrong.addAll(r.get());
        }
        return wrong;
    }

    @Test
    void callsFromManyThreadsOnBothBackendsMatchTheModelAndLeaveNothingBehind() throws Exception {
        int threads = Integer.getInteger("concurrent.threads", 15);
        int calls = Integer.getInteger("concurrent.calls", 150);
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        try {
            // Warm-up on the same threads, in every setting, so that what is kept
            // is made before the count: per-thread scratch, every pass program
            // compiled, the JVM's compiled code, and each thread's allocator arena
            // grown once to the largest call's streams (negative seeds).
            for (int setting = 0; setting < 3; setting++) {
                useSetting(setting);
                assertEquals(List.of(), onEveryThread(pool, threads, 2, -1_000L * (setting + 1), false));
                assertEquals(List.of(), onEveryThread(pool, threads, 40, 50_000_000L * (setting + 1), false));
            }
            assertEquals(List.of(), onEveryThread(pool, threads, 40, 200_000_000L, true));
            useSetting(0);
            long streamsBefore = RuntimeFaults.liveStreams();
            System.gc();
            long before = ResidentMemory.kib();

            List<String> wrong = onEveryThread(pool, threads, calls, 0, true);

            useSetting(0);
            System.gc();
            long after = ResidentMemory.kib();
            System.out.printf("concurrent: %d threads x %d calls; resident %d KiB -> %d KiB (%+d KiB)%n", threads,
                    calls, before, after, after - before);
            assertEquals(List.of(), wrong.subList(0, Math.min(wrong.size(), 10)), wrong.size() + " calls wrong");
            assertEquals(streamsBefore, RuntimeFaults.liveStreams(), "every stream released");
            if (Boolean.parseBoolean(System.getProperty("concurrent.checkResident", "true"))) {
                assertTrue(after - before < ALLOWED_GROWTH_KIB, "resident memory grew by " + (after - before) + " KiB");
            }
        } finally {
            useSetting(0);
            pool.shutdownNow();
        }
    }
}
