package tessaly.mattegen.examples.spark;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.apache.hadoop.fs.FileStatus;
import org.apache.hadoop.fs.FileSystem;
import org.apache.hadoop.fs.Path;

/**
 * The frames of a job: every {@code .png} file of a directory, or the files of one directory
 * that match a frame pattern such as {@code shot/frame_%04d.png} ({@code %d} for any number of
 * digits, {@code %0Nd} for exactly N), in name order.
 *
 * @param directory the directory that holds them
 * @param names their file names, sorted
 */
record FrameInputs(Path directory, List<String> names) {
    private static final Pattern NUMBER_FIELD = Pattern.compile("%(0\\d+)?d");

    /**
     * Lists the frames named by the job's input argument.
     *
     * @param fs the file system of the input
     * @param input a directory, or a frame pattern in its last path element
     * @return the frames, at least one
     * @throws IOException when the directory cannot be listed
     * @throws IllegalArgumentException when nothing matches or the pattern is malformed
     */
    static FrameInputs list(FileSystem fs, Path input) throws IOException {
        String last = input.getName();
        Pattern match;
        Path directory;
        if (last.contains("%")) {
            directory = input.getParent();
            match = namePattern(last);
        } else {
            directory = input;
            match = null;
        }
        List<String> names = new ArrayList<>();
        FileStatus[] entries;
        try {
            entries = fs.listStatus(directory);
        } catch (FileNotFoundException e) {
            throw new IllegalArgumentException("input directory " + directory + " does not exist", e);
        }
        for (FileStatus status : entries) {
            String name = status.getPath().getName();
            boolean wanted = match != null ? match.matcher(name).matches()
                    : name.toLowerCase(Locale.ROOT).endsWith(".png") && !name.startsWith(".");
            if (status.isFile() && wanted) {
                names.add(name);
            }
        }
        if (names.isEmpty()) {
            throw new IllegalArgumentException("no frames match " + input);
        }
        names.sort(null);
        return new FrameInputs(directory, List.copyOf(names));
    }

    /** A file-name pattern with one number field, as a regular expression. */
    static Pattern namePattern(String pattern) {
        Matcher field = NUMBER_FIELD.matcher(pattern);
        if (!field.find()) {
            throw new IllegalArgumentException("frame pattern " + pattern + " has no %d or %0Nd field");
        }
        String digits = field.group(1) == null ? "\\d+" : "\\d{" + Integer.parseInt(field.group(1)) + "}";
        String before = pattern.substring(0, field.start());
        String after = pattern.substring(field.end());
        if (before.contains("%") || after.contains("%")) {
            throw new IllegalArgumentException("frame pattern " + pattern + " has more than one % field");
        }
        return Pattern.compile(Pattern.quote(before) + digits + Pattern.quote(after));
    }
}
