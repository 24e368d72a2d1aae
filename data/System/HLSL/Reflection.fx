// Cube-map reflection. "Basic" lights a model by the vertex colours and its
// texture (stage 0, bound by the model's own drawing); "Reflection" mixes in
// the environment cube looked up along the reflected view ray, by Reflectivity.
// The light is two-sided: the cube faces and the camera pass light from
// opposite sides, and both should show a lit ground.
row_major float4x4 World;
row_major float4x4 WView;
row_major float4x4 WVProj;
float4 Light = {0.0, 1.0, 0.0, 0.0};
float4 Ambient = {0.2, 0.2, 0.2, 1.0};
float4 Diffuse = {1.0, 1.0, 1.0, 1.0};
float Reflectivity = 0.2;
textureCUBE EnvTex;

samplerCUBE EnvSampler = sampler_state
{
    Texture = <EnvTex>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
    AddressU = CLAMP;
    AddressV = CLAMP;
    AddressW = CLAMP;
};

// Both techniques light the same way: one vertex shader for the two. A
// vertex is placed by the object's World first, then by WVProj (the
// reflection's turn, the view and the projection), so objects stand where
// the normal frame draws them. It also hands on the reflected view ray, in
// view space: the camera looks about level, so view axes stand in for the
// cube's world axes.
// A zero normal stays zero rather than becoming NaN.
VertexShader LitVertex = asm
{
    vs_2_0
    def c11, 0.0, 1.0, 0.0000001, 0.0
    dcl_position v0
    dcl_normal v1
    dcl_color v2
    dcl_texcoord v3
    mul r0, v0.x, c4                // the position in the world, by the rows of World
    mad r0, v0.y, c5, r0
    mad r0, v0.z, c6, r0
    add r0, r0, c7
    mul r8, r0.x, c0                // then on the screen, by the rows of WVProj
    mad r8, r0.y, c1, r8
    mad r8, r0.z, c2, r8
    add oPos, r8, c3
    mul r1.xyz, v1.x, c4            // the normal in the world
    mad r1.xyz, v1.y, c5, r1
    mad r1.xyz, v1.z, c6, r1
    dp3 r2.w, r1, r1
    max r2.w, r2.w, c11.z
    rsq r2.w, r2.w
    mul r2.xyz, r1, r2.w
    dp3 r3.x, r2, c8                // two-sided light
    abs r3.x, r3.x
    mul r4, c10, r3.x
    add r4, r4, c9
    min r4, r4, c11.y
    mul r4, r4, v2
    mov r4.w, v2.w
    mov oD0, r4
    mov oT0.xy, v3
    mul r5.xyz, r0.x, c12           // the eye ray in view space, from the world position
    mad r5.xyz, r0.y, c13, r5
    mad r5.xyz, r0.z, c14, r5
    add r5.xyz, r5, c15
    dp3 r5.w, r5, r5
    max r5.w, r5.w, c11.z
    rsq r5.w, r5.w
    mul r5.xyz, r5, r5.w
    mul r6.xyz, r1.x, c12           // the world normal in view space
    mad r6.xyz, r1.y, c13, r6
    mad r6.xyz, r1.z, c14, r6
    dp3 r6.w, r6, r6
    max r6.w, r6.w, c11.z
    rsq r6.w, r6.w
    mul r6.xyz, r6, r6.w
    dp3 r7.x, r5, r6                // the ray reflected: I - 2 (I.n) n
    add r7.x, r7.x, r7.x
    mad oT1.xyz, -r7.x, r6, r5
};

technique Basic
{
    pass P0
    {
        VertexShaderConstantF[0] = <WVProj>;
        VertexShaderConstantF[4] = <World>;
        VertexShaderConstantF[8] = <Light>;
        VertexShaderConstantF[9] = <Ambient>;
        VertexShaderConstantF[10] = <Diffuse>;
        VertexShaderConstantF[12] = <WView>;
        VertexShader = (LitVertex);
        PixelShader = asm
        {
            ps_2_0
            dcl v0
            dcl t0.xy
            dcl_2d s0
            texld r0, t0, s0
            mul r0, r0, v0
            mov oC0, r0
        };
    }
}

technique Reflection
{
    pass P0
    {
        VertexShaderConstantF[0] = <WVProj>;
        VertexShaderConstantF[4] = <World>;
        VertexShaderConstantF[8] = <Light>;
        VertexShaderConstantF[9] = <Ambient>;
        VertexShaderConstantF[10] = <Diffuse>;
        VertexShaderConstantF[12] = <WView>;
        PixelShaderConstantF[0] = <Reflectivity>;
        Sampler[1] = (EnvSampler);
        VertexShader = (LitVertex);
        PixelShader = asm
        {
            ps_2_0
            dcl v0
            dcl t0.xy
            dcl t1.xyz
            dcl_2d s0
            dcl_cube s1
            texld r0, t0, s0
            texld r1, t1, s1
            mul r0, r0, v0
            lrp r2.xyz, c0.x, r1, r0        // Reflectivity of the environment, the rest of the surface
            mov r2.w, r0.w
            mov oC0, r2
        };
    }
}
