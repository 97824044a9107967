package tessaly.mattegen.tools;

import java.io.IOException;
import java.nio.file.Path;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * Refuses, before any work, a run that would write over one of its inputs or write one file
 * twice. Files are compared by where they really are, so a second name for the same file (a
 * symbolic link, {@code ./}, {@code ..}) is caught too.
 */
final class OutputCheck {
    private OutputCheck() {}

    /** One file a run would write, and what it is, for the message. */
    static final class Output {
        final Path path;
        final String role;

        Output(Path path, String role) {
            this.path = path;
            this.role = role;
        }
    }

    static void check(List<Path> inputs, List<Output> outputs) {
        Map<Path, Path> inputByPlace = new HashMap<>();
        for (Path input : inputs) {
            inputByPlace.putIfAbsent(place(input), input);
        }
        Map<Path, Output> written = new HashMap<>();
        for (Output output : outputs) {
            Path place = place(output.path);
            Path input = inputByPlace.get(place);
            if (input != null) {
                throw new UsageError("refusing to write over the input " + input + " (it would be " + output.role
                        + ")", false);
            }
            Output earlier = written.putIfAbsent(place, output);
            if (earlier != null) {
                throw new UsageError("refusing to write " + output.path + " twice, as " + earlier.role + " and as "
                        + output.role, false);
            }
        }
    }

    /** Where a file really is: its real path, or its directory's real path and its name. */
    static Path place(Path path) {
        Path absolute = path.toAbsolutePath().normalize();
        try {
            return absolute.toRealPath();
        } catch (IOException | SecurityException e) {
            // Not there yet: its directory may still be reached by another name.
        }
        Path parent = absolute.getParent();
        if (parent != null && absolute.getFileName() != null) {
            try {
                return parent.toRealPath().resolve(absolute.getFileName());
            } catch (IOException | SecurityException e) {
                // Neither is there: the run fails on the directory later.
            }
        }
        return absolute;
    }
}
