// Enumeration and the initial device choice against a fake Direct3D whose
// adapters, modes, caps and checks each test chooses.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/win/fake_d3d9.h"
#include "tests/win/harness.h"

namespace {

using namespace QKL;

// Each test describes a machine in the fake (adapters, modes, caps, check callbacks), has the
// library enumerate it, and then reads the adapter, device and combo lists or the settings chosen
// from them. The library keeps its results in the globals QK and QKL::Enumeration, so the state is
// reset before a test and limits such as the depth bits must be set before Run. The fixture's own
// name hides the library's Enumeration here, hence the QKL:: prefix throughout. The boot test
// takes another path: it hands the fake over through Direct3DCreate and lets the program's own
// start do the enumerating.
class Enumeration : public ::testing::Test {
protected:
    void SetUp() override {
        Harness::LibReset();
        // Must be on before Run, as several tests read the DepthStencilFormats of the combos.
        QKL::Enumeration.UsesDepthBuffer = true;
    }
    // Enumerates the fake the way WindowDeviceCreate does.
    HRESULT Run() {
        QK.D3D = &fake;
        QKL::Enumeration.Direct3D = &fake;
        // This is the filter that refuses combos; the tests on blending and alpha textures depend
        // on it being set before Enumerate runs.
        QKL::Enumeration.Accept = LIB::DeviceAccept;
        return QKL::Enumeration.Enumerate();
    }
    // Flattens adapter, device and combo into one list, in the order they were enumerated, so
    // front() is the first combo found. The pointers are borrowed from the enumeration's lists and
    // are good only as long as those lists stand.
    std::vector<DEVICE_COMBO*> Combos(bool windowed) {
        std::vector<DEVICE_COMBO*> combos;
        for (auto& adapter : QKL::Enumeration.Adapters)
            for (auto& device : adapter->Devices)
                for (auto& combo : device->Combos)
                    if (combo->IsWindowed == windowed) combos.push_back(combo.get());
        return combos;
    }
    // The globals point at this member after Run, and googletest builds a new fixture for each
    // test, so a test must set its own fake up and never count on an earlier one.
    FAKE_D3D fake;
};
using Settings = Enumeration;

TEST_F(Enumeration, AdapterWithOnlySmallModesIsLeftOut) {
    FAKE_ADAPTER small = FakeAdapterTypical(0);
    // Both modes must fail for the adapter to go. 640 x 480 is kept in the next test, so it is the
    // height of 400 that rules out the second one.
    small.Modes = {{320, 240, 60, D3DFMT_X8R8G8B8}, {640, 400, 60, D3DFMT_X8R8G8B8}};
    fake.Adapters = {small, FakeAdapterTypical(1)};
    ASSERT_EQ(Run(), S_OK);
    ASSERT_EQ(QKL::Enumeration.Adapters.size(), 1u);
    // List index and ordinal part ways once an adapter is dropped: the survivor sits at index 0
    // but keeps ordinal 1, the number Direct3D knows it by.
    EXPECT_EQ(QKL::Enumeration.Adapters[0]->AdapterOrdinal, 1u);
}

TEST_F(Enumeration, ModesAreSortedAndFilteredByColourBits) {
    FAKE_ADAPTER adapter = FakeAdapterTypical();
    // Given out of order on purpose. Width sorts ahead of format, so the 16-bit 800 x 600 mode
    // lands between the 32-bit ones, and the two 1280 x 720 modes are told apart by refresh rate,
    // 60 before 75.
    adapter.Modes = {{1280, 720, 75, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5},
                     {1280, 720, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X8R8G8B8}};
    fake.Adapters = {adapter};
    ASSERT_EQ(Run(), S_OK);
    const auto& modes = QKL::Enumeration.Adapters[0]->DisplayModes;
    ASSERT_EQ(modes.size(), 4u);
    EXPECT_EQ(modes[0].Width, 640u);
    EXPECT_EQ(modes[1].Width, 800u);
    EXPECT_EQ(modes[2].RefreshRate, 60u);
    EXPECT_EQ(modes[3].RefreshRate, 75u);
}

TEST_F(Enumeration, StencilShadowWithoutStencilFormatsFallsBackToD16) {
    fake.Adapters = {FakeAdapterTypical()};
    // Only depth-stencil queries are restricted; the rest pass, so combos still come about. The
    // two depth formats let through, D24X8 and D32, carry no stencil bits and so miss the minimum
    // of 4 set below.
    fake.FormatCheck = [](UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT format) {
        return !(usage & D3DUSAGE_DEPTHSTENCIL) || format == D3DFMT_D24X8 || format == D3DFMT_D32;
    };
    QKL::Enumeration.MinDepthBits = 16;
    QKL::Enumeration.MinStencilBits = 4;
    ASSERT_EQ(Run(), S_OK);
    // Without this check an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(Combos(true).empty());
    for (DEVICE_COMBO* combo : Combos(true))
        EXPECT_EQ(combo->DepthStencilFormats, std::vector<D3DFORMAT>{D3DFMT_D16});
}

TEST_F(Enumeration, DepthFormatsInOrderWithTheirConflicts) {
    fake.Adapters = {FakeAdapterTypical()};
    // Four depth formats by two sample types make eight pairs, and this refuses just one of them:
    // D32 with four samples.
    fake.MultisampleCheck = [](UINT, D3DDEVTYPE, D3DFORMAT format, BOOL, D3DMULTISAMPLE_TYPE type) {
        return type == D3DMULTISAMPLE_NONE || (type == D3DMULTISAMPLE_4_SAMPLES && format != D3DFMT_D32);
    };
    ASSERT_EQ(Run(), S_OK);
    DEVICE_COMBO* combo = Combos(true).front();
    EXPECT_EQ(combo->DepthStencilFormats,
              (std::vector<D3DFORMAT>{D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32}));
    // Four samples stay listed although D32 cannot have them, because other depth formats can; the
    // pair that fails is recorded as a conflict instead.
    EXPECT_EQ(combo->MultisampleTypes, (std::vector<D3DMULTISAMPLE_TYPE>{D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES}));
    ASSERT_EQ(combo->Conflicts.size(), 1u);
    EXPECT_EQ(combo->Conflicts[0].DepthStencilFormat, D3DFMT_D32);
    EXPECT_EQ(combo->Conflicts[0].MultisampleType, D3DMULTISAMPLE_4_SAMPLES);
}

TEST_F(Enumeration, PureDeviceIsNeverListedAndNoTransformMeansSoftwareOnly) {
    FAKE_ADAPTER adapter = FakeAdapterTypical();
    D3DCAPS9 software = FakeCapsCapable(D3DDEVTYPE_REF);
    // No device caps means no hardware transform and lighting, so the reference device can offer
    // software vertex processing alone.
    software.DevCaps = 0;
    adapter.DeviceTypes[D3DDEVTYPE_REF] = software;
    fake.Adapters = {adapter};
    ASSERT_EQ(Run(), S_OK);
    for (auto& device : QKL::Enumeration.Adapters[0]->Devices)
        for (auto& combo : device->Combos) {
            // The whole vector is compared, so this fixes the order, hardware first, and also
            // shows that no pure device entry slipped in.
            const auto expected = device->DevType == D3DDEVTYPE_HAL ? std::vector<int32>{HARDWARE_VP, SOFTWARE_VP}
                                                                     : std::vector<int32>{SOFTWARE_VP};
            EXPECT_EQ(combo->VertexProcessingTypes, expected) << device->DevType;
        }
}

TEST_F(Enumeration, WindowedCombosNeverListIntervalsTwoToFour) {
    fake.Adapters = {FakeAdapterTypical()};
    ASSERT_EQ(Run(), S_OK);
    const std::vector<UINT> windowed = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                        D3DPRESENT_INTERVAL_ONE};
    for (DEVICE_COMBO* combo : Combos(true)) EXPECT_EQ(combo->PresentIntervals, windowed);
    // Six is the three windowed intervals plus TWO, THREE and FOUR, which Direct3D 9 allows in
    // fullscreen only.
    for (DEVICE_COMBO* combo : Combos(false)) EXPECT_EQ(combo->PresentIntervals.size(), 6u);
}

