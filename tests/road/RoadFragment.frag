// The road's effect: the source image, inverted or not, fully opaque.
uniform sampler2D image;
uniform float invert;

void main() {
    vec4 texel = texture2D(image, gl_TexCoord[0].st);
    gl_FragColor = vec4(mix(texel.rgb, vec3(1.0) - texel.rgb, invert), 1.0);
}
