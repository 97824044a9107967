package tessaly.mattegen.tools;

import java.io.IOException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The frames a batch names: PNG files given one by one, every PNG file of a directory (in the
 * order of their names), and frame patterns such as {@code shot/frame_%04d.png} (the files
 * whose numbers fill the pattern, in the order of their numbers). A file given by name is
 * kept even when it does not exist, so that its failure is reported with the others'.
 */
final class FrameList {
    /** One {@code %d} or {@code %0Nd} in a file name. */
    private static final Pattern NUMBER = Pattern.compile("%(0?)([1-9]?)d");

    private FrameList() {}

    static List<Path> expand(List<String> inputs) {
        List<Path> frames = new ArrayList<>();
        for (String input : inputs) {
            Path path = Options.path(input);
            Path name = path.getFileName();
            if (name != null && name.toString().contains("%")) {
                frames.addAll(pattern(path));
            } else if (Files.isDirectory(path)) {
                frames.addAll(directory(path));
            } else {
                frames.add(path);
            }
        }
        return frames;
    }

    private static List<Path> directory(Path dir) {
        List<Path> files = new ArrayList<>();
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(dir)) {
            for (Path entry : entries) {
                if (entry.getFileName().toString().toLowerCase(Locale.ROOT).endsWith(".png")
                        && Files.isRegularFile(entry)) {
                    files.add(entry);
                }
            }
        } catch (IOException | SecurityException e) {
            throw new UsageError("cannot list " + dir + ": " + describe(e), false);
        }
        if (files.isEmpty()) {
            throw new UsageError("no PNG files in " + dir, false);
        }
        files.sort(Comparator.comparing(p -> p.getFileName().toString()));
        return files;
    }

    private static List<Path> pattern(Path path) {
        String name = path.getFileName().toString();
        Matcher m = NUMBER.matcher(name);
        if (!m.find() || name.indexOf('%', m.end()) >= 0 || name.substring(0, m.start()).contains("%")) {
            throw new UsageError("frame pattern " + path + " needs exactly one %d or %0Nd (such as frame_%04d.png)",
                    false);
        }
        if (m.group(1).isEmpty() && !m.group(2).isEmpty()) {
            throw new UsageError("frame pattern " + path + ": write %0" + m.group(2) + "d for numbers padded with zeros",
                    false);
        }
        // As printf writes them: %0Nd at least N digits, %d any number of them.
        String digits = m.group(2).isEmpty() ? "\\d+" : "\\d{" + m.group(2) + ",}";
        Pattern files = Pattern.compile(Pattern.quote(name.substring(0, m.start())) + "(" + digits + ")"
                + Pattern.quote(name.substring(m.end())));
        Path dir = path.getParent();
        Path listed = dir == null ? Paths.get(".") : dir;
        List<Path> frames = new ArrayList<>();
        List<Long> numbers = new ArrayList<>();
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(listed)) {
            for (Path entry : entries) {
                Matcher f = files.matcher(entry.getFileName().toString());
                if (f.matches() && f.group(1).length() < 19) {
                    frames.add(dir == null ? entry.getFileName() : dir.resolve(entry.getFileName()));
                    numbers.add(Long.parseLong(f.group(1)));
                }
            }
        } catch (IOException | SecurityException e) {
            throw new UsageError("cannot list " + listed + ": " + describe(e), false);
        }
        if (frames.isEmpty()) {
            throw new UsageError("no file matches the frame pattern " + path, false);
        }
        List<Integer> order = new ArrayList<>();
        for (int i = 0; i < frames.size(); i++) {
            order.add(i);
        }
        order.sort(Comparator.comparing((Integer i) -> numbers.get(i))
                .thenComparing(i -> frames.get(i).getFileName().toString()));
        List<Path> sorted = new ArrayList<>();
        for (int i : order) {
            sorted.add(frames.get(i));
        }
        return sorted;
    }

    private static String describe(Exception e) {
        return e instanceof IOException ? PngFiles.reason(e) : String.valueOf(e.getMessage());
    }
}
