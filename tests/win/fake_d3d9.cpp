/*
 * Answers Direct3D 9 enumeration from data and callbacks a test fills in, and makes real devices
 * that can act lost and count what lives on them. FAKE_D3D reads its Adapters list, while
 * CreateDevice goes through Real and may put the result inside a FAKE_DEVICE. That wrapper hangs a
 * TRACKER on the textures, buffers and surfaces it creates; trackers and wrapper share one COUNTS,
 * freed by the last of them. A loss runs in order: LoseNow, a Present that reports it, polls until
 * D3DERR_DEVICENOTRESET, then a Reset with no counted default-pool resource alive.
 */
#include "tests/win/fake_d3d9.h"

#include <cstdio>
#include <cstring>

#include <mmsystem.h>

// Starts from zeroed caps, so anything not set below reads as unsupported; code under test that
// begins to look at another cap needs it added here. The type and ordinal are only copied in and
// change none of the abilities.
D3DCAPS9 FakeCapsCapable(D3DDEVTYPE type, UINT ordinal) {
    D3DCAPS9 caps{};
    caps.DeviceType = type;
    caps.AdapterOrdinal = ordinal;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    caps.TextureCaps = D3DPTEXTURECAPS_ALPHA;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                                 D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    // Four blend matrices with a highest matrix index of 0 means plain vertex blending is offered
    // but indexed blending is not.
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxVertexBlendMatrixIndex = 0;
    caps.MaxPrimitiveCount = 0xfffff;
    // A highest index above 0xffff tells the caller that 32-bit index buffers are supported.
    caps.MaxVertexIndex = 0xfffff;
    return caps;
}

// The ordinal goes only into the caps; description and desktop mode keep the defaults of
// FAKE_ADAPTER. It should equal the position the adapter gets in FAKE_D3D::Adapters, since the
// queries look adapters up by position and not by this number.
FAKE_ADAPTER FakeAdapterTypical(UINT ordinal) {
    FAKE_ADAPTER adapter;
    // All three modes are X8R8G8B8, so asking for the modes of another format, such as R5G6B5,
    // finds none.
    adapter.Modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {1280, 720, 60, D3DFMT_X8R8G8B8},
                     {1920, 1080, 60, D3DFMT_X8R8G8B8}};
    // Only the hardware type gets an entry, so GetDeviceCaps for the reference type on this
    // adapter answers D3DERR_NOTAVAILABLE.
    adapter.DeviceTypes[D3DDEVTYPE_HAL] = FakeCapsCapable(D3DDEVTYPE_HAL, ordinal);
    return adapter;
}

// Direct3DCreate9 gives null when it fails. The enumeration methods do not use Real and still work
// then; only CreateDevice needs it and answers D3DERR_NOTAVAILABLE.
FAKE_D3D::FAKE_D3D() : Real(Direct3DCreate9(D3D_SDK_VERSION)) {}

// The real object is let go here and not in Release, which only lowers a number and never deletes
// the fake. Whoever made the FAKE_D3D therefore ends its life, whatever the reference count says.
FAKE_D3D::~FAKE_D3D() {
    if (Real) Real->Release();
}

HRESULT FAKE_D3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter >= Adapters.size()) return D3DERR_INVALIDCALL;
    *identifier = D3DADAPTER_IDENTIFIER9{};
    // At most MAX_DEVICE_IDENTIFIER_STRING - 1 characters are copied into a buffer that was just
    // zeroed, so the last byte stays 0 and a longer description is cut but still terminated.
    std::strncpy(identifier->Description, Adapters[adapter].Description.c_str(), MAX_DEVICE_IDENTIFIER_STRING - 1);
    return S_OK;
}

// Must filter exactly as EnumAdapterModes does, because callers run their index from 0 up to this
// count. An adapter out of range has 0 modes, as the return type leaves no room for an error.
UINT FAKE_D3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    if (adapter >= Adapters.size()) return 0;
    UINT count = 0;
    // The comparison adds 1 for a match and 0 otherwise; for FakeAdapterTypical this gives 3 for
    // X8R8G8B8 and 0 for any other format.
    for (const D3DDISPLAYMODE& mode : Adapters[adapter].Modes) count += mode.Format == format;
    return count;
}

// The index counts only modes of the asked format, not positions in Modes. It is passed by value,
// so counting it down does not touch the caller's variable.
HRESULT FAKE_D3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* out) {
    if (adapter >= Adapters.size()) return D3DERR_INVALIDCALL;
    // The format test comes first, so a mode of another format does not use up the index. With
    // FakeAdapterTypical and index 1, 640x480 takes it from 1 to 0 and 1280x720 then matches and
    // is returned. Index 3 is down to 0 when the modes run out, so the call ends as
    // D3DERR_INVALIDCALL.
    for (const D3DDISPLAYMODE& mode : Adapters[adapter].Modes)
        if (mode.Format == format && index-- == 0) {
            *out = mode;
            return S_OK;
        }
    return D3DERR_INVALIDCALL;
}

// Desktop is kept apart from Modes, so a test that changes one must change the other itself if
// they are to agree.
HRESULT FAKE_D3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter >= Adapters.size()) return D3DERR_INVALIDCALL;
    *mode = Adapters[adapter].Desktop;
    return S_OK;
}

