package tessaly.mattegen.reliability;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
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

/**
 * Many calls in a row and from several threads at once: every result correct, and
 * the resident memory after the run within a few MiB of where it started. The JVM
 * runs with a fixed, pre-touched heap, so growth is native memory.
 */
class SoakTest {
    private static final long ALLOWED_GROWTH_KIB = 8 * 1024;

    private final SingleSource765KeyFilter filter = new SingleSource765KeyFilter();

    /** One call on an image of the seed's size; true when it matches the model. */
    private boolean oneCall(long seed) {
        Random random = new Random(seed);
        int width = 1 + random.nextInt(160);
        int height = 1 + random.nextInt(120);
        int radius = random.nextInt(12);
        return ReferenceBlur.randomCallMatches(filter, random, width, height, radius, seed);
    }

    @Test
    void sequentialAndConcurrentCallsStayCorrectAndDoNotGrow() throws Exception {
        int sequential = Integer.getInteger("soak.sequential", 10_000);
        int threads = Integer.getInteger("soak.threads", 15);
        int perThread = Integer.getInteger("soak.perThread", 1_000);
        for (int i = 0; i < 300; i++) {
            assertTrue(oneCall(-i));  // warm-up: pools, per-thread scratch, compiled code
        }
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        // The pool's threads warm up too: each keeps scratch and an allocator arena.
        List<Future<Boolean>> warm = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final long base = -1_000_000L * (t + 1);
            warm.add(pool.submit(() -> {
                boolean good = true;
                for (int i = 0; i < 100; i++) {
                    good &= oneCall(base - i);
                }
                return good;
            }));
        }
        for (Future<Boolean> w : warm) {
            assertTrue(w.get());
        }
        System.gc();
        long before = ResidentMemory.kib();

        for (int i = 0; i < sequential; i++) {
            assertTrue(oneCall(i), "sequential call " + i);
        }
        try {
            List<Future<Integer>> wrong = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                final long base = 1_000_000L * (t + 1);
                wrong.add(pool.submit(() -> {
                    int bad = 0;
                    for (int i = 0; i < perThread; i++) {
                        bad += oneCall(base + i) ? 0 : 1;
                    }
                    return bad;
                }));
            }
            for (Future<Integer> w : wrong) {
                assertArrayEquals(new int[] {0}, new int[] {w.get()});
            }
        } finally {
            pool.shutdownNow();
        }
        System.gc();
        long after = ResidentMemory.kib();
        System.out.printf("soak: %d sequential + %d x %d concurrent calls; resident %d KiB -> %d KiB (%+d KiB)%n",
                sequential, threads, perThread, before, after, after - before);
        if (Boolean.parseBoolean(System.getProperty("soak.checkResident", "true"))) {
            assertTrue(after - before < ALLOWED_GROWTH_KIB, "resident memory grew by " + (after - before) + " KiB");
        }
    }
}
