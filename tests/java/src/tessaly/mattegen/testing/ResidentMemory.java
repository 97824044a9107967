package tessaly.mattegen.testing;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;

/** The process's resident memory, for tests that check native memory comes back. */
public final class ResidentMemory {
    private ResidentMemory() {}

    /** Resident set size of this process in KiB, from /proc/self/status. */
    public static long kib() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        throw new IOException("no VmRSS in /proc/self/status");
    }
}
