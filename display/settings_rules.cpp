/*
 * Supplies the texts that the settings dialog shows for device types, formats, multisampling,
 * vertex processing, present intervals, resolutions and refresh rates. Scattered values go through
 * tables of value and name with one shared linear search, while small dense ranges use a switch or
 * a directly indexed array. A value without a name gives a fixed "Unknown" text instead of null,
 * so the result can be shown unchecked. The names are literals, whereas resolution and rate texts
 * are built on each call and returned as strings.
 */
#include "display/settings_rules.h"

#include <cstdio>

namespace QKL {

namespace {

// Puts the first character in the lowest byte: 'D', 'X', 'T', '1' gives 0x31545844. The casts
// through uint8 keep a negative char from spreading its sign into the higher bytes.
constexpr uint32 FourCC(char a, char b, char c, char d) {
    return static_cast<uint32>(static_cast<uint8>(a)) | static_cast<uint32>(static_cast<uint8>(b)) << 8 |
           static_cast<uint32>(static_cast<uint8>(c)) << 16 | static_cast<uint32>(static_cast<uint8>(d)) << 24;
}

struct NAMED {
    uint32 Value;
    const char* Name;
};

// Every format the dialog names, by its D3DFORMAT number.
const NAMED FormatNames[] = {
    {0, "D3DFMT_UNKNOWN"},        {20, "D3DFMT_R8G8B8"},        {21, "D3DFMT_A8R8G8B8"},
    {22, "D3DFMT_X8R8G8B8"},      {23, "D3DFMT_R5G6B5"},        {24, "D3DFMT_X1R5G5B5"},
    {25, "D3DFMT_A1R5G5B5"},      {26, "D3DFMT_A4R4G4B4"},      {27, "D3DFMT_R3G3B2"},
    {28, "D3DFMT_A8"},            {29, "D3DFMT_A8R3G3B2"},      {30, "D3DFMT_X4R4G4B4"},
    {31, "D3DFMT_A2B10G10R10"},   {32, "D3DFMT_A8B8G8R8"},      {33, "D3DFMT_X8B8G8R8"},
    {34, "D3DFMT_G16R16"},        {35, "D3DFMT_A2R10G10B10"},   {36, "D3DFMT_A16B16G16R16"},
    {40, "D3DFMT_A8P8"},          {41, "D3DFMT_P8"},            {50, "D3DFMT_L8"},
    {51, "D3DFMT_A8L8"},          {52, "D3DFMT_A4L4"},          {60, "D3DFMT_V8U8"},
    {61, "D3DFMT_L6V5U5"},        {62, "D3DFMT_X8L8V8U8"},      {63, "D3DFMT_Q8W8V8U8"},
    {64, "D3DFMT_V16U16"},        {67, "D3DFMT_A2W10V10U10"},   {70, "D3DFMT_D16_LOCKABLE"},
    {71, "D3DFMT_D32"},           {73, "D3DFMT_D15S1"},         {75, "D3DFMT_D24S8"},
    {77, "D3DFMT_D24X8"},         {79, "D3DFMT_D24X4S4"},       {80, "D3DFMT_D16"},
    {81, "D3DFMT_L16"},           {100, "D3DFMT_VERTEXDATA"},   {101, "D3DFMT_INDEX16"},
    {102, "D3DFMT_INDEX32"},      {110, "D3DFMT_Q16W16V16U16"}, {111, "D3DFMT_R16F"},
    {112, "D3DFMT_G16R16F"},      {113, "D3DFMT_A16B16G16R16F"}, {114, "D3DFMT_R32F"},
    {115, "D3DFMT_G32R32F"},      {116, "D3DFMT_A32B32G32R32F"}, {117, "D3DFMT_CxV8U8"},
    {FourCC('M', 'E', 'T', '1'), "D3DFMT_MULTI2_ARGB8"},
    {FourCC('Y', 'U', 'Y', '2'), "D3DFMT_YUY2"},
    {FourCC('D', 'X', 'T', '2'), "D3DFMT_DXT2"},
    {FourCC('D', 'X', 'T', '1'), "D3DFMT_DXT1"},
    {FourCC('D', 'X', 'T', '3'), "D3DFMT_DXT3"},
    {FourCC('U', 'Y', 'V', 'Y'), "D3DFMT_UYVY"},
    {FourCC('D', 'X', 'T', '5'), "D3DFMT_DXT5"},
    {FourCC('D', 'X', 'T', '4'), "D3DFMT_DXT4"},
};

// The values are flag bits and not counts: interval three is 4 and interval four is 8, so they
// cannot serve as array indexes.
const NAMED IntervalNames[] = {
    {0, "D3DPRESENT_INTERVAL_DEFAULT"}, {1, "D3DPRESENT_INTERVAL_ONE"},  {2, "D3DPRESENT_INTERVAL_TWO"},
    {4, "D3DPRESENT_INTERVAL_THREE"},   {8, "D3DPRESENT_INTERVAL_FOUR"}, {0x80000000u, "D3DPRESENT_INTERVAL_IMMEDIATE"},
};

// Scans from the start, so a table needs no sorting; count is the number of elements, not bytes.
const char* NameFind(const NAMED* names, size_t count, uint32 value, const char* unknown) {
    for (size_t i = 0; i < count; ++i)
        if (names[i].Value == value) return names[i].Name;
    return unknown;
}

}  // namespace

const char* DevTypeName(uint32 devType) {
    switch (devType) {
        case 1: return "D3DDEVTYPE_HAL";
        case 2: return "D3DDEVTYPE_REF";
        case 3: return "D3DDEVTYPE_SW";
    }
    return "Unknown devType";
}

const char* FormatName(uint32 format) {
    return NameFind(FormatNames, sizeof FormatNames / sizeof FormatNames[0], format, "Unknown format");
}

const char* MultisampleTypeName(uint32 type) {
    // The multisample type is the index, so the order is fixed: 0 is none, 1 is nonmaskable, and
    // from 2 on the index equals the sample count.
    static const char* const names[] = {
        "D3DMULTISAMPLE_NONE",        "D3DMULTISAMPLE_NONMASKABLE", "D3DMULTISAMPLE_2_SAMPLES",
        "D3DMULTISAMPLE_3_SAMPLES",   "D3DMULTISAMPLE_4_SAMPLES",   "D3DMULTISAMPLE_5_SAMPLES",
        "D3DMULTISAMPLE_6_SAMPLES",   "D3DMULTISAMPLE_7_SAMPLES",   "D3DMULTISAMPLE_8_SAMPLES",
        "D3DMULTISAMPLE_9_SAMPLES",   "D3DMULTISAMPLE_10_SAMPLES",  "D3DMULTISAMPLE_11_SAMPLES",
        "D3DMULTISAMPLE_12_SAMPLES",  "D3DMULTISAMPLE_13_SAMPLES",  "D3DMULTISAMPLE_14_SAMPLES",
        "D3DMULTISAMPLE_15_SAMPLES",  "D3DMULTISAMPLE_16_SAMPLES",
    };
    // The type is unsigned, so one upper bound covers every bad value; 16 is the last valid index
    // and 17 gives the unknown text.
    return type < sizeof names / sizeof names[0] ? names[type] : "Unknown Multisample Type";
}

const char* VertexProcessingName(int32 type) {
    switch (type) {
        case 0: return "SOFTWARE_VP";
        case 1: return "MIXED_VP";
        case 2: return "HARDWARE_VP";
        case 3: return "PURE_HARDWARE_VP";
    }
    return "Unknown VertexProcessingType";
}

const char* PresentIntervalName(uint32 interval) {
    return NameFind(IntervalNames, sizeof IntervalNames / sizeof IntervalNames[0], interval, "Unknown PresentInterval");
}

std::string ResolutionText(uint32 width, uint32 height) {
    // Two numbers of at most 11 characters, " by " and the terminator come to 27, which fits.
    char text[32];
    std::snprintf(text, sizeof text, "%d by %d", static_cast<int>(width), static_cast<int>(height));
    return text;
}

std::string RefreshRateText(uint32 rate) {
    // Direct3D uses a rate of 0 for the adapter's default, so it gets words instead of "0 Hz".
    if (rate == 0) return "Default Rate";
    char text[32];
    std::snprintf(text, sizeof text, "%d Hz", static_cast<int>(rate));
    return text;
}

}  // namespace QKL
