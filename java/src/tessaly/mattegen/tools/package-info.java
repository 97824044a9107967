/**
 * The command-line demo ({@link tessaly.mattegen.tools.BlurDemo}) and the pictures it makes: a
 * keyed sample to try the filter on ({@link tessaly.mattegen.tools.SampleImage}) and input and
 * result side by side ({@link tessaly.mattegen.tools.ComparisonImage}).
 */
package tessaly.mattegen.tools;
