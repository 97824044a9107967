package tessaly.mattegen.gpgpu;

import java.io.File;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.time.Duration;
import java.time.Instant;

/**
 * A directory that only the current user may enter, made for one process to extract the
 * bundled native libraries into, and marked as in use by a lock on its {@value #LOCK} file
 * that the process holds until it ends. A process that dies (killed, crashed) loses its lock,
 * so a later process can tell its directory is a leftover and remove it.
 *
 * <p>The lock is a POSIX record lock, which a process loses when it closes any descriptor of
 * the file, even one opened only to look. A process therefore never opens the lock files of
 * its own directories: their names carry its process id ({@code mattegen-native-<pid>-...}).
 */
final class ExtractionDirectory {
    /** Every extraction directory's name starts with this. */
    static final String PREFIX = "mattegen-native-";
    /** The lock file in each directory; it holds the owner's process id once locked. */
    static final String LOCK = "lock";
    /**
     * How old an unlocked directory without an owner's process id must be before it counts as a
     * leftover: younger ones may be in the short moment between being made and being locked.
     * (Loaders before the lock file existed left directories with no lock file at all.)
     */
    static final Duration CREATION_GRACE = Duration.ofMinutes(10);

    private final Path path;
    // Held (open and locked) until the JVM exits; closing the channel would release the lock.
    private final FileChannel lockChannel;

    private ExtractionDirectory(Path path, FileChannel lockChannel) {
        this.path = path;
        this.lockChannel = lockChannel;
    }

    Path path() {
        return path;
    }

    /**
     * Makes a new private directory under {@code base}, locks it for this process, and removes
     * the leftovers of dead processes beside it. The directory and its lock file are deleted
     * when the JVM exits.
     */
    static ExtractionDirectory create(Path base) throws IOException {
        long pid = ProcessHandle.current().pid();
        Path directory = makePrivate(base, ownPrefix(pid));
        directory.toFile().deleteOnExit();
        Path lock = directory.resolve(LOCK);
        // Registered after the directory, so deleted before it.
        lock.toFile().deleteOnExit();
        FileChannel channel = FileChannel.open(lock, StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE);
        try {
            channel.lock();
            channel.write(ByteBuffer.wrap(Long.toString(pid).getBytes(StandardCharsets.US_ASCII)));
        } catch (IOException | RuntimeException e) {
            channel.close();
            deleteQuietly(lock);
            deleteQuietly(directory);
            throw e;
        }
        removeLeftovers(base, Files.getOwner(directory, LinkOption.NOFOLLOW_LINKS), pid, Instant.now());
        return new ExtractionDirectory(directory, channel);
    }

    private static String ownPrefix(long pid) {
        return PREFIX + pid + "-";
    }

    /** Deletes this directory now, for a load that failed and so needs nothing in it. */
    void deleteNow() {
        deleteQuietly(path.resolve(LOCK));
        deleteQuietly(path);
        try {
            lockChannel.close();
        } catch (IOException e) {
            // The lock goes with the process at the latest.
        }
    }

    /**
     * Removes from {@code base} the extraction directories of processes that have ended:
     * only directories named {@value #PREFIX}..., owned by {@code owner}, not of the process
     * {@code ownPid}, whose lock no live process holds. Anything that cannot be inspected or
     * removed is left as it is.
     */
    static void removeLeftovers(Path base, UserPrincipal owner, long ownPid, Instant now) {
        try (DirectoryStream<Path> candidates = Files.newDirectoryStream(base, PREFIX + "*")) {
            for (Path candidate : candidates) {
                if (candidate.getFileName().toString().startsWith(ownPrefix(ownPid))) {
                    continue;
                }
                try {
                    removeIfLeftover(candidate, owner, now);
                } catch (IOException | SecurityException e) {
                    // Someone else's, in use, or gone meanwhile: not ours to clean.
                }
            }
        } catch (IOException | SecurityException e) {
            // An unreadable base directory leaves nothing for us to clean.
        }
    }

    private static void removeIfLeftover(Path directory, UserPrincipal owner, Instant now) throws IOException {
        if (!Files.isDirectory(directory, LinkOption.NOFOLLOW_LINKS)
                || !owner.equals(Files.getOwner(directory, LinkOption.NOFOLLOW_LINKS))) {
            return;
        }
        Path lock = directory.resolve(LOCK);
        if (!Files.isRegularFile(lock, LinkOption.NOFOLLOW_LINKS)) {
            if (olderThanGrace(directory, now)) {
                deleteContents(directory);
                Files.deleteIfExists(directory);
            }
            return;
        }
        try (FileChannel channel = FileChannel.open(lock, StandardOpenOption.READ, StandardOpenOption.WRITE,
                LinkOption.NOFOLLOW_LINKS)) {
            FileLock held;
            try {
                held = channel.tryLock();
            } catch (OverlappingFileLockException e) {
                return;  // locked through another channel of this JVM
            }
            if (held == null) {
                return;  // a live process holds it
            }
            // The owner writes its process id only once it holds the lock: an empty lock file
            // that is still young belongs to a process that is about to lock it.
            if (channel.size() == 0 && !olderThanGrace(lock, now)) {
                return;
            }
            deleteContents(directory);
            Files.deleteIfExists(directory);
        }
    }

    private static boolean olderThanGrace(Path path, Instant now) throws IOException {
        FileTime modified = Files.getLastModifiedTime(path, LinkOption.NOFOLLOW_LINKS);
        return modified.toInstant().plus(CREATION_GRACE).isBefore(now);
    }

    /** Deletes the files of a directory that holds only files (as extraction directories do). */
    private static void deleteContents(Path directory) throws IOException {
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(directory)) {
            for (Path entry : entries) {
                try {
                    Files.delete(entry);
                } catch (NoSuchFileException e) {
                    // removed by a process cleaning at the same time
                }
            }
        }
    }

    static void deleteQuietly(Path path) {
        try {
            Files.deleteIfExists(path);
        } catch (IOException | SecurityException e) {
            // Left for the JVM's exit or for a later process's cleanup.
        }
    }

    /** A new directory under {@code base} that no other user can list or enter. */
    private static Path makePrivate(Path base, String prefix) throws IOException {
        if (FileSystems.getDefault().supportedFileAttributeViews().contains("posix")) {
            return Files.createTempDirectory(base, prefix,
                    PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------")));
        }
        Path directory = Files.createTempDirectory(base, prefix);
        File f = directory.toFile();
        boolean restricted = f.setReadable(false, false) && f.setReadable(true, true)
                && f.setWritable(false, false) && f.setWritable(true, true)
                && f.setExecutable(false, false) && f.setExecutable(true, true);
        if (!restricted) {
            deleteQuietly(directory);
            throw new IOException("cannot make " + directory + " private to the current user");
        }
        return directory;
    }
}
