package tessaly.mattegen.testing;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.List;
import java.util.Random;
import tessaly.mattegen.filters.KeyFillBlur;
import tessaly.mattegen.filters.SingleSource765KeyFilter;
import tessaly.mattegen.gpgpu.ATIStreamException;
import tessaly.mattegen.gpgpu.StreamSettings;

/**
 * A fixed table of blur calls whose outcomes are written one a line ("name: digest of the
 * resulting pixels", or the exception), so that two runs of it on different machines,
 * processors or backends can be compared word for word with {@code diff}. The cases are
 * generated from fixed seeds and cover every radius, regions at the image edges, weights whose
 * sums are 0 or wrap, INT_MIN weights, mixes outside 0..1000, and image and region sizes on
 * either side of the vector core's chunk, tile and lane widths.
 *
 * <p>Usage: {@code PlatformCases OUTPUT}; the backend is whatever the runtime settings name.
 * On the cal backend it also prints what each pass program ran on.
 */
public final class PlatformCases {
    private static final SingleSource765KeyFilter FILTER = new SingleSource765KeyFilter();

    private final List<String> lines = new ArrayList<>();

    private PlatformCases() {}

    public static void main(String[] args) throws IOException {
        if (args.length != 1) {
            System.err.println("usage: PlatformCases OUTPUT");
            System.exit(2);
        }
        PlatformCases cases = new PlatformCases();
        cases.everyRadius();
        cases.edgeRegions();
        cases.oddWeights();
        cases.mixes();
        cases.vectorEdges();
        cases.randomCalls();
        cases.filterApi();
        try (PrintWriter out = new PrintWriter(Files.newBufferedWriter(Paths.get(args[0]), StandardCharsets.UTF_8))) {
            cases.lines.forEach(out::println);
        }
        System.out.println(cases.lines.size() + " cases written to " + args[0]);
        // On the cal backend, what each pass program really ran on, fallbacks included.
        String ran = StreamSettings.whatRan();
        if (!ran.isEmpty()) {
            System.out.println("ran " + ran);
        }
    }

    /** Radius 0 to 100 (and the ones that do nothing or fail) with bell weights. */
    private void everyRadius() {
        for (int radius = 0; radius <= 100; radius++) {
            call("radius " + radius, radius, ReferenceBlur.bellWeights(radius), 150, 7, 0, 0, 7, 150, 0x00204060, 1000,
                    radius);
        }
        call("radius 101 does nothing", 101, ReferenceBlur.bellWeights(101), 30, 5, 0, 0, 5, 30, 0, 1000, 1);
        call("radius -1", -1, new int[] {1}, 30, 5, 0, 0, 5, 30, 0, 1000, 1);
    }

    /** Regions along each edge, in the corners, empty, and a radius wider than the image. */
    private void edgeRegions() {
        int w = 37;
        int h = 23;
        int[][] regions = {
            {0, 0, h, w}, {0, 0, 1, w}, {h - 1, 0, h, w}, {0, 0, h, 1}, {0, w - 1, h, w},
            {0, 0, 1, 1}, {0, w - 1, 1, w}, {h - 1, 0, h, 1}, {h - 1, w - 1, h, w},
            {5, 5, 5, 20}, {5, 9, 17, 9}, {0, 0, 0, 0}, {h, w, h, w}, {3, 2, 20, 35},
        };
        for (int radius : new int[] {1, 3, 40}) {
            for (int[] r : regions) {
                call("region " + Arrays.toString(r) + " radius " + radius, radius, ReferenceBlur.bellWeights(radius), w,
                        h, r[0], r[1], r[2], r[3], 0x00A0B0C0, 700, 11);
            }
        }
    }

    /** Weights that sum to 0 (whole or in clipped windows), are INT_MIN, or wrap when summed. */
    private void oddWeights() {
        int min = Integer.MIN_VALUE;
        int max = Integer.MAX_VALUE;
        int[][] weightSets = {
            {0}, {0, 0, 0}, {1, -2, 1}, {-1, 0, 0, 0, 1}, {5, -5, 0, 0, 0}, {0, 0, 0, 0, 7},
            {min}, {min, min, min}, {min, 1, min}, {max, min, max}, {1, min, 1, min, 1},
            {max, max, max}, {65536, -65537, 70000}, {-1, -1, -1}, {32767, -32768, 32768, -32769, 1},
        };
        for (int[] weights : weightSets) {
            int radius = weights.length / 2;
            for (int mix : new int[] {0, 1000}) {
                call("weights " + Arrays.toString(weights) + " mix " + mix, radius, weights, 29, 19, 0, 0, 19, 29,
                        0x00FF8000, mix, 23);
            }
            call("weights " + Arrays.toString(weights) + " inner region", radius, weights, 29, 19, 2, 3, 17, 26,
                    0x00123456, 500, 29);
        }
    }

