/*
 * Looks up what the library says in the language in force. One static table pairs each Japanese
 * text with its English twin, and one global holds the language. TextLanguageFromEnvironment can
 * set that global from QK_LANG, and TextLocal reads it on each call, so a change of language shows
 * from the next lookup on. In Japanese a text passes straight through; in English it is searched
 * by content in a hash map built once from the table. TextTwins hands out the same table row by
 * row. Nothing is copied or freed: the pointers lead to string literals or back to the caller's
 * own text.
 */
#include "core/texts.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace QKL {

// The starting value is a constant, so it is in place before any constructor of a global object
// runs; a text looked up that early comes back in Japanese. The variable is plain and writable
// from anywhere that includes the header, and the last write wins. Strings already handed out by
// TextLocal don't change when it does, so a caller that keeps a pointer keeps the old language.
LANGUAGE TextLanguage = LANGUAGE::Japanese;

// Each Japanese text of the code with its English twin. The placeholders of
// a twin are those of its text, in the same order (the table's test checks).
static const TEXT_TWIN Twins[] = {
    // Start-up, frame loop, settings.
    {"QKライブラリ %s", "QK library %s"},
    {"解像度 %d×%d", "Desktop %dx%d"},
    {"WindowSize %d×%d", "WindowSize %dx%d"},
    {"アンチエイリアス 対応( 4 Sample )", "Antialias supported (4 samples)"},
    {"アンチエイリアス 未対応( 4 Sample )", "Antialias not supported (4 samples)"},
    {"アンチエイリアス ON", "Antialias ON"},
    {"アンチエイリアス OFF", "Antialias OFF"},
    {"QK.LibInit() 初期化 終了", "QK.LibInit() start-up finished"},
    {"初期化に失敗しました。", "Start-up failed."},
    {"CPU占有する QK.CPU_PossessionSet()", "CPU possession on QK.CPU_PossessionSet()"},
    {"CPU占有しない QK.CPU_PossessionSet()", "CPU possession off QK.CPU_PossessionSet()"},
    {"垂直同期を待つ QK.V_SyncSet()", "Waiting for vertical sync QK.V_SyncSet()"},
    {"垂直同期を待たない QK.V_SyncSet()", "Not waiting for vertical sync QK.V_SyncSet()"},
    {"QK.Setting.PolygonMax %d は 1 から %d の範囲にありません", "QK.Setting.PolygonMax %d is outside 1 to %d"},
    {"QK.LibInit() 作業領域を確保できません PolygonMax %d", "QK.LibInit() cannot allocate the work buffers PolygonMax %d"},
    {"%s: メモリを確保できませんでした。", "%s: out of memory."},
    {"設定ダイアログを開けません（リソース 144 がありません）",
     "Cannot open the settings dialog (resource 144 is missing)"},
    {"ビデオカードが、DirectX 9 に対応していない可能性があります。\n使用できる Direct3D デバイスが、見つかりませんでした。",
     "The video card may not support DirectX 9.\nNo usable Direct3D device was found."},
    {"ビデオカードが、DirectX 9 に対応していない可能性があります。\nD3DAPPERR_NULLREFDEVICE",
     "The video card may not support DirectX 9.\nD3DAPPERR_NULLREFDEVICE"},

    // Files and slots.
    {"ファイル名が指定されていません。", "No file name was given."},
    {"%s を開くことができませんでした。", "Could not open %s."},
    {"%s: ファイルが途中で終わっています", "%s: the file ends early"},
    {"%s %s: ファイルが途中で終わっています", "%s %s: the file ends early"},
    {"%s %s: 読み込みを中止しました (%s)", "%s %s: reading stopped (%s)"},
    {"%s %s: 範囲外の番号 %d 個を 0 にしました", "%s %s: %d out-of-range numbers set to 0"},
    {"%s %s: スロット %d は 0 ～ %d の外です", "%s %s: slot %d is outside 0 to %d"},
    {"Model3_Init(%d) 最大数を超えました。", "Model3_Init(%d) exceeds the number of slots."},
    {"ObjectInit(%d) 最大数を超えました。", "ObjectInit(%d) exceeds the number of objects."},
    {"テクスチャを読み直せません %s", "Cannot reload the texture %s"},
    {"作業フォルダーの名前はコードページ 932 で表せません",
     "The working folder's name cannot be written in code page 932"},

    // Models.
    {"QKP %s を開けません", "Cannot open QKP %s"},
    {"QKP 2004 ～ 2006 に対応しています。\n\n%s", "QKP versions 2004 to 2006 are supported.\n\n%s"},
    {"QKP形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s",
     "This QKP file's version is newer than\nthis library can read.\nPlease update to the latest version.\n\n%s"},
    {"QKP ファイルが壊れています。\n%s\n\n%s", "The QKP file is damaged.\n%s\n\n%s"},
    {"頂点数 %ld", "vertex count %ld"},
    {"法線数 %ld", "normal count %ld"},
    {"頂点色数 %ld", "vertex colour count %ld"},
    {"UV 数 %ld", "UV count %ld"},
    {"面数 %ld", "face count %ld"},
    {"面の頂点数 %ld", "corners of a face %ld"},
    {"テクスチャ数 %ld", "texture count %ld"},
    {"マテリアル数 %ld", "material count %ld"},
    {"モーション数 %ld", "motion count %ld"},
    {"マテリアルキー数 %ld", "material key count %ld"},
    {"ボーン数 %ld", "bone count %ld"},
    {"ボーンキー数 %ld", "bone key count %ld"},
    {"QK.Model3_NormalsCompute() 作業領域がないため頂点の法線を計算できません (頂点数 %d)",
     "QK.Model3_NormalsCompute() cannot compute vertex normals without work buffers (vertex count %d)"},
    {"Model3_Subdivide() 面数か頂点数が上限に達したので分割を止めました。",
     "Model3_Subdivide() stopped subdividing: the face or vertex count reached its limit."},
    {"Displacement用Tex == NULL", "Displacement Tex == NULL"},

    // Images.
    {"画像の大きさが 0 です", "the image's size is 0"},
    {"画像が大きすぎます", "the image is too large"},
    {"QKI のヘッダーが足りません", "the QKI header is incomplete"},
    {"画像の大きさが負です", "the image's size is negative"},
    {"QKI の画素がファイルに足りません", "the file holds too few QKI pixels"},
    {"画像のメモリーを確保できません", "cannot allocate the image's memory"},
    {"PSD の署名がありません", "no PSD signature"},
    {"PSD の版が 1 ではありません", "the PSD version is not 1"},
    {"PSD のヘッダーが足りません", "the PSD header is incomplete"},
    {"PSD のチャンネルが 16 を超えています", "the PSD has more than 16 channels"},
    {"PSD が 8 ビットではありません", "the PSD is not 8 bits per channel"},
    {"PSD が RGB ではありません", "the PSD is not RGB"},
    {"PSD の区画が足りません", "a PSD section is incomplete"},
    {"PSD の圧縮方式がありません", "no PSD compression method"},
    {"PSD の圧縮方式に対応していません", "the PSD compression method is not supported"},
    {"PSD の画素がファイルに足りません", "the file holds too few PSD pixels"},

    // 2D animations and scenes.
    {"%s形式のバージョンが古いので\n読み込むことができません。\n\n%s",
     "This %s file's version is older than\nthis library can read.\n\n%s"},
    {"%s形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s",
     "This %s file's version is newer than\nthis library can read.\nPlease update to the latest version.\n\n%s"},
    {"%s ファイルが壊れています。\n%s\n\n%s", "The %s file is damaged.\n%s\n\n%s"},
    {"%s は、%s形式ではありません。", "%s is not a %s file."},
    {"%s %d は負の数です", "%s %d is negative"},
    {"%s %d は上限 %d を超えています", "%s %d exceeds the limit %d"},
    {"面の頂点数", "corners of a face"},
    {"テクスチャ数", "texture count"},
    {"マテリアル数", "material count"},
    {"ボーン数", "bone count"},
    {"モーション数", "motion count"},
    {"画像数", "image count"},
    {"パーツ数", "part count"},
    {"%s\nこのファイルは、QKV形式ではありません。", "%s\nThis file is not a QKV file."},
    {"QKV形式のバージョンが古いので\n読み込むことができません。\n\n%s  Ver %4.3f",
     "This QKV file's version is older than\nthis library can read.\n\n%s  Ver %4.3f"},
    {"QKV形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s  Ver %4.3f",
     "This QKV file's version is newer than\nthis library can read.\nPlease update to the latest version.\n\n%s  Ver %4.3f"},

    // Shader mode.
    {"Shader 初期化", "Shader start-up"},
    {"Shader TexSize %d×%d", "Shader TexSize %dx%d"},
    {"ShadowMap 未対応", "ShadowMap not supported"},
    {"ShadowMap 未対応のため、シェーダーモードを使用できません。",
     "Shader mode cannot be used: ShadowMap is not supported."},

    // Importers: what was refused or left out.
    {"%s (行 %d)", "%s (line %d)"},
    {"%s : ポリゴン数 %d ( 最大%dを超えています )", "%s : polygon count %d (exceeds the maximum %d)"},
    {"%s が失敗しました (0x%08lx)", "%s failed (0x%08lx)"},
    {"Direct3D デバイスがありません", "there is no Direct3D device"},
    {"この環境には .x のメッシュローダーがありません", "this platform has no .x mesh loader"},
    {"12 バイトのヘッダーより短いファイルです", "the file is shorter than its 12-byte header"},
    {"32 バイトのヘッダーより短いファイルです", "the file is shorter than its 32-byte header"},
    {"FORM で始まっていません", "it does not begin with FORM"},
    {"LWO2 形式 (LightWave 6 以降) には対応していません", "the LWO2 format (LightWave 6 and later) is not supported"},
    {"LWOB 形式ではありません", "it is not an LWOB file"},
    {"必要なチャンクがありません:", "required chunks are missing:"},
    {"面の一覧にない SURF %lld 個を番号順の面に当てました",
     "%lld SURF chunks not in the surface list were given to faces by number"},
    {"細部ポリゴンの一覧 %lld 個を普通のポリゴンとして読みました", "%lld detail polygon lists were read as plain polygons"},
    {"面 %lld 個のうち最初の 128 個を材質にしました", "the first 128 of %lld surfaces became materials"},
    {"バイナリ DXF には対応していません", "binary DXF is not supported"},
    {"行 %d の群コードが数字ではありません", "the group code on line %d is not a number"},
    {"角のそろった 3DFACE がありません", "no 3DFACE with all its corners"},
    {"3DFACE がありません", "no 3DFACE"},
    {"座標の欠けた 3DFACE %d 個を読みませんでした", "%d 3DFACEs with missing coordinates were not read"},
    {"頂点数の上限を超えた 3DFACE %d 個を読みませんでした", "%d 3DFACEs past the vertex limit were not read"},
    {"Metasequoia Document の見出しがありません", "no Metasequoia Document heading"},
    {"対応していない形式です (", "unsupported format ("},
    {"128 個を超えた材質 %d 個を読みませんでした", "%d materials past 128 were not read"},
    {"127 個を超えたテクスチャ %d 個を読みませんでした", "%d textures past 127 were not read"},
    {"129 番目からのオブジェクト %d 個のミラーを読みませんでした", "the mirrors of %d objects from the 129th on were not read"},
    {"255 バイトを超えた名前 %d 個を切り詰めました", "%d names longer than 255 bytes were cut"},
    {"数を超えた頂点の行 %d 個を読みませんでした", "%d vertex lines past the count were not read"},
    {"頂点番号の足りない面 %d 個を読みませんでした", "%d faces with too few vertex numbers were not read"},
    {"BVertex のあるオブジェクト %d 個の残りを読みませんでした", "the rest of %d objects with BVertex was not read"},
    {"材質 %lld 個のうち最初の 127 個を読みます", "the first 127 of %lld materials are read"},
    {"材質 %d 個のうち最初の 128 個を読みます", "the first 128 of %d materials are read"},
    {"圧縮された .x ファイルの長さがありません", "the compressed .x file has no length"},
    {"圧縮された .x ファイルのブロックが途中で終わっています", "a block of the compressed .x file ends early"},
    {"圧縮された .x ファイルの展開後の長さが合いません", "the compressed .x file's inflated length does not match"},
    {"頂点数の上限を超えた頂点 %d 個を読みませんでした", "%d vertices past the vertex limit were not read"},
    {"上限を超えた頂点色 %d 個を読みませんでした", "%d vertex colours past the limit were not read"},
    {"上限を超えた UV %d 個を読みませんでした", "%d UVs past the limit were not read"},
    {"角が足りないか範囲外の頂点を指す面 %d 個を読みませんでした",
     "%d faces with too few corners or out-of-range vertices were not read"},
    {"面数の上限を超えた面 %d 個を読みませんでした", "%d faces past the face limit were not read"},
    {"面 %lld 個のうち最初の %lld 個を読みます", "of %lld faces the first %lld are read"},
    {"テクスチャ名 %lld 個のうち最初の %lld 個を読みます", "of %lld texture names the first %lld are read"},
    {"テクスチャ名 %lld 個のうち最初の %lld 個をテクスチャにします", "of %lld texture names the first %lld become textures"},
    {"上限を超えた面 %lld 個を読みませんでした", "%lld faces past the limit were not read"},
    {"テクスチャ名のないテクスチャ番号の面 %lld 個はテクスチャなしにしました",
     "%lld faces whose texture number has no name were left untextured"},
    {"POINT がありません", "no POINT"},
    {"LINE0 がありません", "no LINE0"},
    {"FACE0 がありません", "no FACE0"},
    {"END00 がありません", "no END00"},
    {"PALC0 がありません", "no PALC0"},
    {"ENDP0 がありません", "no ENDP0"},
    {"点の番号が読めません", "a point's number cannot be read"},
    {"点の番号が順番どおりではありません", "the points are not numbered in order"},
    {"点の座標が読めません", "a point's coordinates cannot be read"},
    {"辺が読めません", "an edge cannot be read"},
    {"辺の点の番号が範囲外です", "an edge's point number is out of range"},
    {"面が読めません", "a face cannot be read"},
    {"面の角の数が 3 でも 4 でもありません", "a face has neither 3 nor 4 corners"},
    {"面の色の番号が範囲外です", "a face's colour number is out of range"},
    {"面の番号が順番どおりではありません", "the faces are not numbered in order"},
    {"面の辺が読めません", "a face's edge cannot be read"},
    {"面の辺の番号が範囲外です", "a face's edge number is out of range"},
    {"パレットの数が 13 ではありません", "the palette count is not 13"},
    {"パレットが読めません", "the palette cannot be read"},
    {"パレットの色が読めません", "a palette colour cannot be read"},
    {"パレットの色が 13 個ではありません", "the palette does not hold 13 colours"},
    {"頂点数の上限を超えた面 %d 個を読みませんでした", "%d faces past the vertex limit were not read"},

    {"%.60s が読めません (%zu バイト目)", "cannot read %.60s (byte %zu)"},
    {"xof で始まっていません", "it does not begin with xof"},
    {"xof で始まる .x ファイルではありません", "it is not a .x file beginning with xof"},
    {"zlib を始められません", "zlib cannot be started"},
    {"ファイル", "the file"},
    {"メッシュがありません", "no Mesh"},
    {"圧縮された .x ファイルのブロックを展開できません", "a block of the compressed .x file cannot be inflated"},
    {"形式 (txt, bin, tzip, bzip) が読めません", "the format (txt, bin, tzip, bzip) cannot be read"},
    {"浮動小数点数の大きさ (0032 か 0064) が読めません", "the float size (0032 or 0064) cannot be read"},
    {"プラットフォームのローダーで読みました (この読み込み部: %s)", "read by the platform's loader (this reader: %s)"},
    {"プラットフォームのローダーも読めません (%s)", "the platform's loader cannot read it either (%s)"},
    {"座標が数字でないか座標のない 3DFACE %d 個を読みませんでした", "%d 3DFACEs with coordinates that are not numbers or no coordinates were not read"},
    {"座標の読める 3DFACE がありません", "no 3DFACE with readable coordinates"},
    {"角が 4096 個を超える多角形 %d 個を読みませんでした", "%d polygons of more than 4096 corners were not read"},
    {"辺が交差するか面積のない多角形 %d 個を平面で三角形に分けられず、角 0 からの扇形に分けました", "%d polygons with crossing edges or no area could not be split in their plane and were fanned from corner 0"},
    {"材質番号が 0 から 127 でない面 %lld 個に材質 %lld を当てました", "%lld faces with a material number outside 0 to 127 were given material %lld"},
    {"材質番号が 0 から 127 でなく、空いた材質もない面 %lld 個を読みませんでした", "%lld faces with a material number outside 0 to 127 and no free material were not read"},
    {"パレットの色が 13 個ではありません (%d 個です)", "the palette does not hold 13 colours (it holds %d)"},
    {"パレットの色が 13 個ではありません (14 個目があります)", "the palette does not hold 13 colours (there is a 14th)"},
    // The demo host.
    {" 640×480(4:3) から 1280×720(16:9) へ", " From 640x480 (4:3) to 1280x720 (16:9)"},
    {"ムービー再生中", "Playing a movie"},
    {"終了しますか？", "Quit?"},
    {"終了", "Quit"},
};