// Neither the default rule nor this method looks at Adapters, so an adapter out of range is judged
// like any other. By default an X8R8G8B8 adapter takes an X8R8G8B8 or A8R8G8B8 back buffer, and an
// R5G6B5 adapter takes only R5G6B5, windowed or not.
HRESULT FAKE_D3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBuffer,
                                  BOOL windowed) {
    // An installed check replaces the default rule entirely; it has to accept the matching formats
    // itself.
    if (DeviceTypeCheck) return DeviceTypeCheck(adapter, type, adapterFormat, backBuffer, windowed) ? S_OK : D3DERR_NOTAVAILABLE;
    // Like most hardware: the back buffer matches the adapter, or adds alpha to it.
    const bool ok = backBuffer == adapterFormat ||
                    (adapterFormat == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8);
    return ok ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT FAKE_D3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE resource, D3DFORMAT check) {
    // The check sees all the arguments, so a test can refuse a format for one usage or resource
    // type and accept it for another. Without one, every combination is accepted.
    if (FormatCheck) return FormatCheck(adapter, type, adapterFormat, usage, resource, check) ? S_OK : D3DERR_NOTAVAILABLE;
    return S_OK;
}

// Unlike the format check, the default here is strict: only D3DMULTISAMPLE_NONE passes, so a test
// that wants antialiasing must install MultisampleCheck.
HRESULT FAKE_D3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                             D3DMULTISAMPLE_TYPE samples, DWORD* qualities) {
    bool ok = MultisampleCheck ? MultisampleCheck(adapter, type, format, windowed, samples)
                               : samples == D3DMULTISAMPLE_NONE;
    // The caller may pass null when it does not want the quality count. On refusal the variable is
    // left as it was. A count of 1 means that quality level 0 is the only valid one.
    if (ok && qualities) *qualities = 1;
    return ok ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT FAKE_D3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT backBuffer, D3DFORMAT depth) {
    // Without a check, any depth format goes with any back buffer; a test refuses chosen pairs
    // through DepthMatchCheck.
    if (DepthMatchCheck) return DepthMatchCheck(adapter, type, adapterFormat, backBuffer, depth) ? S_OK : D3DERR_NOTAVAILABLE;
    return S_OK;
}

// Keeps two failures apart: an adapter that does not exist is D3DERR_INVALIDCALL, while an
// existing one without the asked type is D3DERR_NOTAVAILABLE.
HRESULT FAKE_D3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter >= Adapters.size()) return D3DERR_INVALIDCALL;
    // A lookup by find and not by operator[], which would add an entry of zeroed caps and make the
    // missing type appear present on the next call.
    auto found = Adapters[adapter].DeviceTypes.find(type);
    if (found == Adapters[adapter].DeviceTypes.end()) return D3DERR_NOTAVAILABLE;
    *caps = found->second;
    return S_OK;
}

// The steps run in order: note the attempt, let CreateCheck refuse it, create on the real
// Direct3D, then wrap. The adapter number is handed to CreateCheck but not compared with Adapters.
HRESULT FAKE_D3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    // Noted before anything can fail, so refused attempts are in the list too and a test can
    // follow a fallback from one device type to the next.
    CreatedTypes.push_back(type);
    if (CreateCheck) {
        // The callback gets the parameters by reference, so params must not be null when
        // CreateCheck is set. It sees them as the caller wrote them, before the real creation can
        // fill in fields.
        HRESULT hr = CreateCheck(adapter, type, flags, *params);
        if (FAILED(hr)) return hr;
    }
    if (!Real) return D3DERR_NOTAVAILABLE;
    // Whatever the fake called it, the picture comes from the machine's device.
    const HRESULT hr = Real->CreateDevice(0, D3DDEVTYPE_HAL, focus, flags, params, device);
    // Without DeviceWrap the caller gets the bare real device, and Device and Wrapped are left
    // alone.
    if (SUCCEEDED(hr) && DeviceWrap) {
        // The wrapper takes over the reference the real creation returned, and the caller gets the
        // wrapper's first reference. Device itself holds none, so it does not keep the wrapper
        // alive.
        Device = new FAKE_DEVICE(*device);
        // Gives the wrapper the address of this object's Device member so that its destructor can
        // clear it. This FAKE_D3D must therefore outlive each device it wrapped.
        Device->Owner = &Device;
        *device = Device;
        // Called last, when both Device and the caller's pointer hold the wrapper, so the callback
        // can set limits or start a loss before the code under test uses the device.
        if (Wrapped) Wrapped(Device);
    }
    return hr;
}

// ---- FAKE_DEVICE ----

struct FAKE_DEVICE::COUNTS {
    // The DeviceChildren member stays 0 in here; FAKE_DEVICE::Live fills it only in the copy it
    // returns.
    FAKE_LIVE Live;
    int Devices = 1;  // the device and its trackers share this; the last one frees it
};

