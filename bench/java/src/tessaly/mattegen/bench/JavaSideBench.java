package tessaly.mattegen.bench;

import java.util.Arrays;
import java.util.Random;
import tessaly.mattegen.filters.SingleSource765KeyFilter;

/**
 * The Java side of the benchmarks, in one run: the native blur call against a
 * straightforward pure-Java loop over the same arrays on a 4K frame, and a small
 * call against a native call that only pins the three arrays. Prints minimum
 * times of repeated runs and their ratios.
 */
public final class JavaSideBench {
    private JavaSideBench() {}

    private static final SingleSource765KeyFilter FILTER = new SingleSource765KeyFilter();

    static int[] frame(int width, int height) {
        Random random = new Random(7);
        int[] pixels = new int[width * height];
        for (int i = 0; i < pixels.length; i++) {
            int alpha = random.nextInt(3) == 0 ? 0 : 0xFF;
            pixels[i] = (alpha << 24) | (random.nextInt() & 0xFFFFFF);
        }
        return pixels;
    }

    static int[] weights(int radius) {
        int[] w = new int[2 * radius + 1];
        double sigma = radius / 2.0 + 0.5;
        for (int k = -radius; k <= radius; k++) {
            w[k + radius] = 1 + (int) Math.round(4096 * Math.exp(-k * k / (2 * sigma * sigma)));
        }
        return w;
    }

    /** The filter written plainly in Java: preparation, horizontal pass, vertical pass with mix. */
    static void pureJava(int radius, int[] w, int[] img, int[] t, int width, int height, int fill, int mix) {
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                if ((img[r * width + c] & 0xFF000000) == 0) {
                    img[r * width + c] = fill;
                }
            }
        }
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                int sr = 0, sg = 0, sb = 0, sw = 0;
                for (int k = Math.max(c - radius, 0); k <= Math.min(c + radius, width - 1); k++) {
                    int p = img[r * width + k];
                    int wk = w[k - c + radius];
                    sr += ((p >>> 16) & 0xFF) * wk;
                    sg += ((p >>> 8) & 0xFF) * wk;
                    sb += (p & 0xFF) * wk;
                    sw += wk;
                }
                t[c * height + r] = (img[r * width + c] & 0xFF000000) | (sr / sw << 16) | (sg / sw << 8) | (sb / sw);
            }
        }
        for (int c = 0; c < width; c++) {
            for (int r = 0; r < height; r++) {
                int centre = t[c * height + r];
                if ((centre & 0xFF000000) != 0) {
                    img[r * width + c] = 0;
                    continue;
                }
                int sr = 0, sg = 0, sb = 0, sw = 0;
                for (int k = Math.max(r - radius, 0); k <= Math.min(r + radius, height - 1); k++) {
                    int p = t[c * height + k];
                    int wk = w[k - r + radius];
                    sr += ((p >>> 16) & 0xFF) * wk;
                    sg += ((p >>> 8) & 0xFF) * wk;
                    sb += (p & 0xFF) * wk;
                    sw += wk;
                }
                int mr = (mix * (sr / sw) + ((fill >>> 16) & 0xFF) * (1000 - mix)) / 1000;
                int mg = (mix * (sg / sw) + ((fill >>> 8) & 0xFF) * (1000 - mix)) / 1000;
                int mb = (mix * (sb / sw) + (fill & 0xFF) * (1000 - mix)) / 1000;
                img[r * width + c] = 0xFF000000 | (mr << 16) | (mg << 8) | mb;
            }
        }
    }

    interface Call {
        void run();
    }

    /** Minimum over repetitions of the time of `inner` calls, in nanoseconds per call. */
    static double minNanos(int repetitions, int inner, Runnable reset, Call call) {
        double best = Double.MAX_VALUE;
        for (int rep = 0; rep < repetitions; rep++) {
            reset.run();
            long start = System.nanoTime();
            for (int i = 0; i < inner; i++) {
                call.run();
            }
            best = Math.min(best, (System.nanoTime() - start) / (double) inner);
        }
        return best;
    }

    public static void main(String[] args) {
        int width = 3840;
        int height = 2160;
        int radius = 10;
        int fill = 0x00808080;
        int mix = 800;
        int[] source = frame(width, height);
        int[] w = weights(radius);
        int[] pixels = new int[source.length];
        int[] work = new int[source.length];
        Runnable reset = () -> {
            System.arraycopy(source, 0, pixels, 0, source.length);
            Arrays.fill(work, 0);
        };

        double nativeNs = minNanos(10, 1, reset, () -> FILTER.atiGaussianBlur(radius, w, pixels, work, width, height,
                0, 0, height, width, fill, mix, 0, 0, 0, 0));
        int[] nativeResult = pixels.clone();
        double javaNs = minNanos(4, 1, reset, () -> pureJava(radius, w, pixels, work, width, height, fill, mix));
        boolean same = Arrays.equals(nativeResult, pixels);

        int small = 64;
        int[] smallSource = frame(small, small);
        int[] smallPixels = new int[small * small];
        int[] smallWork = new int[small * small];
        Runnable smallReset = () -> System.arraycopy(smallSource, 0, smallPixels, 0, smallSource.length);
        double smallNs = minNanos(20, 200, smallReset, () -> FILTER.atiGaussianBlur(radius, w, smallPixels, smallWork,
                small, small, 0, 0, small, small, fill, mix, 0, 0, 0, 0));
        // The same call over an empty region: checks, pins, streams, copies
        // and both launches, but no blur arithmetic.
        double setupNs = minNanos(20, 200, smallReset, () -> FILTER.atiGaussianBlur(radius, w, smallPixels, smallWork,
                small, small, 0, 0, 0, small, fill, mix, 0, 0, 0, 0));
        double pinNs = minNanos(20, 2000, () -> { }, () -> PinBaseline.pinThree(w, smallPixels, smallWork));

        System.out.printf("3840x2160, radius 10, whole region (results %s):%n", same ? "identical" : "DIFFERENT");
        System.out.printf("  native call (CPU backend, all threads) %9.2f ms%n", nativeNs / 1e6);
        System.out.printf("  pure-Java loop (one thread)             %9.2f ms   %.1fx the native call%n",
                javaNs / 1e6, javaNs / nativeNs);
        System.out.printf("64x64, radius 10:%n");
        System.out.printf("  native call                             %9.1f us%n", smallNs / 1e3);
        System.out.printf("  native call over an empty region        %9.1f us   setup, %.0f%% of the blur call%n",
                setupNs / 1e3, 100 * setupNs / smallNs);
        System.out.printf("  native call that only pins three arrays %9.2f us   the blur call is %.0fx this%n",
                pinNs / 1e3, smallNs / pinNs);
        if (!same) {
            System.exit(1);
        }
    }
}
