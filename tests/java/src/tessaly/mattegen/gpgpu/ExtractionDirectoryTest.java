package tessaly.mattegen.gpgpu;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.nio.file.attribute.UserPrincipal;
import java.time.Duration;
import java.time.Instant;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class ExtractionDirectoryTest {
    private static final long OWN_PID = 4242;
    private static final Instant NOW = Instant.parse("2026-06-01T12:00:00Z");
    private static final Instant OLD = NOW.minus(ExtractionDirectory.CREATION_GRACE).minus(Duration.ofMinutes(1));

    /** An extraction directory as a process would leave it, with one extracted file in it. */
    private static Path directory(Path base, String name, String lockContent, Instant modified) throws IOException {
        Path dir = Files.createDirectory(base.resolve(name));
        Files.writeString(dir.resolve("libmattegen_atistream.so"), "code");
        if (lockContent != null) {
            Path lock = Files.writeString(dir.resolve(ExtractionDirectory.LOCK), lockContent, StandardCharsets.US_ASCII);
            Files.setLastModifiedTime(lock, FileTime.from(modified));
        }
        Files.setLastModifiedTime(dir, FileTime.from(modified));
        return dir;
    }

    private static Set<String> names(Path base) throws IOException {
        try (Stream<Path> entries = Files.list(base)) {
            return entries.map(p -> p.getFileName().toString()).collect(Collectors.toCollection(TreeSet::new));
        }
    }

    @Test
    void removesOnlyAbandonedDirectoriesOfThisLibraryAndUser(@TempDir Path base) throws IOException {
        // Removed: the owner died after locking (its pid is in the lock file), or it is a
        // directory of an older loader (no lock file) or an unlocked empty lock, both long ago.
        directory(base, "mattegen-native-17-dead", "17", NOW);
        directory(base, "mattegen-native-old-loader", null, OLD);
        directory(base, "mattegen-native-18-never-locked", "", OLD);
        // Kept: made just now and not yet locked, with or without its lock file; this
        // process's own (never opened, so its lock is not disturbed); another library's;
        // a link that only looks like one.
        directory(base, "mattegen-native-19-being-made", "", NOW);
        directory(base, "mattegen-native-being-made", null, NOW);
        directory(base, "mattegen-native-" + OWN_PID + "-own", "", OLD);
        directory(base, "other-native-20-dead", "20", NOW);
        Path outside = Files.createDirectory(base.resolve("outside"));
        Path victim = directory(outside, "mattegen-native-21-dead", "21", NOW);
        Files.createSymbolicLink(base.resolve("mattegen-native-21-link"), victim);

        UserPrincipal me = Files.getOwner(base, LinkOption.NOFOLLOW_LINKS);
        ExtractionDirectory.removeLeftovers(base, me, OWN_PID, NOW);

        assertEquals(Set.of("mattegen-native-19-being-made", "mattegen-native-being-made",
                "mattegen-native-" + OWN_PID + "-own", "other-native-20-dead", "outside", "mattegen-native-21-link"),
                names(base));
        assertTrue(Files.exists(victim.resolve("libmattegen_atistream.so")), "a link's target is never cleaned");
    }

    @Test
    void leavesOtherUsersDirectoriesAlone(@TempDir Path base) throws IOException {
        directory(base, "mattegen-native-17-dead", "17", NOW);
        UserPrincipal someoneElse = () -> "someone-else";
        ExtractionDirectory.removeLeftovers(base, someoneElse, OWN_PID, NOW);
        assertEquals(Set.of("mattegen-native-17-dead"), names(base));
    }
}