namespace {

// {6f1e7a52-3b1d-4c8e-9a55-0d2f4b7c9e11}
const GUID TrackerKey = {0x6f1e7a52, 0x3b1d, 0x4c8e, {0x9a, 0x55, 0x0d, 0x2f, 0x4b, 0x7c, 0x9e, 0x11}};

// Lives in a resource's private data; the runtime releases it with the resource.
class TRACKER final : public IUnknown {
public:
    // Raises the counters on construction; Release lowers the same ones, so kind and pool are kept
    // for the tracker's whole life. A default-pool texture raises Textures and DefaultPool by 1
    // each, a managed one only Textures. The share in Devices keeps the counts alive.
    TRACKER(FAKE_DEVICE::COUNTS* counts, int FAKE_LIVE::*kind, bool defaultPool)
        : Counts(counts), Kind(kind), DefaultPool(defaultPool) {
        ++(Counts->Live.*Kind);
        if (DefaultPool) ++Counts->Live.DefaultPool;
        ++Counts->Devices;
    }
    // Private data of this sort needs only AddRef and Release, so no interface is handed out, not
    // even IUnknown.
    HRESULT WINAPI QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return ++References; }
    ULONG WINAPI Release() override {
        if (--References) return References;
        // The last reference undoes exactly what the constructor did. Counts is used before its
        // share is given up, since that step may free it when the wrapper is already gone.
        --(Counts->Live.*Kind);
        if (DefaultPool) --Counts->Live.DefaultPool;
        if (--Counts->Devices == 0) delete Counts;
        delete this;  // never deleted through an IUnknown pointer but here, where the type is known
        return 0;
    }

private:
    FAKE_DEVICE::COUNTS* Counts;
    // A pointer to a member of FAKE_LIVE, which lets one class serve all the kinds:
    // &FAKE_LIVE::Surfaces makes this tracker count in Surfaces.
    int FAKE_LIVE::*Kind;
    bool DefaultPool;
    // The first reference belongs to Track. Storing the tracker makes it 2, Track's own Release
    // brings it back to 1, and the end of the resource brings it to 0.
    ULONG References = 1;
};

}  // namespace

// The default-pool figure is a part of the kinds before it, not an addition to them. The fixed
// words take about 120 characters and eight ints at most 11 each, so the text fits the buffer; a
// longer wording needs that sum done again.
std::string FakeLiveText(const FAKE_LIVE& l) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "textures %d, cube textures %d, volume textures %d, vertex buffers %d, index buffers %d, surfaces %d "
                  "(default pool %d); device children %d",
                  l.Textures, l.CubeTextures, l.VolumeTextures, l.VertexBuffers, l.IndexBuffers, l.Surfaces,
                  l.DefaultPool, l.DeviceChildren);
    return text;
}

// Takes over the caller's reference on the real device without an AddRef; Release gives it back.
FAKE_DEVICE::FAKE_DEVICE(IDirect3DDevice9* real) : Real(real), Counts(new COUNTS) {}

FAKE_DEVICE::~FAKE_DEVICE() {
    // A test may hold an old device past the next one's creation.
    if (Owner && *Owner == this) *Owner = nullptr;
    // Gives up the wrapper's share only. If trackers are still alive, they keep the counts and the
    // last of them frees the block.
    if (--Counts->Devices == 0) delete Counts;
}

// Call it once for a resource that was just created. Its pool decides whether it will hold up a
// Reset, so the pool passed must be the one the resource really lives in.
void FAKE_DEVICE::Track(IDirect3DResource9* resource, int FAKE_LIVE::*kind, D3DPOOL pool) {
    // The counters go up here, in the constructor, and not when the runtime stores the tracker.
    TRACKER* tracker = new TRACKER(Counts, kind, pool == D3DPOOL_DEFAULT);
    // The runtime takes its own reference; ours goes at once.
    resource->SetPrivateData(TrackerKey, tracker, sizeof(IUnknown*), D3DSPD_IUNKNOWN);
    // If SetPrivateData failed and took no reference, this is the last Release, and the counters
    // drop back as if the resource had not been tracked.
    tracker->Release();
}

// Returns a snapshot; later creations and releases do not change it, so a test can compare one
// taken before with one taken after.
FAKE_LIVE FAKE_DEVICE::Live() const {
    FAKE_LIVE live = Counts->Live;
    // The real device's count less the one reference this wrapper holds.
    Real->AddRef();
    // Release returns the count that remains, so the AddRef and Release pair reads it without
    // changing it. If the real device stands at 6, the pair goes to 7 and back to 6, and 5 of
    // those references belong to others.
    live.DeviceChildren = static_cast<int>(Real->Release()) - 1;
    return live;
}

// Nothing fails yet: the state only arms the next Present. A call during a loss starts the
// sequence over. With lostPolls of 0 the first poll after that Present already answers
// D3DERR_DEVICENOTRESET. Resets and ResetsRefused are not cleared and add up over several losses.
void FAKE_DEVICE::LoseNow(int lostPolls) {
    LossState = 1;
    LostPollsLeft = lostPolls;
    PollTimes.clear();
    PresentsWhileLost = 0;
}

HRESULT WINAPI FAKE_DEVICE::QueryInterface(REFIID riid, void** out) {
    // Both identities must give the wrapper, or a caller could get hold of the real device and
    // pass by the counting and the loss. Other interfaces come from the real device unwrapped.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirect3DDevice9)) {
        *out = this;
        AddRef();
        return S_OK;
    }
    return Real->QueryInterface(riid, out);
}

// Counts references on the wrapper alone. The real device sees just one from it however many there
// are, which is what the subtraction in Live relies on.
ULONG WINAPI FAKE_DEVICE::AddRef() { return ++References; }

