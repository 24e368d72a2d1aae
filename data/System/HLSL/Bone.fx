// Skinning on the device for render mode 4. Each vertex follows the bone of
// its first index by its weight and the bone of its second index by the
// rest; matWorld holds the skin matrices of the model's bones, 4 registers
// each from c8, so 60 bones fill the 256 constants of vs_2_0 (the library
// uploads at most that many, and a vertex on a later bone follows bone 59).
// mViewProj carries world x view x projection.
row_major float4x4 matWorld[60];
row_major float4x4 mViewProj;
row_major float4x4 g_mWorld;
float fTime;

technique BoneRender
{
    pass P0
    {
        VertexShaderConstantF[0] = <mViewProj>;
        VertexShaderConstantF[8] = <matWorld>;
        VertexShader = asm
        {
            vs_2_0
            def c4, 4.0, 1.0, 236.0, 0.0    // registers per bone; one; the first register of bone 59
            dcl_position v0
            dcl_blendweight v1
            dcl_blendindices v2
            dcl_color v3
            dcl_texcoord v4
            mul r0.xy, v2.xy, c4.x          // each bone's first register
            min r0.xy, r0.xy, c4.z
            mova a0.x, r0.x
            mul r1, v0.x, c[a0.x + 8]
            mad r1, v0.y, c[a0.x + 9], r1
            mad r1, v0.z, c[a0.x + 10], r1
            add r1, r1, c[a0.x + 11]
            mova a0.x, r0.y
            mul r2, v0.x, c[a0.x + 8]
            mad r2, v0.y, c[a0.x + 9], r2
            mad r2, v0.z, c[a0.x + 10], r2
            add r2, r2, c[a0.x + 11]
            sub r3, r1, r2                  // weight of the first, the rest to the second
            mad r3, r3, v1.x, r2
            mul r4, r3.x, c0
            mad r4, r3.y, c1, r4
            mad r4, r3.z, c2, r4
            mad oPos, r3.w, c3, r4
            mov oD0, v3
            mov oT0.xy, v4
        };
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
