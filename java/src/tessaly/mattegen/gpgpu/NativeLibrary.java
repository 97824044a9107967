package tessaly.mattegen.gpgpu;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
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
 *       {@code /native/linux-x86_64/libmattegen_atistream.so}, or
 *       {@code /native/linux-aarch64/...} on 64-bit Arm: the platform is chosen by
 *       {@code os.name} and {@code os.arch}), beside the shared libraries
 *       it needs beyond the C and C++ runtime (listed in {@code bundled-libraries} there).
 *       They are copied into a new directory that only the current user may enter, under
 *       {@code java.io.tmpdir} or the directory named by the system property
 *       {@value #EXTRACT_DIR_PROPERTY}, loaded with {@link System#load(String)}, and deleted
 *       at once. The directory itself, with the lock file that marks it in use, goes when the
 *       JVM exits; one that a killed or crashed JVM left behind is removed by the next load.</li>
 * </ol>
 */
public final class NativeLibrary {
    /** The name passed to {@link System#loadLibrary(String)}. */
    public static final String NAME = "mattegen_atistream";

    /**
     * The system property that names the directory to extract the bundled library into,
     * instead of {@code java.io.tmpdir}: for hosts whose temporary directory is mounted
     * {@code noexec}, where no library can be loaded from it.
     */
    public static final String EXTRACT_DIR_PROPERTY = "tessaly.mattegen.native.extractDir";

    /** The resource, beside the library, that lists the libraries extracted with it. */
    static final String BUNDLED_LIST = "bundled-libraries";

    /** The resource in {@code /native/} that lists the platforms the jar has libraries for. */
    static final String PLATFORM_LIST = "platforms";

    private static boolean loaded;
    private static String loadedFrom;

    private NativeLibrary() {}

    /**
     * Loads the library from {@code java.library.path}, or else from the copy bundled in the
     * jar. Later calls return at once.
     *
     * @throws UnsatisfiedLinkError when neither place has a loadable library; the message
     *     names the library, the {@code java.library.path} searched, the resource looked for
     *     (and so the platform), the platforms the jar has libraries for and why each attempt
     *     failed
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
     *     the absolute path it was extracted to when it came from the jar (the file itself is
     *     deleted once loaded), or {@code null} when {@link #load()} has not succeeded yet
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
        Path base = extractionBase();
        Throwable fromJar;
        try {
            return loadBundled(resource, base);
        } catch (IOException | UnsatisfiedLinkError | SecurityException e) {
            fromJar = e;
        }
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load native library '" + name + "' ("
                + System.mapLibraryName(name) + "): " + pathFailure(name, fromPath)
                + ", and the bundled copy at resource " + resource + " extracted under " + base + " failed ("
                + jarFailure(fromJar, base) + ")" + noexecHint(fromJar, base));
        error.initCause(fromPath);
        error.addSuppressed(fromJar);
        throw error;
    }

    /**
     * Why the library is not on {@code java.library.path}, naming the path once: the JVM's own
     * message for a library it did not find repeats the whole path, so it is left out.
     */
    private static String pathFailure(String name, UnsatisfiedLinkError fromPath) {
        String libraryPath = System.getProperty("java.library.path", "");
        String jvmReason = String.valueOf(fromPath.getMessage());
        String notFound = "not on java.library.path=" + libraryPath;
        if (jvmReason.equals("no " + name + " in java.library.path: " + libraryPath)
                || jvmReason.equals("no " + name + " in java.library.path")) {
            return notFound + " (no " + name + " in java.library.path)";
        }
        String reason = libraryPath.isEmpty() ? jvmReason : jvmReason.replace(libraryPath, "java.library.path");
        return notFound + " (" + reason + ")";
    }

    /**
     * Why the bundled copy failed; an extraction directory that does not exist is named once,
     * in the message, not again by the exception about the directory made under it.
     */
    private static String jarFailure(Throwable fromJar, Path base) {
        if (fromJar instanceof java.nio.file.NoSuchFileException && !Files.isDirectory(base)) {
            return "no such directory";
        }
        return describe(fromJar);
    }

    private static Path extractionBase() {
        String chosen = System.getProperty(EXTRACT_DIR_PROPERTY);
        return Paths.get(chosen != null && !chosen.isEmpty() ? chosen : System.getProperty("java.io.tmpdir"));
    }

    /**
     * A directory mounted {@code noexec} lets the files be written but not mapped as code; the
     * dynamic loader then reports a mapping or permission failure.
     */
    private static String noexecHint(Throwable failure, Path base) {
        String message = String.valueOf(failure.getMessage());
        if (!(failure instanceof UnsatisfiedLinkError) || !(message.contains("failed to map segment")
                || message.contains("Operation not permitted") || message.contains("Permission denied"))) {
            return "";
        }
        return "; if " + base + " does not allow executable files (mounted noexec), name a directory that does"
                + " with -D" + EXTRACT_DIR_PROPERTY + "=<directory>";
    }

    private static String describe(Throwable t) {
        String message = t.getMessage();
        return message == null ? t.getClass().getSimpleName() : t.getClass().getSimpleName() + ": " + message;
    }

    private static String loadBundled(String resource, Path base) throws IOException {
        String folder = resource.substring(0, resource.lastIndexOf('/') + 1);
        String fileName = resource.substring(resource.lastIndexOf('/') + 1);
        if (NativeLibrary.class.getResource(resource) == null) {
            throw new IOException("no such resource in " + codeSource() + ": " + platformsCarried(folder));
        }
        List<String> files = plainNames(folder + BUNDLED_LIST);
        files.add(fileName);
        ExtractionDirectory directory = ExtractionDirectory.create(base);
        Path library = directory.path().resolve(fileName);
        boolean loadedOk = false;
        List<Path> written = new ArrayList<>();
        try {
            for (String file : files) {
                Path target = directory.path().resolve(file);
                written.add(target);
                extract(folder + file, target);
            }
            System.load(library.toAbsolutePath().toString());
            loadedOk = true;
            return library.toAbsolutePath().toString();
        } finally {
            // A loaded library stays mapped without its file; nothing needs the copies now.
            for (Path file : written) {
                ExtractionDirectory.deleteQuietly(file);
            }
            if (!loadedOk) {
                directory.deleteNow();
            }
        }
    }

    /**
     * Says which platform's folder was looked for and which ones the jar has (from its
     * {@value #PLATFORM_LIST} list), so a user on another processor sees at once that the jar
     * has no library for it.
     */
    private static String platformsCarried(String folder) throws IOException {
        String wanted = folder.substring("/native/".length(), folder.length() - 1);
        String running = "os.name " + System.getProperty("os.name") + ", os.arch " + System.getProperty("os.arch");
        List<String> carried = plainNames("/native/" + PLATFORM_LIST);
        return carried.isEmpty()
                ? "it has no native libraries for any platform; looked for " + wanted + " (" + running + ")"
                : "it has native libraries for " + String.join(", ", carried) + ", none for " + wanted + " ("
                        + running + ")";
    }

    /** The plain names (no folders) listed in a resource, one a line; none without it. */
    private static List<String> plainNames(String listResource) throws IOException {
        List<String> names = new ArrayList<>();
        try (InputStream in = NativeLibrary.class.getResourceAsStream(listResource)) {
            if (in == null) {
                return names;
            }
            BufferedReader lines = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8));
            for (String line = lines.readLine(); line != null; line = lines.readLine()) {
                String name = line.trim();
                if (name.isEmpty()) {
                    continue;
                }
                if (name.contains("/") || name.startsWith(".")) {
                    throw new IOException(listResource + " names " + name + ", which is not a plain file name");
                }
                names.add(name);
            }
        }
        return names;
    }

    private static void extract(String resource, Path target) throws IOException {
        try (InputStream in = NativeLibrary.class.getResourceAsStream(resource)) {
            if (in == null) {
                throw new IOException("no such resource " + resource + " in " + codeSource());
            }
            if (target.getFileSystem().supportedFileAttributeViews().contains("posix")) {
                Files.createFile(target,
                        PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------")));
            } else {
                Files.createFile(target);
            }
            // Large reads let the inflater work in long runs: the library is tens of MB.
            byte[] buffer = new byte[1 << 20];
            try (OutputStream out = Files.newOutputStream(target)) {
                for (int n = in.read(buffer); n >= 0; n = in.read(buffer)) {
                    out.write(buffer, 0, n);
                }
            }
        }
    }

    private static String codeSource() {
        java.security.CodeSource source = NativeLibrary.class.getProtectionDomain().getCodeSource();
        return source == null || source.getLocation() == null ? "the class path" : source.getLocation().toString();
    }
}