    /** Mixes inside and outside 0..1000, with a fill colour and a pure-weight window. */
    private void mixes() {
        int[] mixValues = {0, 1, 999, 1000, -1, 1001, -1000, 2000, 5000, 1 << 20, Integer.MIN_VALUE, Integer.MAX_VALUE};
        for (int mix : mixValues) {
            call("mix " + mix, 4, ReferenceBlur.bellWeights(4), 31, 17, 0, 0, 17, 31, 0x00FFFFFF, mix, 31);
            call("mix " + mix + " negative weights", 2, new int[] {-3, 7, 100, 7, -3}, 31, 17, 1, 1, 16, 30, 0x00102030,
                    mix, 37);
        }
    }

    /**
     * Widths and heights on either side of the vector core's lanes (4, 8 and 16 words), its
     * chunk of 128 columns and its tile of 64 rows, whole and with regions that start and end
     * off those edges.
     */
    private void vectorEdges() {
        int[][] sizes = {
            {1, 1}, {2, 3}, {3, 2}, {4, 5}, {5, 4}, {7, 9}, {8, 8}, {9, 7}, {15, 17}, {16, 16}, {17, 15},
            {31, 33}, {33, 31}, {63, 65}, {64, 64}, {65, 63}, {127, 20}, {128, 12}, {129, 9}, {130, 66},
            {257, 5}, {20, 129},
        };
        for (int[] s : sizes) {
            int w = s[0];
            int h = s[1];
            for (int radius : new int[] {2, 9}) {
                call("size " + w + "x" + h + " radius " + radius, radius, ReferenceBlur.bellWeights(radius), w, h, 0, 0,
                        h, w, 0x00336699, 900, w * 1000L + h);
                call("size " + w + "x" + h + " radius " + radius + " inner region", radius,
                        ReferenceBlur.bellWeights(radius), w, h, h / 3, w / 3, h - h / 4, w - w / 5, 0x00336699, 900,
                        w * 1000L + h + 1);
            }
        }
    }

    /** Calls with random sizes, weights (any int), regions, fill colours and mixes. */
    private void randomCalls() {
        Random random = new Random(20);
        for (int n = 0; n < 40; n++) {
            int w = 1 + random.nextInt(90);
            int h = 1 + random.nextInt(40);
            int radius = random.nextInt(n < 30 ? 12 : 101);
            int[] weights = new int[2 * radius + 1];
            for (int k = 0; k < weights.length; k++) {
                weights[k] = switch (n % 4) {
                    case 0 -> random.nextInt(2000);
                    case 1 -> random.nextInt(2001) - 1000;
                    case 2 -> random.nextInt(1 << 20);
                    default -> random.nextInt();
                };
            }
            int top = random.nextInt(h + 1);
            int left = random.nextInt(w + 1);
            int bottom = top + random.nextInt(h - top + 1);
            int right = left + random.nextInt(w - left + 1);
            int mix = n % 3 == 0 ? random.nextInt() : random.nextInt(1001);
            call("random " + n, radius, weights, w, h, top, left, bottom, right, random.nextInt(), mix, random.nextLong());
        }
    }

    /** The filter API on images, as an application calls it. */
    private void filterApi() {
        for (int type : new int[] {BufferedImage.TYPE_INT_ARGB, BufferedImage.TYPE_4BYTE_ABGR}) {
            int w = 70;
            int h = 45;
            BufferedImage image = new BufferedImage(w, h, type);
            image.setRGB(0, 0, w, h, ReferenceBlur.keyedImage(w, h, 99), 0, w);
            BufferedImage filled = KeyFillBlur.builder().radius(6).mix(850).build().filter(image, null);
            lines.add("filter API, image type " + type + ": " + digest(filled.getRGB(0, 0, w, h, null, 0, w)));
        }
    }

    private void call(String name, int radius, int[] weights, int width, int height, int top, int left, int bottom,
            int right, int fillColor, int mix, long seed) {
        int[] pixels = ReferenceBlur.keyedImage(width, height, seed);
        int[] transposed = new int[width * height];
        String outcome;
        try {
            FILTER.atiGaussianBlur(radius, weights, pixels, transposed, width, height, top, left, bottom, right,
                    fillColor, mix, 0, 0, 0, 0);
            outcome = digest(pixels);
        } catch (ATIStreamException e) {
            outcome = "ATIStreamException code " + e.getCode() + " check " + e.getLine() + ": "
                    + e.getMessage().strip() + ", pixels " + digest(pixels);
        } catch (IllegalArgumentException e) {
            outcome = "IllegalArgumentException: " + e.getMessage();
        }
        lines.add(name + ": " + outcome);
    }

    /** The first 16 bytes of the SHA-256 of the words, little-endian. */
    private static String digest(int[] words) {
        MessageDigest sha;
        try {
            sha = MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException e) {
            throw new AssertionError(e);
        }
        byte[] bytes = new byte[4 * words.length];
        for (int i = 0; i < words.length; i++) {
            for (int b = 0; b < 4; b++) {
                bytes[4 * i + b] = (byte) (words[i] >>> (8 * b));
            }
        }
        return HexFormat.of().formatHex(Arrays.copyOf(sha.digest(bytes), 16));
    }
}
