// Normal-mapped drawing for render mode 5: the colour texture on stage 0
// (bound by the library), the normal map on stage 1, the light turned into
// each vertex's tangent frame. vLightDir.w is the ambient floor, negated.
row_major float4x4 mWVP;
float4 vLightDir = {0.0, -1.0, 1.0, -0.5};
float4 vColor = {0.7, 0.7, 0.7, 1.0};
float4 vEyePos = {0.0, 0.0, 0.0, 1.0};
texture DecaleTex;
texture NormalMap;

sampler DecaleSampler = sampler_state
{
    Texture = <DecaleTex>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
};

sampler NormalSampler = sampler_state
{
    Texture = <NormalMap>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = NONE;
    AddressU = WRAP;
    AddressV = WRAP;
};

technique BumpMapDraw
{
    pass P0
    {
        VertexShaderConstantF[0] = <mWVP>;
        VertexShaderConstantF[4] = <vLightDir>;
        VertexShaderConstantF[5] = <vEyePos>;
        PixelShaderConstantF[0] = <vColor>;
        PixelShaderConstantF[1] = <vLightDir>;
        Sampler[1] = (NormalSampler);
        VertexShader = asm
        {
            vs_2_0
            def c6, 0.5, 0.5, 0.5, 0.0
            dcl_position v0
            dcl_normal v1
            dcl_tangent v2
            dcl_texcoord v3
            mul r0, v0.x, c0
            mad r0, v0.y, c1, r0
            mad r0, v0.z, c2, r0
            add oPos, r0, c3
            crs r1.xyz, v1, v2              // the binormal
            mov r2.xyz, -c4                 // towards the light
            dp3 r3.x, r2, v2                // ... in the tangent frame
            dp3 r3.y, r2, r1
            dp3 r3.z, r2, v1
            nrm r4.xyz, r3
            mad oT1.xyz, r4, c6, c6         // packed into 0..1
            mov oT0.xy, v3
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
            mad r1.xyz, r1, c2.x, c2.y      // the stored normal
            mad r2.xyz, t1, c2.x, c2.y      // the light
            dp3_sat r3.x, r1, r2
            add r3.x, r3.x, -c1.w           // the ambient floor
            min r3.x, r3.x, c2.z
            mul r0.xyz, r0, r3.x
            mul r0, r0, c0
            mov oC0, r0
        };
    }
}
