// The spinning card: positions through the model-view-projection matrix; colour and
// texture coordinate pass through.
#version 120
uniform mat4 uModelViewProjection;
varying vec2 vTexCoord;
varying vec4 vColor;

void main() {
    gl_Position = uModelViewProjection * gl_Vertex;
    vTexCoord = gl_MultiTexCoord0.st;
    vColor = gl_Color;
}