ULONG WINAPI FAKE_DEVICE::Release() {
    if (--References) return References;
    // Comes before the delete because Real is a member. Resources still alive keep the real device
    // going after this, and their trackers use the shared counts, not the wrapper.
    Real->Release();
    delete this;
    return 0;
}

// After LoseNow(2), a poll before the next Present still answers D3D_OK. After that Present two
// polls answer D3DERR_DEVICELOST, taking LostPollsLeft from 2 to 0, and the third moves to state 3
// and answers D3DERR_DEVICENOTRESET, as later ones do until a Reset succeeds.
HRESULT WINAPI FAKE_DEVICE::TestCooperativeLevel() {
    if (LossState == 0) return Real->TestCooperativeLevel();
    // Polls made before the loss is reported are recorded as well, so the list can be longer than
    // the number of failed answers.
    PollTimes.push_back(timeGetTime());
    if (LossState == 1) return D3D_OK;  // the loss is not reported yet
    // The state is tested first so that only polls in state 2 use up the count.
    if (LossState == 2 && LostPollsLeft-- > 0) return D3DERR_DEVICELOST;
    // Reset refuses state 2, so this step is what opens the way to it: even with no lost polls
    // left, the caller has to poll once before resetting.
    LossState = 3;
    return D3DERR_DEVICENOTRESET;
}

HRESULT WINAPI FAKE_DEVICE::Present(const RECT* src_rect, const RECT* dst_rect, HWND dst_window_override,
                                    const RGNDATA* dirty_region) {
    // The Present that reports the loss is not counted in PresentsWhileLost, which shows only
    // whether the caller went on presenting after it had been told.
    if (LossState == 1) {
        LossState = 2;
        return D3DERR_DEVICELOST;
    }
    if (LossState != 0) {
        ++PresentsWhileLost;
        return D3DERR_DEVICELOST;
    }
    return Real->Present(src_rect, dst_rect, dst_window_override, dirty_region);
}

// The checks run in a fixed order: live default-pool resources first, then the lost state, then
// the real reset. A lost device with such a resource alive therefore answers D3DERR_INVALIDCALL,
// not D3DERR_DEVICELOST.
HRESULT WINAPI FAKE_DEVICE::Reset(D3DPRESENT_PARAMETERS* params) {
    LiveAtReset = Live();
    // Counts each attempt, whatever becomes of it; ResetsRefused below counts only those stopped
    // by default-pool resources.
    ++Resets;
    // The runtime refuses a reset while default-pool resources live; so does this.
    if (Counts->Live.DefaultPool > 0) {
        ++ResetsRefused;
        return D3DERR_INVALIDCALL;
    }
    if (LossState == 2) return D3DERR_DEVICELOST;  // a lost device cannot be reset yet
    // Also reached in state 1, where a successful reset cancels a loss that no Present has
    // reported yet. Default-pool objects that got no tracker are left for the real device to
    // judge.
    const HRESULT hr = Real->Reset(params);
    // A failed real reset leaves the state as it was, so after a loss the polls keep answering
    // D3DERR_DEVICENOTRESET and the caller can try again.
    if (SUCCEEDED(hr)) LossState = 0;
    return hr;
}

HRESULT WINAPI FAKE_DEVICE::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                          D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) {
    const HRESULT hr = Real->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture, pSharedHandle);
    // Tracked only on success, when the pointer is known to hold a texture. The other creation
    // methods follow the same pattern, each with its own counter.
    if (SUCCEEDED(hr)) Track(*ppTexture, &FAKE_LIVE::Textures, Pool);
    return hr;
}

HRESULT WINAPI FAKE_DEVICE::CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
                                                D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture,
                                                HANDLE* pSharedHandle) {
    const HRESULT hr =
        Real->CreateVolumeTexture(Width, Height, Depth, Levels, Usage, Format, Pool, ppVolumeTexture, pSharedHandle);
    // Counted apart from Textures; a sum over all kinds comes from FAKE_LIVE::Total.
    if (SUCCEEDED(hr)) Track(*ppVolumeTexture, &FAKE_LIVE::VolumeTextures, Pool);
    return hr;
}

HRESULT WINAPI FAKE_DEVICE::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                              IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) {
    const HRESULT hr = Real->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture, pSharedHandle);
    if (SUCCEEDED(hr)) Track(*ppCubeTexture, &FAKE_LIVE::CubeTextures, Pool);
    return hr;
}

HRESULT WINAPI FAKE_DEVICE::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) {
    const HRESULT hr = Real->CreateVertexBuffer(Length, Usage, FVF, Pool, ppVertexBuffer, pSharedHandle);
    // A dynamic buffer normally lives in the default pool, so it must be gone before a Reset,
    // while a managed one may stay.
    if (SUCCEEDED(hr)) Track(*ppVertexBuffer, &FAKE_LIVE::VertexBuffers, Pool);
    return hr;
}

HRESULT WINAPI FAKE_DEVICE::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) {
    const HRESULT hr = Real->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer, pSharedHandle);
    if (SUCCEEDED(hr)) Track(*ppIndexBuffer, &FAKE_LIVE::IndexBuffers, Pool);
    return hr;
}

