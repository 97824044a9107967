import java.awt.image.BufferedImage;
import java.io.File;
import java.util.Arrays;
import javax.imageio.ImageIO;

/** Exits 0 when two images have the same size and the same ARGB word at every pixel. */
public class SamePixels {
    public static void main(String[] args) throws Exception {
        BufferedImage a = ImageIO.read(new File(args[0]));
        BufferedImage b = ImageIO.read(new File(args[1]));
        if (a == null || b == null) {
            System.err.println("cannot decode " + (a == null ? args[0] : args[1]));
            System.exit(1);
        }
        int w = a.getWidth();
        int h = a.getHeight();
        if (b.getWidth() != w || b.getHeight() != h) {
            System.err.println("sizes differ: " + w + "x" + h + " and " + b.getWidth() + "x" + b.getHeight());
            System.exit(1);
        }
        int[] pa = a.getRGB(0, 0, w, h, null, 0, w);
        int[] pb = b.getRGB(0, 0, w, h, null, 0, w);
        int at = Arrays.mismatch(pa, pb);
        if (at >= 0) {
            System.err.printf("pixel (%d, %d) differs: %08X and %08X%n", at % w, at / w, pa[at], pb[at]);
            System.exit(1);
        }
    }
}
