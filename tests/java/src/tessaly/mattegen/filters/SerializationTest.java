package tessaly.mattegen.filters;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InvalidObjectException;
import java.io.ObjectInputStream;
import java.io.ObjectOutputStream;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.TreeMap;
import org.junit.jupiter.api.Test;
import tessaly.mattegen.testing.ReferenceBlur;

/** Filters travel by plain Java serialization (a cluster job's closures and broadcasts). */
class SerializationTest {
    private static final int W = 57;
    private static final int H = 38;

    private static Map<String, KeyFillBlur> everyKindOfSetting() {
        Map<String, KeyFillBlur> cases = new LinkedHashMap<>();
        cases.put("Gaussian weights, default fill, whole image", KeyFillBlur.builder().radius(7).build());
        cases.put("Gaussian with sigma, fixed fill, region, mix",
                KeyFillBlur.builder().radius(5).sigma(1.5).fillColor(0x00406080).region(4, 3, 30, 50).mix(640).build());
        cases.put("hand-written weights, fixed fill, whole image",
                KeyFillBlur.builder().weights(1, 4, 6, 4, 1).fillColor(0x00FF00FF).mix(0).build());
        cases.put("hand-written weights, default fill, region at the edges",
                KeyFillBlur.builder().weights(ReferenceBlur.bellWeights(9)).region(0, 0, H, 20).build());
        cases.put("radius 0, empty region", KeyFillBlur.builder().radius(0).region(10, 10, 10, 30).build());
        cases.put("flattened, fixed fill", KeyFillBlur.builder().radius(4).fillColor(0x00102030).flatten(true).build());
        cases.put("flattened, default fill, region",
                KeyFillBlur.builder().radius(6).region(3, 3, 30, 40).flatten(true).build());
        cases.put("variant made with withRegion", KeyFillBlur.builder().radius(3).build().withRegion(2, 2, 9, 40));
        return cases;
    }

    @Test
    void aCopyEqualsTheOriginalAndFillsTheSameWords() throws Exception {
        for (Map.Entry<String, KeyFillBlur> c : everyKindOfSetting().entrySet()) {
            KeyFillBlur original = c.getValue();
            KeyFillBlur copy = (KeyFillBlur) roundTrip(original);
            assertNotSame(original, copy, c.getKey());
            assertEquals(original, copy, c.getKey());
            assertEquals(original.hashCode(), copy.hashCode(), c.getKey());
            assertEquals(original.toString(), copy.toString(), c.getKey());
            for (int seed = 1; seed <= 3; seed++) {
                int[] image = ReferenceBlur.keyedImage(W, H, seed);
                assertArrayEquals(original.fill(image, W, H), copy.fill(image, W, H), c.getKey() + ", seed " + seed);
                int[] inPlace = image.clone();
                int[] inPlaceCopy = image.clone();
                original.blurInPlace(inPlace, W, H);
                copy.blurInPlace(inPlaceCopy, W, H);
                assertArrayEquals(inPlace, inPlaceCopy, c.getKey() + ", in place, seed " + seed);
            }
        }
    }

    @Test
    void regionsTravelToo() throws Exception {
        Region r = Region.of(1, 2, 3, 4);
        assertEquals(r, roundTrip(r));
        assertEquals(Region.whole(0, 0), roundTrip(Region.whole(0, 0)));
    }

    /** A field added to the filter but not to its serialised form would be lost on the way. */
    @Test
    void theSerialisedFormCarriesEveryField() throws Exception {
        Class<?> form = Class.forName(KeyFillBlur.class.getName() + "$SerializedForm");
        assertEquals(instanceFields(KeyFillBlur.class), instanceFields(form));
        assertEquals(instanceFields(Region.class), instanceFields(Class.forName(Region.class.getName() + "$SerializedForm")));
    }

    private static Map<String, Class<?>> instanceFields(Class<?> type) {
        Map<String, Class<?>> fields = new TreeMap<>();
        for (Field f : type.getDeclaredFields()) {
            if (!Modifier.isStatic(f.getModifiers())) {
                fields.put(f.getName(), f.getType());
            }
        }
        return fields;
    }

    /**
     * Reading back checks the settings as the builder does: each case changes one int of a
     * valid stream into a value the builder refuses.
     */
    @Test
    void aTamperedStreamIsRefused() throws Exception {
        // Distinct values, so that each occurs once in the stream and can be found there.
        KeyFillBlur blur = KeyFillBlur.builder().weights(3, 0x12345, 3).fillColor(0x00ABCDEF)
                .region(Region.of(0x3456, 0x2345, 0x4567, 0x5678)).mix(0x2DE).build();
        byte[] valid = serialise(blur);
        Map<String, int[]> tampered = new LinkedHashMap<>();
        tampered.put("mix above 1000", new int[] {0x2DE, 1001});
        tampered.put("a weight of 0", new int[] {0x12345, 0});
        tampered.put("weights summing beyond the limit", new int[] {0x12345, KeyFillBlur.MAX_WEIGHT_SUM});
        tampered.put("a fill colour with alpha", new int[] {0x00ABCDEF, 0xFFABCDEF});
        tampered.put("a reversed region", new int[] {0x4567, 0x1000});
        tampered.put("a negative region bound", new int[] {0x2345, -1});
        for (Map.Entry<String, int[]> c : tampered.entrySet()) {
            byte[] bytes = replaceInt(valid, c.getValue()[0], c.getValue()[1]);
            assertThrows(InvalidObjectException.class, () -> deserialise(bytes), c.getKey());
        }
        assertEquals(blur, deserialise(valid), "the untouched stream still reads");
    }

    private static byte[] replaceInt(byte[] stream, int from, int to) {
        byte[] pattern = bigEndian(from);
        int at = -1;
        for (int i = 0; i + 4 <= stream.length; i++) {
            if (Arrays.equals(stream, i, i + 4, pattern, 0, 4)) {
                assertEquals(-1, at, "value " + Integer.toHexString(from) + " occurs once in the stream");
                at = i;
            }
        }
        assertTrue(at >= 0, "value " + Integer.toHexString(from) + " is in the stream");
        byte[] copy = stream.clone();
        System.arraycopy(bigEndian(to), 0, copy, at, 4);
        return copy;
    }

    private static byte[] bigEndian(int v) {
        return new byte[] {(byte) (v >>> 24), (byte) (v >>> 16), (byte) (v >>> 8), (byte) v};
    }

    private static Object roundTrip(Object o) throws IOException, ClassNotFoundException {
        return deserialise(serialise(o));
    }

    private static byte[] serialise(Object o) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (ObjectOutputStream out = new ObjectOutputStream(bytes)) {
            out.writeObject(o);
        }
        return bytes.toByteArray();
    }

    private static Object deserialise(byte[] bytes) throws IOException, ClassNotFoundException {
        try (ObjectInputStream in = new ObjectInputStream(new ByteArrayInputStream(bytes))) {
            return in.readObject();
        }
    }
}
