// The post effect of the shader-mode frame: the off-screen picture, bound to
// texture stage 0 by the library, over the whole back buffer with a soft
// vignette and faint scan lines that roll with g_fTime.
float g_fTime;

technique PostEffect
{
    pass P0
    {
        ZEnable = FALSE;
        ZWriteEnable = FALSE;
        AlphaBlendEnable = FALSE;
        AlphaTestEnable = FALSE;
        CullMode = NONE;
        MinFilter[0] = LINEAR;
        MagFilter[0] = LINEAR;
        MipFilter[0] = NONE;
        AddressU[0] = CLAMP;
        AddressV[0] = CLAMP;
        PixelShaderConstantF[0] = <g_fTime>;
        VertexShader = NULL;
        PixelShader = asm
        {
            ps_2_0
            def c1, 0.5, 0.5, 0.8, 1.0      // the centre; vignette strength; one
            def c2, 240.0, 0.04, 0.0, 20.0  // scan lines over the height; their depth; zero; roll speed
            dcl t0.xy
            dcl_2d s0
            texld r0, t0, s0
            sub r1.xy, t0, c1               // from the centre
            dp2add r1.x, r1, r1, c2.z       // squared distance
            mad r1.x, -r1.x, c1.z, c1.w     // 1 - 0.8 d^2: 0.6 in the corners
            mul r3.x, c0.x, c2.w
            mad r2.x, t0.y, c2.x, r3.x      // the line phase
            frc r2.x, r2.x
            mad r2.x, -r2.x, c2.y, c1.w     // 1 - 0.04 phase
            mul r1.x, r1.x, r2.x
            mul r0.xyz, r0, r1.x
            mov oC0, r0
        };
    }
}