HRESULT WINAPI FAKE_DEVICE::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                               DWORD MultisampleQuality, WINBOOL Lockable, IDirect3DSurface9** ppSurface,
                                               HANDLE* pSharedHandle) {
    const HRESULT hr =
        Real->CreateRenderTarget(Width, Height, Format, MultiSample, MultisampleQuality, Lockable, ppSurface, pSharedHandle);
    // This call has no pool argument because the runtime always puts render targets in the default
    // pool. Passing that pool here makes a forgotten target hold up a Reset.
    if (SUCCEEDED(hr)) Track(*ppSurface, &FAKE_LIVE::Surfaces, D3DPOOL_DEFAULT);
    return hr;
}

HRESULT WINAPI FAKE_DEVICE::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                                      WINBOOL Discard, IDirect3DSurface9** ppSurface,
                                                      HANDLE* pSharedHandle) {
    const HRESULT hr = Real->CreateDepthStencilSurface(Width, Height, Format, MultiSample, MultisampleQuality, Discard,
                                                       ppSurface, pSharedHandle);
    // Depth surfaces are in the default pool as well and share the Surfaces counter with render
    // targets and plain surfaces.
    if (SUCCEEDED(hr)) Track(*ppSurface, &FAKE_LIVE::Surfaces, D3DPOOL_DEFAULT);
    return hr;
}

HRESULT WINAPI FAKE_DEVICE::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                                        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) {
    const HRESULT hr = Real->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface, pSharedHandle);
    // Here the caller does choose the pool: a system-memory surface counts in Surfaces but does
    // not stop a Reset.
    if (SUCCEEDED(hr)) Track(*ppSurface, &FAKE_LIVE::Surfaces, Pool);
    return hr;
}

