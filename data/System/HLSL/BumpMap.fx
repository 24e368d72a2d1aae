// Normal-mapped drawing for render mode 5: the colour texture on stage 0
// (bound by the library), the normal map on stage 1, the light turned into
// each vertex's tangent frame. vLightDir.w is the ambient floor, negated.
// The tangent is made orthogonal to the normal here (a fixed axis where it
// has none left), so level faces get a whole frame too.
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
            def c7, 1.0, 0.0, 0.0, 0.000001 // the first fallback axis; w: the shortest tangent kept
            def c8, 0.0, 0.0, 1.0, 0.9      // the second, for a normal along x; w: that limit
            dcl_position v0
            dcl_normal v1
            dcl_tangent v2
            dcl_texcoord v3
            mul r0, v0.x, c0
            mad r0, v0.y, c1, r0
            mad r0, v0.z, c2, r0
            add oPos, r0, c3
            nrm r11.xyz, v1                 // the normal
            // The tangent made orthogonal to the normal: T - (T.N) N. The
            // library's tangent (the face normal turned about Y) lies along
            // the normal on level faces; there a fixed axis, made orthogonal
            // the same way, takes its place.
            dp3 r5.x, v2, r11
            mad r5.xyz, -r5.x, r11, v2
            dp3 r5.w, r5, r5
            mov r9, c7
            mov r10, c8
            max r6.x, r11.x, -r11.x
            sge r6.y, r6.x, r10.w           // 1: the normal lies along x, take z
            lrp r7.xyz, r6.y, r10, r9
            dp3 r6.z, r7, r11
            mad r7.xyz, -r6.z, r11, r7
            sge r6.w, r5.w, r9.w            // 1: the tangent is long enough to keep
            lrp r5.xyz, r6.w, r5, r7
            nrm r8.xyz, r5                  // the tangent
            crs r1.xyz, r11, r8             // the binormal
            mov r2.xyz, -c4                 // towards the light
            dp3 r3.x, r2, r8                // ... in the tangent frame
            dp3 r3.y, r2, r1
            dp3 r3.z, r2, r11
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