TEST_F(Enumeration, CombosNeedARenderTargetWithBlendingAndAlphaTextures) {
    FAKE_ADAPTER adapter = FakeAdapterTypical();
    // Clearing the texture caps takes away alpha textures, so each combo of this device is
    // refused.
    adapter.DeviceTypes[D3DDEVTYPE_HAL].TextureCaps = 0;
    fake.Adapters = {adapter};
    // Finding nothing usable is no failure of the enumeration: it returns S_OK with an empty
    // adapter list, and the error comes only from SettingsChoose.
    ASSERT_EQ(Run(), S_OK);
    EXPECT_TRUE(QKL::Enumeration.Adapters.empty());
    EXPECT_EQ(QK.SettingsChoose(), static_cast<HRESULT>(ErrorNoCompatibleDevices));
}

// A device with alpha textures whose render targets cannot blend after the
// pixel shader, in every back-buffer format or only in A8R8G8B8: the
// acceptance test drops exactly the combos whose format cannot.
TEST_F(Enumeration, RenderTargetsWithoutPostShaderBlendingAreRefused) {
    // D3DFMT_UNKNOWN in Refused stands for every format.
    struct CASE { const char* What; D3DFORMAT Refused; bool AnyLeft; };
    for (const CASE& c : {CASE{"every format", D3DFMT_UNKNOWN, false}, CASE{"A8R8G8B8 only", D3DFMT_A8R8G8B8, true}}) {
        SCOPED_TRACE(c.What);
        // Called by hand so that the second case starts from reset library state, not from the
        // first case's lists.
        SetUp();
        fake.Adapters = {FakeAdapterTypical()};
        std::vector<D3DFORMAT> asked;
        fake.FormatCheck = [&](UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE resource, D3DFORMAT format) {
            const DWORD blending = D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING;
            // Both usage bits must be there, on a surface; any other query is answered yes, so a
            // combo can be lost only through the blending question.
            if ((usage & blending) != blending || resource != D3DRTYPE_SURFACE) return true;
            asked.push_back(format);
            return !(c.Refused == D3DFMT_UNKNOWN || c.Refused == format);
        };
        ASSERT_EQ(Run(), S_OK);
        EXPECT_FALSE(asked.empty());  // the acceptance test did ask
        std::vector<DEVICE_COMBO*> combos = Combos(true);
        for (DEVICE_COMBO* combo : Combos(false)) combos.push_back(combo);
        EXPECT_EQ(!combos.empty(), c.AnyLeft);
        // Holds for both cases: with every format refused the list is empty, and with A8R8G8B8
        // refused only the other formats are left.
        for (DEVICE_COMBO* combo : combos) EXPECT_NE(combo->BackBufferFormat, D3DFMT_A8R8G8B8);
        if (c.AnyLeft) EXPECT_EQ(QK.SettingsChoose(), S_OK);
        else EXPECT_EQ(QK.SettingsChoose(), static_cast<HRESULT>(ErrorNoCompatibleDevices));
    }
}

