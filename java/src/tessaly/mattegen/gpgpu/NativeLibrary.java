package tessaly.mattegen.gpgpu;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Locale;

/**
 * Loads the native library {@code mattegen_atistream} once per class loader.
 *
 * <p>The library is looked for in two places, in this order:
 * <ol>
 *   <li>{@code java.library.path}, through {@link System#loadLibrary(String)}, so an
 *       installed or freshly built library always wins;</li>
 *   <li>the jar that holds this class, at {@link #resourcePath()}
 *       ({@code /native/<os>-<arch>/<mapped name>}, for example
 *       {@code /native/linux-x86_64/libmattegen_atistream.so}). The resource is copied to a
 *       file in a new directory under {@code java.io.tmpdir} that only the current user may
 *       read, loaded with {@link System#load(String)}, and both are deleted when the JVM
 *       exits.</li>
 * </ol>
 */
public final class NativeLibrary {
    /** The name passed to {@link System#loadLibrary(String)}. */
    public static final String NAME = "mattegen_atistream";

    private static boolean loaded;
    private static String loadedFrom;

    private NativeLibrary() {}

    /**
     * Loads the library from {@code java.library.path}, or else from the copy bundled in the
     * jar. Later calls return at once.
     *
     * @throws UnsatisfiedLinkError when neither place has a loadable library; the message
     *     names the library, the {@code java.library.path} searched, the resource looked for
     *     and why each attempt failed
     */
    public static synchronized void load() {
        if (loaded) {
            return;
        }
        loadedFrom = load(NAME, resourcePath(NAME));
        loaded = true;
    }

    /**
     * Tells where the library was loaded from.
     *
     * @return {@code "java.library.path"} when {@link System#loadLibrary(String)} found it,
     *     the absolute path of the extracted file when it came from the jar, or {@code null}
     *     when {@link #load()} has not succeeded yet
     */
    public static synchronized String loadedFrom() {
        return loadedFrom;
    }

    /**
     * The resource that holds the bundled library for the running platform.
     *
     * @return a path such as {@code /native/linux-x86_64/libmattegen_atistream.so}
     */
    public static String resourcePath() {
        return resourcePath(NAME);
    }

    static String resourcePath(String name) {
        return "/native/" + platform(System.getProperty("os.name", ""), System.getProperty("os.arch", ""))
                + "/" + System.mapLibraryName(name);
    }

    /**
     * The folder name of a platform, as the build names it: the operating system and the
     * processor in lower case, with the usual aliases of each folded into one name.
     */
    static String platform(String osName, String osArch) {
        String os = osName.toLowerCase(Locale.ROOT);
        if (os.startsWith("linux")) {
            os = "linux";
        } else if (os.startsWith("mac") || os.startsWith("darwin")) {
            os = "macos";
        } else if (os.startsWith("windows")) {
            os = "windows";
        } else {
            os = os.replaceAll("[^a-z0-9]", "");
        }
        String arch = osArch.toLowerCase(Locale.ROOT);
        switch (arch) {
            case "amd64":
            case "x86_64":
            case "x64":
                arch = "x86_64";
                break;
            case "aarch64":
            case "arm64":
                arch = "aarch64";
                break;
            case "x86":
            case "i386":
            case "i486":
            case "i586":
            case "i686":
                arch = "x86";
                break;
            default:
                arch = arch.replaceAll("[^a-z0-9_]", "");
        }
        return os + "-" + arch;
    }

    /** Loads {@code name}; returns where from, or throws one error that explains both attempts. */
    static String load(String name, String resource) {
        UnsatisfiedLinkError fromPath;
        try {
            System.loadLibrary(name);
            return "java.library.path";
        } catch (UnsatisfiedLinkError e) {
            fromPath = e;
        }
        Throwable fromJar;
        try {
            return loadBundled(resource);
        } catch (IOException | UnsatisfiedLinkError | SecurityException e) {
            fromJar = e;
        }
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load native library '" + name + "' ("
                + System.mapLibraryName(name) + "): not on java.library.path="
                + System.getProperty("java.library.path") + " (" + fromPath.getMessage()
                + "), and the bundled copy at resource " + resource + " failed (" + describe(fromJar) + ")");
        error.initCause(fromPath);
        error.addSuppressed(fromJar);
        throw error;
    }

    private static String describe(Throwable t) {
        String message = t.getMessage();
        return message == null ? t.getClass().getSimpleName() : t.getClass().getSimpleName() + ": " + message;
    }

    private static String loadBundled(String resource) throws IOException {
        try (InputStream in = NativeLibrary.class.getResourceAsStream(resource)) {
            if (in == null) {
                throw new IOException("no such resource in " + codeSource());
            }
            Path directory = privateDirectory();
            directory.toFile().deleteOnExit();
            String fileName = resource.substring(resource.lastIndexOf('/') + 1);
            Path file = directory.resolve(fileName);
            // Registered before the copy so that a partly written file is removed as well;
            // files registered later are deleted first, so the directory is empty by then.
            file.toFile().deleteOnExit();
            if (directory.getFileSystem().supportedFileAttributeViews().contains("posix")) {
                Files.createFile(file,
                        PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------")));
            } else {
                Files.createFile(file);
            }
            try (OutputStream out = Files.newOutputStream(file)) {
                in.transferTo(out);
            }
            String absolute = file.toAbsolutePath().toString();
            System.load(absolute);
            return absolute;
        }
    }

    /** A new directory under java.io.tmpdir that no other user can list or enter. */
    private static Path privateDirectory() throws IOException {
        Path base = Paths.get(System.getProperty("java.io.tmpdir"));
        if (FileSystems.getDefault().supportedFileAttributeViews().contains("posix")) {
            return Files.createTempDirectory(base, "mattegen-native-",
                    PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------")));
        }
        Path directory = Files.createTempDirectory(base, "mattegen-native-");
        java.io.File f = directory.toFile();
        boolean restricted = f.setReadable(false, false) && f.setReadable(true, true)
                && f.setWritable(false, false) && f.setWritable(true, true)
                && f.setExecutable(false, false) && f.setExecutable(true, true);
        if (!restricted) {
            throw new IOException("cannot make " + directory + " private to the current user");
        }
        return directory;
    }

    private static String codeSource() {
        java.security.CodeSource source = NativeLibrary.class.getProtectionDomain().getCodeSource();
        return source == null || source.getLocation() == null ? "the class path" : source.getLocation().toString();
    }
}
