// A ripple running out from the centre, for gantry-render:
//   gantry-render --shader examples/shaders/ripple.frag --set uAmplitude=0.02
#version 120
uniform sampler2D uSource;   // the image
uniform vec2 uSize;          // its size in pixels
uniform float uPhase;        // the animation phase, 0 up to 1
uniform float uAmplitude;    // --set uAmplitude=0.02: how far the ripple moves the image
varying vec2 vTexCoord;      // (0, 0) at the first pixel of the top row

void main() {
    vec2 fromCentre = vTexCoord - vec2(0.5);
    float pixels = length(fromCentre * uSize);
    float wave = sin(pixels / 12.0 - uPhase * 6.2831853);
    gl_FragColor = texture2D(uSource, vTexCoord + fromCentre * uAmplitude * wave);
}
