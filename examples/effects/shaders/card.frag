// A face of the card: its colour's alpha says how much of the image it shows (1 on the
// two large faces, 0 on the edges); the result is opaque.
#version 120
uniform sampler2D uSource;
varying vec2 vTexCoord;
varying vec4 vColor;

void main() {
    vec3 image = texture2D(uSource, vTexCoord).rgb;
    gl_FragColor = vec4(mix(vColor.rgb, image * vColor.rgb, vColor.a), 1.0);
}
