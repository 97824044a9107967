/**
 * The keying filter: {@link tessaly.mattegen.filters.KeyFillBlur} fills the fully transparent
 * pixels of a keyed ARGB image with a blurred extension of the colours around them, on
 * {@code int[]} pixels or on {@link java.awt.image.BufferedImage}s, as a
 * {@link java.awt.image.BufferedImageOp}.
 *
 * <p>{@link tessaly.mattegen.filters.KeyFillBlur} holds checked, immutable settings;
 * {@link tessaly.mattegen.filters.Region} is the rectangle it works on;
 * {@link tessaly.mattegen.filters.MeanFillColor} is its default fill colour;
 * {@link tessaly.mattegen.filters.BlurWorkspace} holds a frame loop's scratch arrays so that
 * the loop allocates nothing. {@link tessaly.mattegen.filters.SingleSource765KeyFilter} is the
 * native method underneath, for callers that manage every array themselves.
 */
package tessaly.mattegen.filters;
