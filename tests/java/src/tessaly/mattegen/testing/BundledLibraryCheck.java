package tessaly.mattegen.testing;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermission;
import java.util.Arrays;
import java.util.EnumSet;
import java.util.List;
import java.util.Set;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import tessaly.mattegen.filters.KeyFillBlur;
import tessaly.mattegen.gpgpu.NativeLibrary;

/**
 * Run in a JVM whose java.library.path holds no native library: checks that the library
 * comes out of the jar into a private directory under java.io.tmpdir, that its file is gone
 * once loaded, and that it blurs correctly.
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
        check(!Files.exists(file), "the extracted copy " + file + " is still there after the load");
        check(file.getParent().getFileName().toString().startsWith("mattegen-native-"), "directory " + file.getParent());
        try (Stream<Path> left = Files.list(file.getParent())) {
            List<String> names = left.map(p -> p.getFileName().toString()).collect(Collectors.toList());
            check(names.equals(List.of("lock")), "while in use the directory holds only its lock file, not " + names);
        }
        Set<PosixFilePermission> others = EnumSet.of(PosixFilePermission.GROUP_READ, PosixFilePermission.GROUP_WRITE,
                PosixFilePermission.GROUP_EXECUTE, PosixFilePermission.OTHERS_READ, PosixFilePermission.OTHERS_WRITE,
                PosixFilePermission.OTHERS_EXECUTE);
        Set<PosixFilePermission> granted = Files.getPosixFilePermissions(file.getParent());
        granted.retainAll(others);
        check(granted.isEmpty(), file.getParent() + " is open to others: " + granted);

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
