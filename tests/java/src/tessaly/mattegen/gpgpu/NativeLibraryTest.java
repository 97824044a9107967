package tessaly.mattegen.gpgpu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;

class NativeLibraryTest {
    @Test
    void whenBothPlacesFailOneErrorExplainsBoth() {
        String resource = "/native/nowhere/libmattegen_missing.so";
        UnsatisfiedLinkError e = assertThrows(UnsatisfiedLinkError.class,
                () -> NativeLibrary.load("mattegen_missing", resource));
        String message = e.getMessage();
        String[] expected = {"'mattegen_missing'", System.mapLibraryName("mattegen_missing"),
            "java.library.path=" + System.getProperty("java.library.path"), "no mattegen_missing in java.library.path",
            "resource " + resource, "extracted under " + System.getProperty("java.io.tmpdir"), "no such resource in ",
            // The platform looked for, and the jar's own list of what it has (this machine's among them).
            "none for nowhere", "native libraries for ",
            NativeLibrary.platform(System.getProperty("os.name"), System.getProperty("os.arch"))};
        for (String fragment : expected) {
            assertTrue(message.contains(fragment), "expected '" + fragment + "' in: " + message);
        }
        String libraryPath = System.getProperty("java.library.path");
        assertEquals(message.indexOf(libraryPath), message.lastIndexOf(libraryPath),
                "java.library.path is named once: " + message);
        assertTrue(e.getCause() instanceof UnsatisfiedLinkError, "the library path attempt is the cause");
        assertEquals(1, e.getSuppressed().length, "the bundled attempt is kept as well");
    }

    @Test
    void anExtractionDirectoryThatDoesNotExistIsNamedOnce() {
        String saved = System.getProperty(NativeLibrary.EXTRACT_DIR_PROPERTY);
        String missing = System.getProperty("java.io.tmpdir") + "/mattegen-no-such-directory";
        System.setProperty(NativeLibrary.EXTRACT_DIR_PROPERTY, missing);
        try {
            // A resource that exists, so the attempt gets as far as making its directory.
            String message = assertThrows(UnsatisfiedLinkError.class,
                    () -> NativeLibrary.load("mattegen_missing", NativeLibrary.resourcePath())).getMessage();
            assertTrue(message.contains("extracted under " + missing + " failed (no such directory)"), message);
            assertEquals(message.indexOf(missing), message.lastIndexOf(missing), message);
        } finally {
            if (saved == null) {
                System.clearProperty(NativeLibrary.EXTRACT_DIR_PROPERTY);
            } else {
                System.setProperty(NativeLibrary.EXTRACT_DIR_PROPERTY, saved);
            }
        }
    }

    @Test
    void platformNamesFoldTheUsualAliases() {
        String[][] cases = {
            {"Linux", "amd64", "linux-x86_64"},
            {"Linux", "x86_64", "linux-x86_64"},
            {"Linux", "aarch64", "linux-aarch64"},
            {"Mac OS X", "aarch64", "macos-aarch64"},
            {"Mac OS X", "x86_64", "macos-x86_64"},
            {"Windows 11", "amd64", "windows-x86_64"},
            {"Linux", "i386", "linux-x86"},
            {"FreeBSD", "ppc64le", "freebsd-ppc64le"},
        };
        for (String[] c : cases) {
            assertEquals(c[2], NativeLibrary.platform(c[0], c[1]), c[0] + " " + c[1]);
        }
        assertEquals("/native/" + NativeLibrary.platform(System.getProperty("os.name"), System.getProperty("os.arch"))
                + "/" + System.mapLibraryName(NativeLibrary.NAME), NativeLibrary.resourcePath());
    }
}