TEST_F(Enumeration, WithoutDirect3DFails) {
    // Run is not used here, since it would put the fake in this place.
    QKL::Enumeration.Direct3D = nullptr;
    EXPECT_EQ(QKL::Enumeration.Enumerate(), E_FAIL);
}

TEST_F(Settings, WindowedPrefersHardwareWithTheDesktopFormat) {
    fake.Adapters = {FakeAdapterTypical()};
    fake.Adapters[0].DeviceTypes[D3DDEVTYPE_REF] = FakeCapsCapable(D3DDEVTYPE_REF);
    ASSERT_EQ(Run(), S_OK);
    // The window's client size is an input to the choice; its width of 1280 comes back below as
    // WindowedWidth.
    QK.ClientRect = RECT{0, 0, 1280, 720};
    ASSERT_EQ(QK.SettingsChoose(), S_OK);
    EXPECT_TRUE(QK.Settings.IsWindowed);
    EXPECT_EQ(QK.Settings.WindowedCombo->DevType, D3DDEVTYPE_HAL);
    EXPECT_EQ(QK.Settings.WindowedCombo->BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(QK.Settings.WindowedWidth, 1280);
    EXPECT_EQ(QK.Settings.WindowedDepthStencil, D3DFMT_D24X8);
    EXPECT_EQ(QK.Settings.WindowedVertexProcessing, HARDWARE_VP);
    // The two defaults differ: a window gets interval ONE, fullscreen gets DEFAULT.
    EXPECT_EQ(QK.Settings.WindowedPresentInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));
    EXPECT_EQ(QK.Settings.FullscreenPresentInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_DEFAULT));
    EXPECT_EQ(QK.Settings.FullscreenMode.Width, 1920u);
}

