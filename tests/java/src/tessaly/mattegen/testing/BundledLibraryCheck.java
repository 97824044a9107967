package tessaly.mattegen.testing;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermission;
import java.util.Arrays;
import java.util.EnumSet;
import java.util.Set;
import tessaly.mattegen.filters.KeyFillBlur;
import tessaly.mattegen.gpgpu.NativeLibrary;

/**
 * Run in a JVM whose java.library.path holds no native library: checks that the library
 * comes out of the jar into a private file under java.io.tmpdir and that it blurs correctly.
 * Prints one line and exits with 0 when all holds.
 */
public final class BundledLibraryCheck {
    private BundledLibraryCheck() {}

    public static void main(String[] args) throws Exception {
        NativeLibrary.load();
        String from = NativeLibrary.loadedFrom();
        Path file = Paths.get(from);
        Path tmp = Paths.get(System.getProperty("java.io.tmpdir")).toAbsolutePath();
        check(file.isAbsolute() && file.startsWith(tmp), "loaded from " + from + ", not from under " + tmp);
        check(file.getFileName().toString().equals(System.mapLibraryName(NativeLibrary.NAME)), "file name " + file);
        Set<PosixFilePermission> others = EnumSet.of(PosixFilePermission.GROUP_READ, PosixFilePermission.GROUP_WRITE,
                PosixFilePermission.GROUP_EXECUTE, PosixFilePermission.OTHERS_READ, PosixFilePermission.OTHERS_WRITE,
                PosixFilePermission.OTHERS_EXECUTE);
        for (Path p : new Path[] {file, file.getParent()}) {
            Set<PosixFilePermission> granted = Files.getPosixFilePermissions(p);
            granted.retainAll(others);
            check(granted.isEmpty(), p + " is open to others: " + granted);
        }

        int w = 37;
        int h = 23;
        int[] image = ReferenceBlur.keyedImage(w, h, 42);
        KeyFillBlur blur = KeyFillBlur.builder().radius(3).region(2, 1, 20, 33).fillColor(0x00336699).mix(900).build();
        int[] expected = ReferenceBlur.blur(3, blur.weights(), image, new int[w * h], w, h, 2, 1, 20, 33,
                0x00336699, 900);
        blur.blurInPlace(image, w, h);
        check(Arrays.equals(expected, image), "the bundled library's blur differs from the model");
        System.out.println("bundled library ok: " + from);
    }

    private static void check(boolean ok, String message) {
        if (!ok) {
            System.out.println("FAILED: " + message);
            System.exit(1);
        }
    }
}
