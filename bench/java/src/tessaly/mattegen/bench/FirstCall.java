package tessaly.mattegen.bench;

import tessaly.mattegen.filters.KeyFillBlur;

/**
 * Prints the milliseconds from the start of main to the end of the first blur call, which
 * includes finding, extracting and loading the native library: what a short-lived JVM pays
 * before its first picture. Run in a fresh JVM each time (bench/java/first_call.sh does).
 */
public final class FirstCall {
    private FirstCall() {}

    public static void main(String[] args) {
        long start = System.nanoTime();
        int width = 64;
        int height = 48;
        int[] image = new int[width * height];
        for (int i = 0; i < image.length; i++) {
            image[i] = i % 7 == 0 ? 0 : 0xff000000 | i;
        }
        KeyFillBlur.builder().radius(3).mix(1000).build().blurInPlace(image, width, height);
        System.out.printf("%.1f%n", (System.nanoTime() - start) / 1e6);
    }
}