// The first adapter offers only the reference device, the second a hardware
// one: both searches walk past the reference combo they found first and take
// the hardware one, even where it matches the desktop less well.
TEST_F(Settings, HardwareOnALaterAdapterBeatsAReferenceDeviceFirst) {
    FAKE_ADAPTER reference = FakeAdapterTypical(0);
    reference.Description = "Reference only";
    // The typical adapter brings a hardware device of its own, which has to go before the
    // reference one is added.
    reference.DeviceTypes.clear();
    reference.DeviceTypes[D3DDEVTYPE_REF] = FakeCapsCapable(D3DDEVTYPE_REF, 0);
    FAKE_ADAPTER hardware = FakeAdapterTypical(1);
    hardware.Description = "Hardware";
    fake.Adapters = {reference, hardware};
    // The hardware device renders only into A8R8G8B8 back buffers, so its
    // combos never match the desktop's X8R8G8B8: only being hardware makes
    // them better than the reference combo.
    fake.DeviceTypeCheck = [](UINT adapter, D3DDEVTYPE, D3DFORMAT adapterFormat, D3DFORMAT backBuffer, BOOL) {
        return adapter == 0 ? backBuffer == adapterFormat
                            : adapterFormat == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8;
    };
    ASSERT_EQ(Run(), S_OK);
    ASSERT_EQ(QKL::Enumeration.Adapters.size(), 2u);
    // Guards the premise: if the reference combo were not met first, the checks below would pass
    // without a search having to go past it.
    ASSERT_EQ(QKL::Enumeration.Adapters[0]->Devices.front()->DevType, D3DDEVTYPE_REF);  // found first
    QK.ClientRect = RECT{0, 0, 1280, 720};
    ASSERT_EQ(QK.SettingsChoose(), S_OK);
    EXPECT_EQ(QK.Settings.WindowedCombo->DevType, D3DDEVTYPE_HAL);
    EXPECT_EQ(QK.Settings.WindowedCombo->AdapterOrdinal, 1u);
    EXPECT_EQ(QK.Settings.WindowedCombo->BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(QK.Settings.FullscreenCombo->DevType, D3DDEVTYPE_HAL);
    EXPECT_EQ(QK.Settings.FullscreenCombo->AdapterOrdinal, 1u);
}

TEST_F(Settings, OnlyWindowedComboWithOtherBackBufferFormatIsStillTaken) {
    fake.Adapters = {FakeAdapterTypical()};
    // Accepts a single pair, an X8R8G8B8 display with an A8R8G8B8 back buffer, so no combo can
    // match the desktop format exactly.
    fake.DeviceTypeCheck = [](UINT, D3DDEVTYPE, D3DFORMAT adapter, D3DFORMAT backBuffer, BOOL) {
        return adapter == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8;
    };
    ASSERT_EQ(Run(), S_OK);
    // The result goes into QK.Settings; the return value only says whether a combo was found.
    ASSERT_TRUE(QK.WindowedModeFind(false, false));
    EXPECT_EQ(QK.Settings.WindowedCombo->BackBufferFormat, D3DFMT_A8R8G8B8);
}

TEST_F(Settings, FullscreenWithoutTheDesktopWidthTakesTheFirstListedMode) {
    FAKE_ADAPTER adapter = FakeAdapterTypical();
    // The first mode given is 1024 wide, but the enumeration sorts the list, so 800 x 600 comes
    // first in it.
    adapter.Modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8},
                     {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    fake.Adapters = {adapter};
    ASSERT_EQ(Run(), S_OK);
    ASSERT_TRUE(QK.FullscreenModeFind(false, false));
    EXPECT_EQ(QK.Settings.FullscreenMode.Width, 800u);  // the sorted list's first
    EXPECT_FALSE(QK.Settings.IsWindowed);
}

TEST_F(Settings, FullscreenWithTheDesktopWidthTakesTheLastSuchMode) {
    FAKE_ADAPTER adapter = FakeAdapterTypical();
    adapter.Desktop = {1920, 1080, 60, D3DFMT_X8R8G8B8};
    // Sorted, these become 640 x 480, then 1920 x 1080, 1200 and 1440. Only the width is matched,
    // so the last one wins with height 1440, although 1080 is the desktop's own height.
    adapter.Modes = {{1920, 1200, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 75, D3DFMT_X8R8G8B8},
                     {1920, 1440, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_X8R8G8B8}};
    fake.Adapters = {adapter};
    ASSERT_EQ(Run(), S_OK);
    ASSERT_TRUE(QK.FullscreenModeFind(false, false));
    EXPECT_EQ(QK.Settings.FullscreenMode.Height, 1440u);
    EXPECT_EQ(QK.Settings.FullscreenMode.RefreshRate, 60u);
}

class FakeBoot : public Enumeration {};

// Direct3DFake is a plain function and cannot reach the fixture's member, so a test must leave its
// fake here before it boots.
FAKE_D3D* FakeCurrent;
IDirect3D9* WINAPI Direct3DFake(UINT) { return FakeCurrent; }

TEST_F(FakeBoot, OutOfVideoMemoryFallsBackToTheReferenceRasterizer) {
    FakeCurrent = &fake;
    fake.Adapters = {FakeAdapterTypical()};
    fake.Adapters[0].DeviceTypes[D3DDEVTYPE_REF] = FakeCapsCapable(D3DDEVTYPE_REF);
    // Creation fails for each hardware attempt and works for the reference type, so the boot has
    // to change device type to get going.
    fake.CreateCheck = [](UINT, D3DDEVTYPE type, DWORD, const D3DPRESENT_PARAMETERS&) {
        return type == D3DDEVTYPE_HAL ? D3DERR_OUTOFVIDEOMEMORY : S_OK;
    };
    QK.Direct3DCreate = Direct3DFake;
    // Boots the program for three frames; the return of 0 and the frame count below show that the
    // failed hardware device did not end the run.
    ASSERT_EQ(Harness::EntryBoot(3), 0);
    const auto& boxes = Harness::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, std::string("Not enough video memory.") + ErrorRefSentence);
    EXPECT_EQ(boxes[0].Icon, "warning");
    EXPECT_EQ(Harness::FramesRun(), 3);
    EXPECT_EQ(fake.CreatedTypes.front(), D3DDEVTYPE_HAL);
    // Only the first and last attempts are checked, which leaves room for further hardware tries
    // between them.
    EXPECT_EQ(fake.CreatedTypes.back(), D3DDEVTYPE_REF);
    EXPECT_EQ(QK.GPU_Info.GeForce, 0);
    EXPECT_EQ(QK.AntialiasOn, 0);
    EXPECT_GE(Harness::LogFind("アンチエイリアス OFF"), 0);
}

TEST_F(FakeBoot, SecondFatalErrorShowsNothing) {
    QK.ErrorShow(ErrorResetFailed, ErrorFatal);
    QK.ErrorShow(ErrorNoDirect3D, ErrorFatal);
    // Even a warning stays silent once a fatal error has been shown, so the one box left is that
    // of the first call.
    QK.ErrorShow(ErrorOutOfVideoMemory, ErrorWarning);
    ASSERT_EQ(Harness::MessageBoxes().size(), 1u);
    EXPECT_EQ(Harness::MessageBoxes()[0].Text, "Could not reset the Direct3D device.");
    EXPECT_EQ(Harness::MessageBoxes()[0].Icon, "error");
}

}  // namespace