// Gives the first row and, through count, the number of rows. There is no closing empty row, so a
// reader has to stop at count - 1. The number comes from the array's size in bytes over the size
// of one row: with 8-byte pointers a row takes 16 bytes, so a table of 3 rows would be 48 / 16 =
// 3. This works because Twins is a true array here; the same division on a pointer would give a
// wrong count. count is written without a test, so it must not be null.
const TEXT_TWIN* TextTwins(std::size_t* count) {
    *count = sizeof Twins / sizeof Twins[0];
    // The table is static and const: the pointer stays valid for the whole run, and the caller
    // neither frees it nor writes through it.
    return Twins;
}

// Overwrites TextLanguage only when QK_LANG starts with a known code. Called after a host has made
// its own choice, it replaces that choice; called before, the host's later write stands. It keeps
// no state of its own, so calling it again simply reads the environment anew.
void TextLanguageFromEnvironment() {
    // The returned string belongs to the C runtime. It is only compared below, never kept or
    // freed.
    const char* chosen = std::getenv("QK_LANG");
    // An unset variable gives null, which strncmp must not receive. Leaving here also keeps the
    // language that was already set.
    if (!chosen) return;
    // Only the first two bytes count, so "en", "en_US" and "english" all choose English, and
    // "ja_JP" chooses Japanese. Case matters: "EN" matches neither branch and changes nothing. A
    // shorter value such as "e" or an empty one is harmless, since strncmp stops at the closing
    // zero and reports a difference.
    if (std::strncmp(chosen, "en", 2) == 0) TextLanguage = LANGUAGE::English;
    else if (std::strncmp(chosen, "ja", 2) == 0) TextLanguage = LANGUAGE::Japanese;
}

