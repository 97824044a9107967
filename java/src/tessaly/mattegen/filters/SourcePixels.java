package tessaly.mattegen.filters;

/**
 * The two passes by which a fill keeps its source beside the filled hole: the source copied
 * into the destination before the native call, and after it the source's pixels put back
 * wherever the call changed a pixel that was no hole. Large frames are passed in bands of
 * rows side by side ({@link RowBands}).
 */
final class SourcePixels {
    private SourcePixels() {}

    /** Copies the first {@code width * height} pixels of {@code argb} into {@code dst}. */
    static void copy(int[] argb, int[] dst, int width, int height, BlurWorkspace workspace) {
        int count = RowBands.count(width, height, 16);
        if (count == 1) {
            System.arraycopy(argb, 0, dst, 0, width * height);
            return;
        }
        PassBand[] bands = workspace.sourceBands(count);
        for (int b = 0; b < count; b++) {
            bands[b].set(false, argb, dst, width, null, 0);
        }
        run(bands, count, 0, height);
    }

    /**
     * Puts back into {@code out} every pixel of {@code argb} that the native call changed but
     * that was no hole of the region: the region's other pixels, which the call zeroed, and
     * the transparent pixels up to {@code reach} columns beside it, which it gave the fill
     * colour.
     */
    static void restore(int[] argb, int[] out, int width, Region r, int reach, BlurWorkspace workspace) {
        int from = Math.max(0, r.left() - reach);
        int to = (int) Math.min(width, (long) r.right() + reach);
        int rows = r.bottom() - r.top();
        int count = RowBands.count(to - from, rows, 16);
        if (count == 1) {
            restoreRows(argb, out, width, r, from, to, r.top(), r.bottom());
            return;
        }
        PassBand[] bands = workspace.sourceBands(count);
        for (int b = 0; b < count; b++) {
            bands[b].set(true, argb, out, width, r, reach);
        }
        run(bands, count, r.top(), r.bottom());
    }

    private static void run(PassBand[] bands, int count, int firstRow, int endRow) {
        try {
            RowBands.run(bands, count, firstRow, endRow);
        } finally {
            for (int b = 0; b < count; b++) {
                bands[b].set(false, null, null, 0, null, 0);
            }
        }
    }

    private static void restoreRows(int[] argb, int[] out, int width, Region r, int from, int to, int rowFrom,
            int rowTo) {
        for (int row = rowFrom; row < rowTo; row++) {
            int base = row * width;
            System.arraycopy(argb, base + from, out, base + from, r.left() - from);
            for (int i = base + r.left(); i < base + r.right(); i++) {
                int p = argb[i];
                // -1 where the source pixel was a hole, whose result is kept; else 0.
                int hole = ((p >>> 24) - 1) >> 31;
                out[i] = (out[i] & hole) | (p & ~hole);
            }
            System.arraycopy(argb, base + r.right(), out, base + r.right(), to - r.right());
        }
    }

    /** One band of either pass. */
    static final class PassBand extends RowBands.Band {
        private static final long serialVersionUID = 1L;

        private boolean restore;
        private int[] argb;
        private int[] out;
        private int width;
        private int reach;
        private Region region;

        void set(boolean restore, int[] argb, int[] out, int width, Region region, int reach) {
            this.restore = restore;
            this.argb = argb;
            this.out = out;
            this.width = width;
            this.region = region;
            this.reach = reach;
        }

        @Override
        void run() {
            if (restore) {
                int from = Math.max(0, region.left() - reach);
                int to = (int) Math.min(width, (long) region.right() + reach);
                restoreRows(argb, out, width, region, from, to, rowFrom, rowTo);
            } else {
                int start = rowFrom * width;
                System.arraycopy(argb, start, out, start, (rowTo - rowFrom) * width);
            }
        }
    }
}
