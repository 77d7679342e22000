// Every kind of value gantry-render's --set can give, each shown in its own column of
// the output (x = 0 .. 13), so that a value lost, set on the wrong uniform or laid out
// in the wrong order shows as a wrong pixel.
#version 120
uniform sampler2D uSource;
uniform vec2 uSize;
uniform float uPhase;
uniform float uF;
uniform vec2 uV2;
uniform vec3 uV3;
uniform vec4 uV4;
uniform int uI;
uniform ivec2 uI2;
uniform ivec3 uI3;
uniform ivec4 uI4;
uniform mat2 uM2;
uniform mat3 uM3;
uniform mat4 uM4;
uniform float uWeights[3];
uniform sampler2D uLayers[2];
varying vec2 vTexCoord;

void main() {
    int column = int(gl_FragCoord.x);
    vec4 c = vec4(0.0);
    if (column == 0) c = vec4(uF, uV2, 1.0);
    if (column == 1) c = vec4(uV3, 1.0);
    if (column == 2) c = uV4;
    if (column == 3) c = vec4(float(uI), vec2(uI2), 255.0) / 255.0;
    if (column == 4) c = vec4(vec3(uI3), 255.0) / 255.0;
    if (column == 5) c = vec4(uI4) / 255.0;
    if (column == 6) c = vec4(uM2[0][0], uM2[0][1], uM2[1][0], uM2[1][1]);
    if (column == 7) c = vec4(uM3[0][1], uM3[1][0], uM3[2][2], 1.0);
    if (column == 8) c = vec4(uM4[0][3], uM4[3][0], uM4[2][1], uM4[1][2]);
    if (column == 9) c = vec4(uWeights[0], uWeights[1], uWeights[2], 1.0);
    if (column == 10) c = texture2D(uLayers[0], vec2(0.5));
    if (column == 11) c = texture2D(uLayers[1], vec2(0.5));
    if (column == 12) c = vec4(uSize / 255.0, uPhase, 1.0);
    if (column == 13) c = texture2D(uSource, vTexCoord);
    gl_FragColor = c;
}
