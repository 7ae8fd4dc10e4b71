// The seven main menus. The editions share the movie submenu, the help popups and most of the
// first file popup; each tree is spelled out here as it appears.
#include "resources/menus.h"

#include <cstring>
#include <iterator>

namespace {

// Holds the constant menu trees and hands out the top level of the one asked for by name. Entries
// point to other arrays through SUB, which fills the item pointer and the count together, so an
// array must stand before its users and its count follows when entries are added. SPLICE runs stay
// unexpanded in the data: whoever walks a tree has to put their items in place.
#define SUB(a) a, (int)std::size(a)
// A null label alone does not tell a separator, since SPLICE entries have one too; splice has to
// be tested first.
constexpr MenuRes kSep{};

constexpr MenuRes kMovie[] = {
    {"DirectShowで再生(&S)", 40053}, {"MCIで再生(&M)", 40052}, {"ムービー禁止(&D)", 40040}};

constexpr MenuRes kHelp[] = {
    {"ヘルプ(&H)", 40028}, {"バージョン情報(&A)...", 40004}, {"エラーログを開く(&E)", 40037}};

// Runs of entries that several file popups share, spliced in where they stand.
#define SPLICE(a) {nullptr, 0, a, (int)std::size(a), false, true}
constexpr MenuRes kSaveLoad[] = {
    {"セーブ(&S)\tF2", 40009},
    {"名前を付けてセーブ(&A)\tAlt+F2", 40011},
    {"ロード(&O)\tF3", 40010},
    {"名前で指定してロード(&L)\tAlt+F3", 40012},
};
constexpr MenuRes kCapture[] = {{"画面の保存(&T)...\tF5", 40007}, {"ジョイスティック使用(&J)", 40039}};
constexpr MenuRes kSettings[] = {
    {"スピード設定(&P)...", 40005},
    {"サウンド設定(&V)...", 40006},
    {"音声個別設定(&C)...", 40038},
    {"フォント設定(&F)...", 40035},
};
constexpr MenuRes kEnd[] = {{"タイトルへ戻る(&B)", 40017}, {"終了(&X)\tAlt+F4", 40001}};

// Seven array elements stand for fifteen lines of the popup: runs of 4, 2, 4 and 2 entries and
// three separators. The count given by SUB is the seven, so it is no measure of the menu's length
// or of an entry's position.
constexpr MenuRes kFileMain[] = {
    SPLICE(kSaveLoad), kSep, SPLICE(kCapture), kSep, SPLICE(kSettings), kSep, SPLICE(kEnd),
};
constexpr MenuRes kFileNoConfig[] = {SPLICE(kSaveLoad), kSep, SPLICE(kCapture), kSep, SPLICE(kEnd)};
// Command 40040 stands here as a plain entry because kScreenExtra, used in the same tree, has no
// movie submenu to hold it.
constexpr MenuRes kFileExtra[] = {
    SPLICE(kSaveLoad), kSep, SPLICE(kCapture), {"ムービーを禁止(&M)", 40040}, kSep, SPLICE(kSettings),
    {"拡張設定(&E)", 40050}, kSep, SPLICE(kEnd),
};

constexpr MenuRes kScreenMain[] = {
    {"フルスクリーン(&F)\tF4", 40002},
    {"ウインドウ(&W)\tAlt+Enter", 40003},
    {"ワイドモード(&M)", 40049},
    {"ムービー設定(&S)", 0, SUB(kMovie)},
    {"スクリーン詳細設定(&O)...", 40034},
};

constexpr MenuRes kScreenExtra[] = {
    {"フルスクリーン(&F)\tF4", 40002},
    {"ウインドウ(&W)\tAlt+Enter", 40003},
    {"ワイドモード(&M)", 40049},
    {"スクリーン詳細設定(&O)...", 40034},
};

// The value after SUB fills the field right, which moves the help popup to the end of the bar.
constexpr MenuRes kMain[] = {
    {"ファイル/設定(&F)", 0, SUB(kFileMain)},
    {"画面設定(&S)", 0, SUB(kScreenMain)},
    {"オートプレイ(F6)", 40014},
    {"既読スキップ(F7)", 40013},
    {"強制スキップ(F8)", 40008},
    {"前の選択に戻る(&P)", 40047},
    {"ヘルプ(&H)", 0, SUB(kHelp), true},
};

// The ids rise with the digit of the access key: 40023 for 0 up to 40026 for 3.
constexpr MenuRes kMahjongSpeed[] = {
    {"ゆっくり(&0)", 40023}, {"普通(&1)", 40024}, {"せっかち(&2)", 40025}, {"瞬時(&3)", 40026}};
// Same pattern from 40018, so 40020 minus 40018 gives the 2 of its label.
constexpr MenuRes kMahjongLevel[] = {
    {"普通(&0)", 40018}, {"ピリ辛(&1)", 40019}, {"大辛(&2)", 40020}, {"激辛(&3)", 40021},
    {"新宿歌舞伎町(&4)", 40022}};
constexpr MenuRes kMahjong[] = {
    {"麻雀ゲームスピード(S)", 0, SUB(kMahjongSpeed)},
    {"フリーモード難易度(&L)", 0, SUB(kMahjongLevel)},
};

constexpr MenuRes kLark[] = {
    {"ファイル/設定(&F)", 0, SUB(kFileMain)},
    {"画面設定(&S)", 0, SUB(kScreenMain)},
    {"オートプレイ(F6)", 40014},
    {"既読スキップ(F7)", 40013},
    {"強制スキップ(F8)", 40008},
    {"設定(F9)", 40030},
    {"麻雀設定(&O)", 0, SUB(kMahjong)},
    {"ヘルプ(&H)", 0, SUB(kHelp), true},
};

// Saving and loading show F4 and F5 here instead of F2 and F3, so kSaveLoad and kCapture, whose
// labels carry other keys, cannot be spliced in.
constexpr MenuRes kFileWren[] = {
    {"セーブ(&S)\tF4", 40009},
    {"ロード(&O)\tF5", 40010},
    kSep,
    {"画面の保存(&T)...", 40007},
    {"ジョイスティック使用(&J)", 40039},
    kSep,
    SPLICE(kEnd),
};
// Differs from kScreenMain only in the key shown for full screen, F2, since F4 belongs to saving
// in kFileWren.
constexpr MenuRes kScreenWren[] = {
    {"フルスクリーン(&F)\tF2", 40002},
    {"ウインドウ(&W)\tAlt+Enter", 40003},
    {"ワイドモード(&M)", 40049},
    {"ムービー設定(&S)", 0, SUB(kMovie)},
    {"スクリーン詳細設定(&O)...", 40034},
};
constexpr MenuRes kHelpWren[] = {
    {"ヘルプ(&H)\tF1", 40042},
    {"バージョン情報(&A)...", 40004},
    {"ユーザーサポート(&U)...", 40041},
    {"エラーログを開く(&E)", 40037},
};
constexpr MenuRes kWren[] = {
    {"ファイル(&F)", 0, SUB(kFileWren)},
    {"スクリーン(&S)", 0, SUB(kScreenWren)},
    {"フォント(&O)", 40035},
    {"コンフィグ(F3)", 40030},
    {"オートモード(F6)", 40014},
    {"スキップ(F7)", 40013},
    {"ヘルプ(&H)", 0, SUB(kHelpWren)},
};

// This tree has no screen popup, so auto play, the configuration entry and the movie switch sit in
// the file popup.
constexpr MenuRes kFileFinch[] = {
    {"セーブ(&S)\tF2", 40009},
    {"ロード(&O)\tF3", 40010},
    kSep,
    {"オートプレイ\tF6", 40014},
    {"コンフィグ(&F)...\tF9", 40030},
    kSep,
    SPLICE(kCapture),
    {"ムービーを禁止(&M)", 40040},
    kSep,
    SPLICE(kEnd),
};
constexpr MenuRes kFinch[] = {
    {"ファイル(&F)", 0, SUB(kFileFinch)},
    {"Qセーブ(&S)", 40045},
    {"Qロード(&L)", 40046},
    {"既読スキップ(F7)", 40013},
    {"強制スキップ(F8)", 40008},
    {"前の選択に戻る(&P)", 40047},
    {"次の選択に飛ぶ(&N)", 40048},
    {"ヘルプ(&H)", 0, SUB(kHelp)},
};

constexpr MenuRes kFileHeron[] = {
    {"セーブ(&S)\tF2", 40009},
    {"ロード(&O)\tF3", 40010},
    kSep,
    SPLICE(kCapture),
    {"ムービー設定(&M)", 0, SUB(kMovie)},
    kSep,
    SPLICE(kEnd),
};
// Ids 40009 and 40010 appear both on the bar and in the file popup, so in this tree an id does not
// name a single entry.
constexpr MenuRes kHeron[] = {
    {"ファイル(&F)", 0, SUB(kFileHeron)},
    {"Qセーブ(&S)", 40045},
    {"Qロード(&L)", 40046},
    {"セーブ(F2)", 40009},
    {"ロード(F3)", 40010},
    {"オートプレイ(F6)", 40014},
    {"既読スキップ(F7)", 40013},
    {"強制スキップ(F8)", 40008},
    {"コンフィグ(F9)...", 40030},
    {"ヘルプ(&H)", 0, SUB(kHelp)},
};

// The file popup leaves out the kSettings run; of its four commands just the font entry, 40035,
// returns, on the bar.
constexpr MenuRes kNoConfig[] = {
    {"ファイル(&F)", 0, SUB(kFileNoConfig)},
    {"画面設定(&S)", 0, SUB(kScreenMain)},
    {"フォント設定(&O)...", 40035},
    {"オートプレイ(F6)", 40014},
    {"既読スキップ(F7)", 40013},
    {"強制スキップ(F8)", 40008},
    {"設定(F9)", 40030},
    {"前の選択に戻る(&P)", 40047},
    {"ヘルプ(&H)", 0, SUB(kHelp), true},
};

constexpr MenuRes kExtra[] = {
    {"ファイル/設定(&F)", 0, SUB(kFileExtra)},
    {"画面設定(&S)", 0, SUB(kScreenExtra)},
    {"オートプレイ(F6)", 40014},
    {"既読スキップ(F7)", 40013},
    {"強制スキップ(F8)", 40008},
    {"前の選択に戻る(&P)", 40047},
    {"ヘルプ(&H)", 0, SUB(kHelp), true},
};

struct Named {
  const char* name;
  // A view of one of the arrays above, which have static storage, so the spans handed out stay
  // valid for the whole run.
  std::span<const MenuRes> top;
};
constexpr Named kMenus[] = {
    {"VELMAR_MAIN", kMain},           {"VELMAR_MAIN_LARK", kLark},
    {"VELMAR_MAIN_WREN", kWren},      {"VELMAR_MAIN_FINCH", kFinch},
    {"VELMAR_MAIN_HERON", kHeron},    {"VELMAR_MAIN_NOCONFIG", kNoConfig},
    {"VELMAR_MAIN_EXTRAMENU", kExtra},
};

}  // namespace

// The comparison is exact, and a null name gives the same empty span as an unknown one, so callers
// test for emptiness once.
std::span<const MenuRes> menu_resource(const char* name) {
  if (!name) return {};
  for (const Named& m : kMenus)
    if (std::strcmp(m.name, name) == 0) return m.top;
  return {};
}
