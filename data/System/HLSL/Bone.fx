// Skinning on the device for render mode 4. Each vertex follows the bone of
// its first index by its weight and the bone of its second index by the
// rest; matWorld holds the skin matrices of the model's bones, 4 registers
// each from c8, so 60 bones fill c8 to c247 (the library uploads at most
// that many, and a vertex on a later bone follows bone 59). mViewProj
// carries world x view x projection.
// The lighting is the fixed pipeline's for the library's one point light,
// done in the model's space (the skinned position and normal are there):
// vLightPos is the light's position turned into that space by the inverse
// of the object's world, vLightColor its diffuse colour, vAmbient the
// ambient the material receives. The vertex colour is the diffuse
// material, as with the fixed pipeline's default colour source, and the
// ambient is not scaled by it. An unlit model gets vLightColor and
// vAmbient 0 and vUnlit 1, so its vertex colour passes as it is.
// These four take c248 to c251, the last of vs_2_0's 256.
row_major float4x4 matWorld[60];
row_major float4x4 mViewProj;
row_major float4x4 g_mWorld;
float fTime;
float4 vLightPos = {0.0, 0.0, 0.0, 1.0};
float4 vLightColor = {0.0, 0.0, 0.0, 0.0};
float4 vAmbient = {0.0, 0.0, 0.0, 0.0};
float4 vUnlit = {1.0, 1.0, 1.0, 0.0};

technique BoneRender
{
    pass P0
    {
        VertexShaderConstantF[0] = <mViewProj>;
        VertexShaderConstantF[8] = <matWorld>;
        VertexShaderConstantF[248] = <vLightPos>;
        VertexShaderConstantF[249] = <vLightColor>;
        VertexShaderConstantF[250] = <vAmbient>;
        VertexShaderConstantF[251] = <vUnlit>;
        VertexShader = asm
        {
            vs_2_0
            def c4, 4.0, 1.0, 236.0, 0.0    // registers per bone; one; the first register of bone 59
            def c5, 0.0000001, 0.0, 0.0, 0.0   // keeps a zero-length vector from becoming NaN
            dcl_position v0
            dcl_blendweight v1
            dcl_blendindices v2
            dcl_color v3
            dcl_texcoord v4
            dcl_normal v5
            mul r0.xy, v2.xy, c4.x          // each bone's first register
            min r0.xy, r0.xy, c4.z
            mova a0.x, r0.x
            mul r1, v0.x, c[a0.x + 8]
            mad r1, v0.y, c[a0.x + 9], r1
            mad r1, v0.z, c[a0.x + 10], r1
            add r1, r1, c[a0.x + 11]
            mul r5.xyz, v5.x, c[a0.x + 8]   // the normal by the same bone's 3x3 rows
            mad r5.xyz, v5.y, c[a0.x + 9], r5
            mad r5.xyz, v5.z, c[a0.x + 10], r5
            mova a0.x, r0.y
            mul r2, v0.x, c[a0.x + 8]
            mad r2, v0.y, c[a0.x + 9], r2
            mad r2, v0.z, c[a0.x + 10], r2
            add r2, r2, c[a0.x + 11]
            mul r6.xyz, v5.x, c[a0.x + 8]
            mad r6.xyz, v5.y, c[a0.x + 9], r6
            mad r6.xyz, v5.z, c[a0.x + 10], r6
            sub r3, r1, r2                  // weight of the first, the rest to the second
            mad r3, r3, v1.x, r2
            sub r7.xyz, r5, r6
            mad r7.xyz, r7, v1.x, r6
            dp3 r7.w, r7, r7                // the blended normal, unit length
            max r7.w, r7.w, c5.x
            rsq r7.w, r7.w
            mul r7.xyz, r7, r7.w
            add r8.xyz, c248, -r3           // towards the light, unit length
            dp3 r8.w, r8, r8
            max r8.w, r8.w, c5.x
            rsq r8.w, r8.w
            mul r8.xyz, r8, r8.w
            dp3 r9.x, r7, r8
            max r9.x, r9.x, c4.w
            mad r10.xyz, c249, r9.x, c251   // diffuse light, or 1 unlit
            mul r10.xyz, r10, v3
            add oD0.xyz, r10, c250
            mov oD0.w, v3.w
            mul r4, r3.x, c0
            mad r4, r3.y, c1, r4
            mad r4, r3.z, c2, r4
            mad oPos, r3.w, c3, r4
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
