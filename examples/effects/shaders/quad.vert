// Full-frame quad: positions are already in clip space; the texture coordinate of the
// corner goes to the fragment stage.
#version 120
varying vec2 vTexCoord;

void main() {
    gl_Position = gl_Vertex;
    vTexCoord = gl_MultiTexCoord0.st;
}
