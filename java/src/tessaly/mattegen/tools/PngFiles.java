package tessaly.mattegen.tools;

import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.Arrays;
import javax.imageio.ImageIO;

/** Reading and writing the demo's PNG files, each failure a {@link UsageError} that names the file. */
final class PngFiles {
    private static final byte[] PNG_SIGNATURE = {(byte) 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    private PngFiles() {}

    /** Reads and decodes a PNG file; a file that is not one is refused before decoding. */
    static BufferedImage read(Path path) {
        byte[] bytes;
        try {
            bytes = Files.readAllBytes(path);
        } catch (IOException e) {
            throw new UsageError("cannot read " + path + ": " + reason(e), false);
        } catch (OutOfMemoryError e) {
            throw new UsageError("cannot read " + path + ": too large", false);
        }
        if (bytes.length < PNG_SIGNATURE.length
                || !Arrays.equals(Arrays.copyOf(bytes, PNG_SIGNATURE.length), PNG_SIGNATURE)) {
            throw new UsageError(path + " is not a PNG file", false);
        }
        BufferedImage image;
        try {
            image = ImageIO.read(new ByteArrayInputStream(bytes));
        } catch (IOException | RuntimeException e) {
            throw new UsageError("cannot decode " + path + ": " + reason(e), false);
        }
        if (image == null) {
            throw new UsageError("cannot decode " + path + ": no PNG reader accepted it", false);
        }
        return image;
    }

    /** Fails before any work is done when a file could not be written. */
    static void checkWritable(Path path) {
        if (Files.isDirectory(path)) {
            throw new UsageError("cannot write " + path + ": it is a directory", false);
        }
        Path parent = path.toAbsolutePath().getParent();
        if (parent == null || !Files.isDirectory(parent)) {
            throw new UsageError("cannot write " + path + ": no such directory " + parent, false);
        }
        if (Files.exists(path) ? !Files.isWritable(path) : !Files.isWritable(parent)) {
            throw new UsageError("cannot write " + path + ": permission denied", false);
        }
    }

    static void write(BufferedImage image, Path path) {
        try (OutputStream stream = Files.newOutputStream(path)) {
            if (!ImageIO.write(image, "png", stream)) {
                throw new UsageError("cannot write " + path + ": no PNG writer available", false);
            }
        } catch (IOException e) {
            throw new UsageError("cannot write " + path + ": " + reason(e), false);
        }
    }

    static String reason(Exception e) {
        if (e instanceof NoSuchFileException) {
            return "no such file or directory";
        }
        if (e instanceof AccessDeniedException) {
            return "permission denied";
        }
        if (e instanceof FileSystemException && ((FileSystemException) e).getReason() != null) {
            return ((FileSystemException) e).getReason();
        }
        return e.getMessage() == null ? e.getClass().getSimpleName() : e.getMessage();
    }
}
