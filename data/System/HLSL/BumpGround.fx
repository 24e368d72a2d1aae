// The bump-mapped ground of render mode 6: the scene texture and its normal
// map, lit by the circling light vLightDir given in the ground's own space;
// vLightDir.w is the ambient floor, negated. The mesh has no tangents, so the
// tangent frame is the one of a ground lying in the XZ plane.
float g_fTime;
row_major float4x4 g_mWorldViewProjection;
row_major float4x4 g_mWorld;
row_major float4x4 g_mWorldInv;
float4 vLightDir = {0.0, -1.0, 0.0, -0.3};
float4 vLightInv = {0.0, 1.0, 0.0, -0.3};
float4 vEyePos = {0.0, 0.0, -10.0, 1.0};
texture g_txScene;
texture g_tex_nor;

sampler SceneSampler = sampler_state
{
    Texture = <g_txScene>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};

sampler NormalSampler = sampler_state
{
    Texture = <g_tex_nor>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};

technique RenderScene
{
    pass P0
    {
        VertexShaderConstantF[0] = <g_mWorldViewProjection>;
        VertexShaderConstantF[4] = <vLightDir>;
        PixelShaderConstantF[0] = <vLightDir>;
        Sampler[0] = (SceneSampler);
        Sampler[1] = (NormalSampler);
        VertexShader = asm
        {
            vs_2_0
            def c6, 0.5, 0.5, 0.5, 0.0
            dcl_position v0
            dcl_normal v1
            dcl_texcoord v2
            mul r0, v0.x, c0
            mad r0, v0.y, c1, r0
            mad r0, v0.z, c2, r0
            add oPos, r0, c3
            mov r2.xyz, -c4                 // towards the light, X and Z across the ground, Y up
            mov r3.x, r2.x
            mov r3.y, r2.z
            mov r3.z, r2.y
            nrm r4.xyz, r3
            mad oT1.xyz, r4, c6, c6
            mov oT0.xy, v2
        };
        PixelShader = asm
        {
            ps_2_0
            def c2, 2.0, -1.0, 1.0, 0.0
            dcl t0.xy
            dcl t1.xyz
            dcl_2d s0
            dcl_2d s1
            texld r0, t0, s0
            texld r1, t0, s1
            mad r1.xyz, r1, c2.x, c2.y
            mad r2.xyz, t1, c2.x, c2.y
            dp3_sat r3.x, r1, r2
            add r3.x, r3.x, -c0.w
            min r3.x, r3.x, c2.z
            mul r0.xyz, r0, r3.x
            mov oC0, r0
        };
    }
}
