// Inverts the colour of the source; alpha passes through.
#version 120
uniform sampler2D uSource;
varying vec2 vTexCoord;

void main() {
    vec4 colour = texture2D(uSource, vTexCoord);
    gl_FragColor = vec4(vec3(1.0) - colour.rgb, colour.a);
}
