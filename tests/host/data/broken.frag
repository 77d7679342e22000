#version 120
uniform sampler2D uSource;
varying vec2 vTexCoord;

void main() {
    vec4 colour = texture2D(uSource, vTexCoord);
    gl_FragColor = colour * undefinedGain;
}
