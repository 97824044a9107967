package tessaly.mattegen.examples.consumer;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;
import tessaly.mattegen.filters.KeyFillBlur;

/** Fills the hole of one keyed PNG at a radius given on the command line. */
public final class FillImage {
    private FillImage() {}

    /**
     * Reads {@code args[0]}, fills it and writes {@code args[1]}.
     *
     * @param args input PNG, output PNG, radius
     * @throws IOException when a file cannot be read or written
     */
    public static void main(String[] args) throws IOException {
        if (args.length != 3) {
            System.err.println("usage: FillImage INPUT.png OUTPUT.png RADIUS");
            System.exit(2);
        }
        BufferedImage keyed = ImageIO.read(new File(args[0]));
        KeyFillBlur blur = KeyFillBlur.builder().radius(Integer.parseInt(args[2])).build();
        ImageIO.write(blur.fill(keyed), "png", new File(args[1]));
    }
}