// Maps a text to the one to show. The match is on the whole text, byte for byte, so look up the
// format before filling it in: "頂点数 %ld" finds "vertex count %ld", while the finished "頂点数 12"
// finds nothing and stays Japanese. The bytes must also be in the encoding the table's literals
// were compiled to. A twin passed in again comes back unchanged, because the twins are plain ASCII
// and each key holds characters outside it.
const char* TextLocal(const char* japanese) {
    // Null must leave here: the lookup below turns the pointer into a string_view, which measures
    // its length and may not be given null. The caller gets its null back in either language. In
    // Japanese the function ends here too, so a run that stays Japanese never builds the map.
    if (TextLanguage == LANGUAGE::Japanese || !japanese) return japanese;
    // Built on the first English lookup; the texts are the table's own.
    static const std::unordered_map<std::string_view, const char*> english = [] {
        // Keys are views, so hashing and comparing go by the characters and not by the address; a
        // text put together in a buffer at run time matches as well as a literal does. The views
        // don't own their characters, which is sound only because they point at the table's
        // literals. A key taken from a temporary string would be left dangling.
        std::unordered_map<std::string_view, const char*> map;
        // emplace does not replace an existing key, so if two rows had the same Japanese text the
        // first would win and the second twin would never be shown. Rows that differ by even one
        // character are separate keys: "頂点数 %ld" and "面の頂点数 %ld" don't touch each other.
        for (const TEXT_TWIN& twin : Twins) map.emplace(twin.Japanese, twin.English);
        // The language guarantees that this initialiser runs once, even if two threads make the
        // first English lookup together. Afterwards the map is const and only read. A row can
        // therefore be added only in the table itself, not while the program runs.
        return map;
    }();
    // The argument becomes a temporary string_view over the caller's text, so a lookup allocates
    // no string. The text must end in a zero byte, since that is how its length is found.
    const auto found = english.find(japanese);
    // A missing twin is not an error: the caller's own pointer comes back, valid for as long as
    // the caller's text is. A found twin lives for the whole run. Callers pass the same arguments
    // whichever format they get, which is why placeholders must agree in type and order: "面 %lld
    // 個のうち最初の %lld 個を読みます" and "of %lld faces the first %lld are read" both take the total first,
    // then the number read.
    return found != english.end() ? found->second : japanese;
}

}  // namespace QKL
