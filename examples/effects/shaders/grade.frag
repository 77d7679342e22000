// Colour grading (lift, gamma, gain, saturation) followed by a vignette that darkens
// towards the corners. Distances are measured in units of the image height, so the
// vignette stays round on any aspect ratio.
#version 120
uniform sampler2D uSource;
uniform vec3 uLift;
uniform vec3 uGamma;
uniform vec3 uGain;
uniform float uSaturation;
uniform vec2 uCenter;
uniform float uAspect;
uniform float uInner;
uniform float uOuter;
uniform float uAmount;
varying vec2 vTexCoord;

void main() {
    vec4 source = texture2D(uSource, vTexCoord);
    vec3 graded = clamp(uGain * (source.rgb + uLift * (vec3(1.0) - source.rgb)), 0.0, 1.0);
    graded = pow(graded, vec3(1.0) / uGamma);
    float luma = dot(graded, vec3(0.2126, 0.7152, 0.0722));
    graded = mix(vec3(luma), graded, uSaturation);

    vec2 offset = (vTexCoord - uCenter) * vec2(uAspect, 1.0);
    float shade = 1.0 - uAmount * smoothstep(uInner, uOuter, length(offset));
    gl_FragColor = vec4(clamp(graded * shade, 0.0, 1.0), source.a);
}
