// The settings dialog's rules on a small tree of the enumeration's shape:
// which entries each list holds, and which choices a device may start on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/format_bits.h"
#include "display/settings_rules.h"

namespace {

using namespace QKL;

// Builds a small adapter, device and combo tree by hand and runs the settings rules on it, so that
// the expected lists can be read off the tree's constructor. The local structs supply the field
// names through which the rules reach their data, and the choice type is instantiated on them.
// Filters and lookups are checked first; then a full choice that passes is spoiled in one way at a
// time, and each spoiled copy must be refused. The last test needs no tree: it checks entry texts
// and the packing of a resolution into one number.
struct MODE { uint32 Width, Height, RefreshRate, Format; };
// One forbidden pairing: the type may not be used with that depth format, even when both stand in
// the combo's own lists.
struct CONFLICT { uint32 DepthStencilFormat, MultisampleType; };
struct COMBO {
    uint32 AdapterOrdinal = 0, DevType = 1, AdapterFormat = 0, BackBufferFormat = 0;
    bool IsWindowed = false;
    // MultisampleTypes and MultisampleQualities run in parallel: the quality count of a type
    // stands at the type's index, so both must grow together.
    std::vector<uint32> DepthStencilFormats, MultisampleTypes, MultisampleQualities;
    std::vector<CONFLICT> Conflicts;
    std::vector<int32> VertexProcessingTypes;
    std::vector<uint32> PresentIntervals;
};
struct DEVICE {
    uint32 DevType = 1;
    // Held by pointer so that a combo keeps its address while the vector grows; the tests compare
    // combos by address.
    std::vector<std::unique_ptr<COMBO>> Combos;
};
struct ADAPTER {
    std::vector<MODE> DisplayModes;
    std::vector<std::unique_ptr<DEVICE>> Devices;
};
using CHOICE = SETTINGS_CHOICE<ADAPTER, DEVICE, COMBO>;

constexpr uint32 X8 = FormatX8R8G8B8, A8 = FormatA8R8G8B8, R565 = FormatR5G6B5;
constexpr uint32 D24X8 = FormatD24X8, D24S8 = FormatD24S8, D32 = FormatD32;

// Depth, multisample and vertex lists are the same for all combos, so these differ only in kind,
// formats and present intervals. The device owns the combo; the returned pointer is only a view.
COMBO* ComboAdd(DEVICE& device, uint32 adapterFormat, uint32 backBuffer, bool windowed) {
    auto combo = std::make_unique<COMBO>();
    combo->AdapterFormat = adapterFormat;
    combo->BackBufferFormat = backBuffer;
    combo->IsWindowed = windowed;
    combo->DepthStencilFormats = {D24X8, D24S8, D32};
    combo->MultisampleTypes = {0, 2, 4};
    combo->MultisampleQualities = {1, 1, 3};
    combo->Conflicts = {{D32, 4}, {D24S8, 2}};
    combo->VertexProcessingTypes = {2, 0};
    // Interval 2 is listed for fullscreen combos only. Held picks it, so a windowed choice made
    // from Held has to change it.
    combo->PresentIntervals = windowed ? std::vector<uint32>{0x80000000u, 0, 1} : std::vector<uint32>{0x80000000u, 0, 1, 2};
    device.Combos.push_back(std::move(combo));
    return device.Combos.back().get();
}

// One adapter, a hardware device with fullscreen X8/R5G6B5 and windowed X8
// combos, a second device with fullscreen combos only.
struct TREE {
    ADAPTER Adapter;
    DEVICE* Hal;
    DEVICE* Ref;
    TREE() {
        // Chosen to exercise the filters: 640 by 480 comes in both formats and at two X8 rates,
        // 1280 by 720 at 60 is entered twice, and 1920 by 1080 exists in R565 alone.
        Adapter.DisplayModes = {{640, 480, 60, R565}, {640, 480, 60, X8}, {640, 480, 75, X8},
                                {1280, 720, 60, X8},  {1280, 720, 60, X8}, {1920, 1080, 60, R565}};
        Adapter.Devices.push_back(std::make_unique<DEVICE>());
        Adapter.Devices.push_back(std::make_unique<DEVICE>());
        Hal = Adapter.Devices[0].get();
        Ref = Adapter.Devices[1].get();
        Ref->DevType = 2;
        // The order of these calls is part of the expectations: Combos[3] must be the windowed
        // X8/A8 combo, and A8 must come before X8 in the back buffer list.
        ComboAdd(*Hal, X8, A8, false);
        ComboAdd(*Hal, X8, X8, false);
        ComboAdd(*Hal, R565, R565, false);
        ComboAdd(*Hal, X8, A8, true);
        ComboAdd(*Hal, X8, X8, true);
        ComboAdd(*Ref, R565, R565, false);
    }
    // A fullscreen choice that the tree holds.
    CHOICE Held() const {
        CHOICE choice;
        choice.Adapter = &Adapter;
        choice.Device = Hal;
        choice.Combo = ComboFind(*Hal, false, X8, X8);
        choice.Windowed = false;
        choice.ModeWidth = 1280, choice.ModeHeight = 720, choice.ModeRefreshRate = 60, choice.ModeFormat = X8;
        choice.UsesDepthBuffer = true;
        choice.DepthStencil = D24S8;
        // Type 4 has three qualities, so 2 is the highest allowed; it conflicts with D32, not with
        // the D24S8 chosen above.
        choice.MultisampleType = 4;
        choice.MultisampleQuality = 2;
        choice.VertexProcessing = 0;
        choice.PresentInterval = 2;
        return choice;
    }
};

TEST(SettingsRules, ListsHoldTheDistinctEntriesOfTheTreeInOrder) {
    TREE tree;
    EXPECT_TRUE(DeviceOffers(*tree.Hal, true));
    EXPECT_TRUE(DeviceOffers(*tree.Hal, false));
    EXPECT_FALSE(DeviceOffers(*tree.Ref, true));
    // The fullscreen combos run X8, X8, R565 by adapter format; the repeat is dropped and the
    // first appearance sets the place.
    EXPECT_EQ(AdapterFormatsOffered(*tree.Hal, false), (std::vector<uint32>{X8, R565}));
    EXPECT_EQ(AdapterFormatsOffered(*tree.Hal, true), (std::vector<uint32>{X8}));
    EXPECT_EQ(AdapterFormatsOffered(*tree.Ref, true), (std::vector<uint32>{}));
    EXPECT_EQ(BackBufferFormatsOffered(*tree.Hal, false, X8), (std::vector<uint32>{A8, X8}));
    EXPECT_EQ(BackBufferFormatsOffered(*tree.Hal, false, R565), (std::vector<uint32>{R565}));
    EXPECT_EQ(BackBufferFormatsOffered(*tree.Ref, true, R565), (std::vector<uint32>{}));
    // Sizes only of the format's modes, each once; rates only of that size.
    EXPECT_EQ(ResolutionsOffered(tree.Adapter, X8),
              (std::vector<uint32>{ResolutionValue(640, 480), ResolutionValue(1280, 720)}));
    EXPECT_EQ(ResolutionsOffered(tree.Adapter, R565),
              (std::vector<uint32>{ResolutionValue(640, 480), ResolutionValue(1920, 1080)}));
    EXPECT_EQ(RefreshRatesOffered(tree.Adapter, X8, 640, 480), (std::vector<uint32>{60, 75}));
    EXPECT_EQ(RefreshRatesOffered(tree.Adapter, X8, 1280, 720), (std::vector<uint32>{60}));
    EXPECT_EQ(RefreshRatesOffered(tree.Adapter, X8, 1920, 1080), (std::vector<uint32>{}));
}

TEST(SettingsRules, ComboFindMatchesKindAndBothFormats) {
    TREE tree;
    EXPECT_EQ(ComboFind(*tree.Hal, true, X8, A8), tree.Hal->Combos[3].get());
    EXPECT_EQ(ComboFind(*tree.Hal, false, X8, A8), tree.Hal->Combos[0].get());
    EXPECT_EQ(ComboFind(*tree.Hal, true, R565, R565), nullptr);
    EXPECT_EQ(ComboFind(*tree.Ref, false, X8, X8), nullptr);
}

TEST(SettingsRules, MultisampleTypesLeaveOutThoseThatConflictWithTheDepthFormat) {
    TREE tree;
    const COMBO& combo = *tree.Hal->Combos[0];
    EXPECT_EQ(MultisampleTypesOffered(combo, D24X8), (std::vector<uint32>{0, 2, 4}));
    EXPECT_EQ(MultisampleTypesOffered(combo, D32), (std::vector<uint32>{0, 2}));
    EXPECT_EQ(MultisampleTypesOffered(combo, D24S8), (std::vector<uint32>{0, 4}));
    // Type 4 is at index 2, where the quality count is 3; type 8 is not in the list and gives 0.
    EXPECT_EQ(MultisampleQualityCount(combo, 4), 3u);
    EXPECT_EQ(MultisampleQualityCount(combo, 8), 0u);
    // Qualities shorter than the types (a damaged list) count as none.
    COMBO shortQualities = combo;
    shortQualities.MultisampleQualities.resize(1);
    EXPECT_EQ(MultisampleQualityCount(shortQualities, 4), 0u);
}

TEST(SettingsRules, OnlyChoicesTheTreeHoldsCanStartADevice) {
    TREE tree;
    // Has to pass for the cases below to mean anything: were the base choice refused, a spoiled
    // one would be refused for the wrong reason.
    EXPECT_TRUE(SettingsChoiceHeld(tree.Held()));

    struct CASE {
        const char* What;
        // A plain function pointer, so the lambdas can capture nothing and are handed the tree
        // instead.
        void (*Spoil)(CHOICE&, const TREE&);
    };
    // Several values are valid elsewhere in the tree: 1920 by 1080 is an R565 mode, 75 Hz belongs
    // to 640 by 480, and D32 is listed but conflicts with type 4. Quality 3 is one past the last,
    // and the unlisted type 8 fails even with quality 0.
    const CASE cases[] = {
        {"no combo", [](CHOICE& c, const TREE&) { c.Combo = nullptr; }},
        {"combo of another device", [](CHOICE& c, const TREE& t) { c.Combo = t.Ref->Combos[0].get(); }},
        {"device of another adapter", [](CHOICE& c, const TREE&) { static DEVICE other; c.Device = &other; }},
        {"windowed on a fullscreen combo", [](CHOICE& c, const TREE&) { c.Windowed = true; }},
        {"mode format not the combo's", [](CHOICE& c, const TREE&) { c.ModeFormat = R565; }},
        {"size the adapter lacks", [](CHOICE& c, const TREE&) { c.ModeWidth = 1920, c.ModeHeight = 1080; }},
        {"refresh rate the size lacks", [](CHOICE& c, const TREE&) { c.ModeRefreshRate = 75; }},
        {"depth format not listed", [](CHOICE& c, const TREE&) { c.DepthStencil = FormatD16; }},
        {"conflicting multisample type", [](CHOICE& c, const TREE&) { c.DepthStencil = D32; }},
        {"multisample type not listed", [](CHOICE& c, const TREE&) { c.MultisampleType = 8, c.MultisampleQuality = 0; }},
        {"quality past the count", [](CHOICE& c, const TREE&) { c.MultisampleQuality = 3; }},
        {"vertex processing not listed", [](CHOICE& c, const TREE&) { c.VertexProcessing = 3; }},
        {"present interval not listed", [](CHOICE& c, const TREE&) { c.PresentInterval = 8; }},
    };
    for (const CASE& c : cases) {
        CHOICE choice = tree.Held();
        c.Spoil(choice, tree);
        EXPECT_FALSE(SettingsChoiceHeld(choice)) << c.What;
    }

    // Windowed: the mode is the desktop's, whatever the adapter's list holds;
    // without a depth buffer the depth format is not looked at.
    CHOICE windowed = tree.Held();
    windowed.Windowed = true;
    // ModeFormat stays X8 from Held, which is this combo's adapter format; only size and rate
    // become free.
    windowed.Combo = ComboFind(*tree.Hal, true, X8, A8);
    windowed.ModeWidth = 1234, windowed.ModeHeight = 567, windowed.ModeRefreshRate = 0;
    windowed.PresentInterval = 1;
    EXPECT_TRUE(SettingsChoiceHeld(windowed));
    windowed.UsesDepthBuffer = false;
    // 0 is in no combo's depth list, so the choice passes only because the depth buffer is off.
    windowed.DepthStencil = 0;
    EXPECT_TRUE(SettingsChoiceHeld(windowed));
}

TEST(SettingsRules, EntryTexts) {
    EXPECT_STREQ(DevTypeName(1), "D3DDEVTYPE_HAL");
    EXPECT_STREQ(DevTypeName(2), "D3DDEVTYPE_REF");
    EXPECT_STREQ(DevTypeName(3), "D3DDEVTYPE_SW");
    EXPECT_STREQ(DevTypeName(4), "Unknown devType");
    EXPECT_STREQ(FormatName(X8), "D3DFMT_X8R8G8B8");
    EXPECT_STREQ(FormatName(0), "D3DFMT_UNKNOWN");
    // Read from the lowest byte up, the number spells D, X, T, 1: 0x44, 0x58, 0x54, 0x31.
    EXPECT_STREQ(FormatName(0x31545844), "D3DFMT_DXT1");
    EXPECT_STREQ(FormatName(37), "Unknown format");
    EXPECT_STREQ(MultisampleTypeName(0), "D3DMULTISAMPLE_NONE");
    EXPECT_STREQ(MultisampleTypeName(1), "D3DMULTISAMPLE_NONMASKABLE");
    EXPECT_STREQ(MultisampleTypeName(16), "D3DMULTISAMPLE_16_SAMPLES");
    EXPECT_STREQ(MultisampleTypeName(17), "Unknown Multisample Type");
    EXPECT_STREQ(VertexProcessingName(3), "PURE_HARDWARE_VP");
    EXPECT_STREQ(VertexProcessingName(-1), "Unknown VertexProcessingType");
    EXPECT_STREQ(PresentIntervalName(0x80000000u), "D3DPRESENT_INTERVAL_IMMEDIATE");
    EXPECT_STREQ(PresentIntervalName(4), "D3DPRESENT_INTERVAL_THREE");
    EXPECT_STREQ(PresentIntervalName(3), "Unknown PresentInterval");
    EXPECT_EQ(ResolutionText(1280, 720), "1280 by 720");
    EXPECT_EQ(RefreshRateText(0), "Default Rate");
    EXPECT_EQ(RefreshRateText(75), "75 Hz");
    const uint32 value = ResolutionValue(1920, 1080);
    // Height fills the upper 16 bits and width the lower: 70778880 + 1920 = 70780800, from which
    // both come back whole.
    EXPECT_EQ(value, 1080u * 65536u + 1920u);
    EXPECT_EQ(ResolutionWidth(value), 1920u);
    EXPECT_EQ(ResolutionHeight(value), 1080u);
}

}  // namespace