// Everything else goes to the real device as it is.
UINT WINAPI FAKE_DEVICE::GetAvailableTextureMem() { return Real->GetAvailableTextureMem(); }
HRESULT WINAPI FAKE_DEVICE::EvictManagedResources() { return Real->EvictManagedResources(); }
// Gives the machine's Direct3D and not the FAKE_D3D, so questions asked through it are answered by
// the real adapters.
HRESULT WINAPI FAKE_DEVICE::GetDirect3D(IDirect3D9** ppD3D9) { return Real->GetDirect3D(ppD3D9); }
// These are the real device's caps, not those a test put in Adapters, and PrimitiveLimit does not
// show in them.
HRESULT WINAPI FAKE_DEVICE::GetDeviceCaps(D3DCAPS9* pCaps) { return Real->GetDeviceCaps(pCaps); }
HRESULT WINAPI FAKE_DEVICE::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) { return Real->GetDisplayMode(iSwapChain, pMode); }
// Reports adapter 0 and the hardware type, since that is what the real creation was given whatever
// the caller asked for.
HRESULT WINAPI FAKE_DEVICE::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) { return Real->GetCreationParameters(pParameters); }
HRESULT WINAPI FAKE_DEVICE::SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) { return Real->SetCursorProperties(XHotSpot, YHotSpot, pCursorBitmap); }
void WINAPI FAKE_DEVICE::SetCursorPosition(int X,int Y, DWORD Flags) { Real->SetCursorPosition(X, Y, Flags); }
WINBOOL WINAPI FAKE_DEVICE::ShowCursor(WINBOOL bShow) { return Real->ShowCursor(bShow); }
// The new chain is the real one: it gets no tracker, and a Present made on it does not pass
// through the loss states here.
HRESULT WINAPI FAKE_DEVICE::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DSwapChain9** pSwapChain) { return Real->CreateAdditionalSwapChain(pPresentationParameters, pSwapChain); }
HRESULT WINAPI FAKE_DEVICE::GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) { return Real->GetSwapChain(iSwapChain, pSwapChain); }
UINT WINAPI FAKE_DEVICE::GetNumberOfSwapChains() { return Real->GetNumberOfSwapChains(); }
// The surface was not made through a creation method here, so it does not appear in Surfaces or
// DefaultPool.
HRESULT WINAPI FAKE_DEVICE::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9** ppBackBuffer) { return Real->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer); }
HRESULT WINAPI FAKE_DEVICE::GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) { return Real->GetRasterStatus(iSwapChain, pRasterStatus); }
HRESULT WINAPI FAKE_DEVICE::SetDialogBoxMode(WINBOOL bEnableDialogs) { return Real->SetDialogBoxMode(bEnableDialogs); }
void WINAPI FAKE_DEVICE::SetGammaRamp(UINT swapchain_idx, DWORD flags, const D3DGAMMARAMP *ramp) { Real->SetGammaRamp(swapchain_idx, flags, ramp); }
void WINAPI FAKE_DEVICE::GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) { Real->GetGammaRamp(iSwapChain, pRamp); }
HRESULT WINAPI FAKE_DEVICE::UpdateSurface(IDirect3DSurface9 *src_surface, const RECT *src_rect, IDirect3DSurface9 *dst_surface, const POINT *dst_point) { return Real->UpdateSurface(src_surface, src_rect, dst_surface, dst_point); }
HRESULT WINAPI FAKE_DEVICE::UpdateTexture(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) { return Real->UpdateTexture(pSourceTexture, pDestinationTexture); }
HRESULT WINAPI FAKE_DEVICE::GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) { return Real->GetRenderTargetData(pRenderTarget, pDestSurface); }
HRESULT WINAPI FAKE_DEVICE::GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) { return Real->GetFrontBufferData(iSwapChain, pDestSurface); }
HRESULT WINAPI FAKE_DEVICE::StretchRect(IDirect3DSurface9 *src_surface, const RECT *src_rect, IDirect3DSurface9 *dst_surface, const RECT *dst_rect, D3DTEXTUREFILTERTYPE filter) { return Real->StretchRect(src_surface, src_rect, dst_surface, dst_rect, filter); }
HRESULT WINAPI FAKE_DEVICE::ColorFill(IDirect3DSurface9 *surface, const RECT *rect, D3DCOLOR color) { return Real->ColorFill(surface, rect, color); }
HRESULT WINAPI FAKE_DEVICE::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) { return Real->SetRenderTarget(RenderTargetIndex, pRenderTarget); }
HRESULT WINAPI FAKE_DEVICE::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) { return Real->GetRenderTarget(RenderTargetIndex, ppRenderTarget); }
HRESULT WINAPI FAKE_DEVICE::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) { return Real->SetDepthStencilSurface(pNewZStencil); }
HRESULT WINAPI FAKE_DEVICE::GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) { return Real->GetDepthStencilSurface(ppZStencilSurface); }
// Drawing still reaches the real device during a loss made by LoseNow; only TestCooperativeLevel,
// Present and Reset act on the state.
HRESULT WINAPI FAKE_DEVICE::BeginScene() { return Real->BeginScene(); }
HRESULT WINAPI FAKE_DEVICE::EndScene() { return Real->EndScene(); }
HRESULT WINAPI FAKE_DEVICE::Clear(DWORD rect_count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    // Clears without the stencil flag skip the look at the depth buffer and go straight on.
    if (flags & D3DCLEAR_STENCIL) {
        IDirect3DSurface9* depth = nullptr;
        D3DSURFACE_DESC desc{};
        // Asks the real device on each call, so the answer follows the depth surface bound at that
        // moment. With none bound, desc stays zeroed, its format matches none of those below and
        // the clear is refused.
        if (SUCCEEDED(Real->GetDepthStencilSurface(&depth)) && depth) {
            depth->GetDesc(&desc);
            // GetDepthStencilSurface added a reference; keeping it would hold the surface alive
            // past its owner and stop a later Reset.
            depth->Release();
        }
        const D3DFORMAT f = desc.Format;
        // One missing stencil refuses the whole call: clearing colour, depth and stencil together
        // over D24X8 leaves the colour untouched too, while over D24S8 it goes through.
        if (f != D3DFMT_D24S8 && f != D3DFMT_D15S1 && f != D3DFMT_D24X4S4 && f != D3DFMT_D24FS8) {
            ++ClearsRefused;
            return D3DERR_INVALIDCALL;
        }
    }
    return Real->Clear(rect_count, rects, flags, color, z, stencil);
}
HRESULT WINAPI FAKE_DEVICE::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) { return Real->SetTransform(state, matrix); }
HRESULT WINAPI FAKE_DEVICE::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) { return Real->GetTransform(State, pMatrix); }
HRESULT WINAPI FAKE_DEVICE::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) { return Real->MultiplyTransform(state, matrix); }
HRESULT WINAPI FAKE_DEVICE::SetViewport(const D3DVIEWPORT9 *viewport) { return Real->SetViewport(viewport); }
HRESULT WINAPI FAKE_DEVICE::GetViewport(D3DVIEWPORT9* pViewport) { return Real->GetViewport(pViewport); }
HRESULT WINAPI FAKE_DEVICE::SetMaterial(const D3DMATERIAL9 *material) { return Real->SetMaterial(material); }
HRESULT WINAPI FAKE_DEVICE::GetMaterial(D3DMATERIAL9* pMaterial) { return Real->GetMaterial(pMaterial); }
HRESULT WINAPI FAKE_DEVICE::SetLight(DWORD index, const D3DLIGHT9 *light) { return Real->SetLight(index, light); }
HRESULT WINAPI FAKE_DEVICE::GetLight(DWORD Index, D3DLIGHT9* light) { return Real->GetLight(Index, light); }
HRESULT WINAPI FAKE_DEVICE::LightEnable(DWORD Index, WINBOOL Enable) { return Real->LightEnable(Index, Enable); }
HRESULT WINAPI FAKE_DEVICE::GetLightEnable(DWORD Index, WINBOOL* pEnable) { return Real->GetLightEnable(Index, pEnable); }
HRESULT WINAPI FAKE_DEVICE::SetClipPlane(DWORD index, const float *plane) { return Real->SetClipPlane(index, plane); }
HRESULT WINAPI FAKE_DEVICE::GetClipPlane(DWORD Index, float* pPlane) { return Real->GetClipPlane(Index, pPlane); }
HRESULT WINAPI FAKE_DEVICE::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) { return Real->SetRenderState(State, Value); }
HRESULT WINAPI FAKE_DEVICE::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) { return Real->GetRenderState(State, pValue); }
// A state block has no private data to hold a tracker, so one left behind shows only in
// DeviceChildren.
HRESULT WINAPI FAKE_DEVICE::CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) { return Real->CreateStateBlock(Type, ppSB); }
HRESULT WINAPI FAKE_DEVICE::BeginStateBlock() { return Real->BeginStateBlock(); }
HRESULT WINAPI FAKE_DEVICE::EndStateBlock(IDirect3DStateBlock9** ppSB) { return Real->EndStateBlock(ppSB); }
HRESULT WINAPI FAKE_DEVICE::SetClipStatus(const D3DCLIPSTATUS9 *clip_status) { return Real->SetClipStatus(clip_status); }
HRESULT WINAPI FAKE_DEVICE::GetClipStatus(D3DCLIPSTATUS9* pClipStatus) { return Real->GetClipStatus(pClipStatus); }
HRESULT WINAPI FAKE_DEVICE::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) { return Real->GetTexture(Stage, ppTexture); }
HRESULT WINAPI FAKE_DEVICE::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) { return Real->SetTexture(Stage, pTexture); }
HRESULT WINAPI FAKE_DEVICE::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) { return Real->GetTextureStageState(Stage, Type, pValue); }
HRESULT WINAPI FAKE_DEVICE::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) { return Real->SetTextureStageState(Stage, Type, Value); }
HRESULT WINAPI FAKE_DEVICE::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) { return Real->GetSamplerState(Sampler, Type, pValue); }
HRESULT WINAPI FAKE_DEVICE::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) { return Real->SetSamplerState(Sampler, Type, Value); }
HRESULT WINAPI FAKE_DEVICE::ValidateDevice(DWORD* pNumPasses) { return Real->ValidateDevice(pNumPasses); }
HRESULT WINAPI FAKE_DEVICE::SetPaletteEntries(UINT palette_idx, const PALETTEENTRY *entries) { return Real->SetPaletteEntries(palette_idx, entries); }
HRESULT WINAPI FAKE_DEVICE::GetPaletteEntries(UINT PaletteNumber,PALETTEENTRY* pEntries) { return Real->GetPaletteEntries(PaletteNumber, pEntries); }
HRESULT WINAPI FAKE_DEVICE::SetCurrentTexturePalette(UINT PaletteNumber) { return Real->SetCurrentTexturePalette(PaletteNumber); }
HRESULT WINAPI FAKE_DEVICE::GetCurrentTexturePalette(UINT *PaletteNumber) { return Real->GetCurrentTexturePalette(PaletteNumber); }
HRESULT WINAPI FAKE_DEVICE::SetScissorRect(const RECT *rect) { return Real->SetScissorRect(rect); }
HRESULT WINAPI FAKE_DEVICE::GetScissorRect(RECT* pRect) { return Real->GetScissorRect(pRect); }
HRESULT WINAPI FAKE_DEVICE::SetSoftwareVertexProcessing(WINBOOL bSoftware) { return Real->SetSoftwareVertexProcessing(bSoftware); }
WINBOOL WINAPI FAKE_DEVICE::GetSoftwareVertexProcessing() { return Real->GetSoftwareVertexProcessing(); }
HRESULT WINAPI FAKE_DEVICE::SetNPatchMode(float nSegments) { return Real->SetNPatchMode(nSegments); }
float WINAPI FAKE_DEVICE::GetNPatchMode() { return Real->GetNPatchMode(); }
HRESULT WINAPI FAKE_DEVICE::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) { return Real->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount); }
HRESULT WINAPI FAKE_DEVICE::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT BaseVertexIndex, UINT MinVertexIndex, UINT NumVertices, UINT startIndex, UINT primCount) { return Real->DrawIndexedPrimitive(type, BaseVertexIndex, MinVertexIndex, NumVertices, startIndex, primCount); }
HRESULT WINAPI FAKE_DEVICE::DrawPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT primitive_count, const void *data, UINT stride) {
    // The limit itself is allowed: with 100 set, 100 primitives are drawn and 101 are refused
    // without reaching the real device. At 0 there is no limit.
    if (PrimitiveLimit > 0 && primitive_count > PrimitiveLimit) {
        ++DrawsRefused;
        return D3DERR_INVALIDCALL;
    }
    return Real->DrawPrimitiveUP(primitive_type, primitive_count, data, stride);
}
// PrimitiveLimit is not applied here, nor in the draws from buffers above; only DrawPrimitiveUP
// looks at it.
HRESULT WINAPI FAKE_DEVICE::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT min_vertex_idx, UINT vertex_count, UINT primitive_count, const void *index_data, D3DFORMAT index_format, const void *data, UINT stride) { return Real->DrawIndexedPrimitiveUP(primitive_type, min_vertex_idx, vertex_count, primitive_count, index_data, index_format, data, stride); }
HRESULT WINAPI FAKE_DEVICE::ProcessVertices(UINT SrcStartIndex, UINT DestIndex, UINT VertexCount, IDirect3DVertexBuffer9* pDestBuffer, IDirect3DVertexDeclaration9* pVertexDecl, DWORD Flags) { return Real->ProcessVertices(SrcStartIndex, DestIndex, VertexCount, pDestBuffer, pVertexDecl, Flags); }
HRESULT WINAPI FAKE_DEVICE::CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **declaration) { return Real->CreateVertexDeclaration(elements, declaration); }
HRESULT WINAPI FAKE_DEVICE::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) { return Real->SetVertexDeclaration(pDecl); }
HRESULT WINAPI FAKE_DEVICE::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) { return Real->GetVertexDeclaration(ppDecl); }
HRESULT WINAPI FAKE_DEVICE::SetFVF(DWORD FVF) { return Real->SetFVF(FVF); }
HRESULT WINAPI FAKE_DEVICE::GetFVF(DWORD* pFVF) { return Real->GetFVF(pFVF); }
HRESULT WINAPI FAKE_DEVICE::CreateVertexShader(const DWORD *byte_code, IDirect3DVertexShader9 **shader) { return Real->CreateVertexShader(byte_code, shader); }
HRESULT WINAPI FAKE_DEVICE::SetVertexShader(IDirect3DVertexShader9* pShader) { return Real->SetVertexShader(pShader); }
HRESULT WINAPI FAKE_DEVICE::GetVertexShader(IDirect3DVertexShader9** ppShader) { return Real->GetVertexShader(ppShader); }
HRESULT WINAPI FAKE_DEVICE::SetVertexShaderConstantF(UINT reg_idx, const float *data, UINT count) { return Real->SetVertexShaderConstantF(reg_idx, data, count); }
HRESULT WINAPI FAKE_DEVICE::GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) { return Real->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount); }
HRESULT WINAPI FAKE_DEVICE::SetVertexShaderConstantI(UINT reg_idx, const int *data, UINT count) { return Real->SetVertexShaderConstantI(reg_idx, data, count); }
HRESULT WINAPI FAKE_DEVICE::GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) { return Real->GetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount); }
HRESULT WINAPI FAKE_DEVICE::SetVertexShaderConstantB(UINT reg_idx, const WINBOOL *data, UINT count) { return Real->SetVertexShaderConstantB(reg_idx, data, count); }
HRESULT WINAPI FAKE_DEVICE::GetVertexShaderConstantB(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) { return Real->GetVertexShaderConstantB(StartRegister, pConstantData, BoolCount); }
HRESULT WINAPI FAKE_DEVICE::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes, UINT Stride) { return Real->SetStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride); }
HRESULT WINAPI FAKE_DEVICE::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* OffsetInBytes, UINT* pStride) { return Real->GetStreamSource(StreamNumber, ppStreamData, OffsetInBytes, pStride); }
HRESULT WINAPI FAKE_DEVICE::SetStreamSourceFreq(UINT StreamNumber, UINT Divider) { return Real->SetStreamSourceFreq(StreamNumber, Divider); }
HRESULT WINAPI FAKE_DEVICE::GetStreamSourceFreq(UINT StreamNumber, UINT* Divider) { return Real->GetStreamSourceFreq(StreamNumber, Divider); }
HRESULT WINAPI FAKE_DEVICE::SetIndices(IDirect3DIndexBuffer9* pIndexData) { return Real->SetIndices(pIndexData); }
HRESULT WINAPI FAKE_DEVICE::GetIndices(IDirect3DIndexBuffer9** ppIndexData) { return Real->GetIndices(ppIndexData); }
HRESULT WINAPI FAKE_DEVICE::CreatePixelShader(const DWORD *byte_code, IDirect3DPixelShader9 **shader) { return Real->CreatePixelShader(byte_code, shader); }
HRESULT WINAPI FAKE_DEVICE::SetPixelShader(IDirect3DPixelShader9* pShader) { return Real->SetPixelShader(pShader); }
HRESULT WINAPI FAKE_DEVICE::GetPixelShader(IDirect3DPixelShader9** ppShader) { return Real->GetPixelShader(ppShader); }
HRESULT WINAPI FAKE_DEVICE::SetPixelShaderConstantF(UINT reg_idx, const float *data, UINT count) { return Real->SetPixelShaderConstantF(reg_idx, data, count); }
HRESULT WINAPI FAKE_DEVICE::GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) { return Real->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount); }
HRESULT WINAPI FAKE_DEVICE::SetPixelShaderConstantI(UINT reg_idx, const int *data, UINT count) { return Real->SetPixelShaderConstantI(reg_idx, data, count); }
HRESULT WINAPI FAKE_DEVICE::GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) { return Real->GetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount); }
HRESULT WINAPI FAKE_DEVICE::SetPixelShaderConstantB(UINT reg_idx, const WINBOOL *data, UINT count) { return Real->SetPixelShaderConstantB(reg_idx, data, count); }
HRESULT WINAPI FAKE_DEVICE::GetPixelShaderConstantB(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) { return Real->GetPixelShaderConstantB(StartRegister, pConstantData, BoolCount); }
HRESULT WINAPI FAKE_DEVICE::DrawRectPatch(UINT handle, const float *segment_count, const D3DRECTPATCH_INFO *patch_info) { return Real->DrawRectPatch(handle, segment_count, patch_info); }
HRESULT WINAPI FAKE_DEVICE::DrawTriPatch(UINT handle, const float *segment_count, const D3DTRIPATCH_INFO *patch_info) { return Real->DrawTriPatch(handle, segment_count, patch_info); }
HRESULT WINAPI FAKE_DEVICE::DeletePatch(UINT Handle) { return Real->DeletePatch(Handle); }
// Queries, like shaders and vertex declarations, are not IDirect3DResource9 objects and cannot
// carry a tracker. They have no counter of their own and do not stop a Reset at the check made
// here.
HRESULT WINAPI FAKE_DEVICE::CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) { return Real->CreateQuery(Type, ppQuery); }

