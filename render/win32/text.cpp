// Screen text through a Direct3D font made from a GDI font, and the 2D
// triangle and quad on the 1280 x 720 virtual screen.
#include <d3dx9.h>

#include "core/win32/com_release.h"
#include "core/win32/qk.h"
#include "core/win32/wide.h"
#include "render/win32/vertex_formats.h"

namespace QKL {

// Draws the queued screen text with a single Direct3D font that is remade whenever the text size
// changes, and draws flat triangles and quads scaled from the virtual screen. TextFlush walks the
// queue, has FontCreate build the size each entry needs, then draws the captions and empties the
// queue. FontCreate also sets ScreenScaleX and ScreenScaleY, which Triangle2D_Draw and Quad2D_Draw
// read.
void LIB::FontCreate(float size) {
    FontSize = size;
    if (GdiFont) {
        DeleteObject(GdiFont);
        GdiFont = nullptr;
    }
    ScreenScaleX = static_cast<float>(WindowWidth) / 1280.0f;
    ScreenScaleY = static_cast<float>(WindowHeight) / 720.0f;
    // The height follows the window's width alone: size 1 in a 1920-wide window gives 1.5 * 32 =
    // 48. Width 0 lets GDI choose one to match.
    GdiFont = CreateFontW(static_cast<int>(ScreenScaleX * 32.0f * size), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                          SHIFTJIS_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FIXED_PITCH | FF_MODERN,
                          WideFrom932("ＭＳ 明朝").c_str());
    FontRelease();
    if (!GdiFont || !Device) return;
    LOGFONTW description{};
    GetObjectW(GdiFont, sizeof description, &description);
    D3DXFONT_DESCW font{};
    font.Height = description.lfHeight;
    font.Width = static_cast<UINT>(description.lfWidth);
    font.Weight = static_cast<UINT>(description.lfWeight);
    font.MipLevels = 1;
    font.Italic = description.lfItalic;
    font.CharSet = description.lfCharSet;
    font.OutputPrecision = description.lfOutPrecision;
    font.Quality = description.lfQuality;
    font.PitchAndFamily = description.lfPitchAndFamily;
    lstrcpynW(font.FaceName, description.lfFaceName, LF_FACESIZE);
    if (FAILED(D3DXCreateFontIndirectW(Device, &font, &Font))) Font = nullptr;
}

void LIB::FontRelease() { Release(Font); }

void LIB::TextFlush() {
    // After a reset released the font, it is made again on the next flush.
    if (!Font) FontCreate(FontSize + 1);
    for (int32 i = 0; i < TextQueue.Count(); ++i) {
        const TEXT_ENTRY& entry = TextQueue.Entry(i);
        // FontCreate records the size even when it fails, so later entries of that size are
        // skipped, not retried. Sizes 1, 2, 1 in a row rebuild the font at each change.
        if (entry.Size != FontSize) FontCreate(entry.Size);
        // Written as a negation so that NaN is skipped as well as zero and negative sizes.
        if (!(FontSize > 0) || !Font) continue;
        int32 left = 0, top = 0;
        TextPositionScale(entry.X, entry.Y, WindowWidth, WindowHeight, &left, &top);
        // With DT_NOCLIP only the top left corner matters, so the right and bottom can stay 0.
        RECT rect{left, top, 0, 0};
        const D3DCOLOR colour = ColorBytesPack(static_cast<uint32>(entry.Alpha), static_cast<uint32>(entry.Red),
                                               static_cast<uint32>(entry.Green), static_cast<uint32>(entry.Blue));
        // One unit per byte is enough: neither encoding yields more UTF-16 units than it has
        // bytes.
        wchar_t wide[sizeof entry.Text];
        if (entry.Utf8) WideFromUtf8(entry.Text, wide, sizeof entry.Text);
        else WideFrom932(entry.Text, wide, sizeof entry.Text);
        Font->DrawTextW(nullptr, wide, -1, &rect, DT_NOCLIP | DT_NOPREFIX, colour);
    }
    SceneCaptionsDraw();
    TextQueue.Clear();
}

static VERTEX2D Vertex2DOf(const VERTEX2D_IN& v, float scaleX, float scaleY) {
    return Vertex2DMake(v.X, v.Y, v.Red, v.Green, v.Blue, v.Alpha, v.U, v.V, scaleX, scaleY);
}

void LIB::Triangle2D_Draw(const VERTEX2D_IN& a, const VERTEX2D_IN& b, const VERTEX2D_IN& c) {
    const VERTEX2D v[3] = {Vertex2DOf(a, ScreenScaleX, ScreenScaleY), Vertex2DOf(b, ScreenScaleX, ScreenScaleY),
                           Vertex2DOf(c, ScreenScaleX, ScreenScaleY)};
    Device->SetFVF(FVF_VERTEX2D);
    // This call leaves stream 0 unset, so a later draw from a buffer must set its source again.
    Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(VERTEX2D));
}

void LIB::Quad2D_Draw(const VERTEX2D_IN& a, const VERTEX2D_IN& b, const VERTEX2D_IN& c, const VERTEX2D_IN& d) {
    const VERTEX2D v[4] = {Vertex2DOf(a, ScreenScaleX, ScreenScaleY), Vertex2DOf(b, ScreenScaleX, ScreenScaleY),
                           Vertex2DOf(c, ScreenScaleX, ScreenScaleY), Vertex2DOf(d, ScreenScaleX, ScreenScaleY)};
    Device->SetFVF(FVF_VERTEX2D);
    // The fan makes triangles a, b, c and a, c, d, so corners must go round the outline.
    Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(VERTEX2D));
    // A different destination blend set by the caller lasts for one quad only.
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

}  // namespace QKL
