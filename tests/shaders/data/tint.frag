// Samples the image at the vertex's texture coordinate and multiplies it by the tint.
uniform sampler2D image;
uniform vec4 tint;

void main() {
    gl_FragColor = texture2D(image, gl_TexCoord[0].st) * tint;
}
