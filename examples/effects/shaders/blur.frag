// One pass of a separable Gaussian blur: a weighted sum of the texels at -radius ..
// +radius steps along uStep (one texel across or down), divided by the sum of the
// weights. The effect keeps the radius within 1 .. 32.
#version 120
uniform sampler2D uSource;
uniform vec2 uStep;
uniform int uRadius;
uniform float uSigma;
varying vec2 vTexCoord;

void main() {
    vec4 sum = vec4(0.0);
    float total = 0.0;
    float twoSigmaSquared = 2.0 * uSigma * uSigma;
    for (int i = -uRadius; i <= uRadius; ++i) {
        float weight = exp(-float(i * i) / twoSigmaSquared);
        sum += weight * texture2D(uSource, vTexCoord + float(i) * uStep);
        total += weight;
    }
    gl_FragColor = sum / total;
}
