// The menu of each edition and the entries the configuration removes, greys and checks.
#include <algorithm>
#include <functional>

#include "menu/menu_fixture.h"
#include "resources/menus.h"
#include "script/input.h"

namespace {

using namespace menu_test;

// Ids that every command of a tree may have; the labels of its top level.
void walk(const std::vector<HostMenuItem>& items, const std::function<void(const HostMenuItem&)>& fn) {
  // Visits an entry before its children and passes popups and separators to fn as well, so a
  // callback that wants only commands must skip them itself.
  for (const HostMenuItem& it : items) {
    fn(it);
    if (it.popup) walk(it.items, fn);
  }
}

TEST_F(MenuTest, ChoiceAndAdjustmentsFollowTheConfiguration) {
  struct Case {
    const char* config;
    bool development;
    const char* resource;
    std::vector<int> absent, present, greyed, checked;
    // The zero defaults let a row leave these out. Both are written for every row, zeros included,
    // so no row inherits the setting of the one before.
    int joy_use = 0, wide_mode = 0;   // the settings "JoyUse" and "WideMode" before the start
  };
  // Rows naming two editions fix which one wins: LARKMENU over WRENMENU, WRENMENU over FINCHMENU,
  // FINCHMENU over HERONMENU, and HERONMENU over NOCONFIG. "NoNe" as the help file counts as no
  // help file, whatever its case.
  const Case cases[] = {
      {"", false, "VELMAR_MAIN",
       {40028, 40042, 40047, 40035, 40038, 40039, 40049, 40037}, {40009, 40011, 40010, 40012, 40004, 40007}, {}, {}},
      {"", true, "VELMAR_MAIN", {}, {40037}, {}, {}},
      {"HELP_FILE manual.html\n", false, "VELMAR_MAIN", {}, {40028}, {}, {}},
      {"HELP_FILE NoNe\n", false, "VELMAR_MAIN", {40028}, {}, {}, {}},
      {"NOSAVEAS 1\n", false, "VELMAR_MAIN", {40011, 40012}, {40009, 40010}, {}, {}},
      {"LOADSAVEDISABLE 1\n", false, "VELMAR_MAIN", {}, {}, {40009, 40010, 40011, 40012}, {}},
      {"WRENMENU 1\nLARKMENU 1\nHELP_FILE h.html\n", false, "VELMAR_MAIN_LARK", {40047}, {40030, 40018, 40026}, {}, {}},
      {"WRENMENU 1\nFINCHMENU 1\nHELP_FILE h.html\n", false, "VELMAR_MAIN_WREN", {40028}, {40042, 40041}, {}, {}},
      {"FINCHMENU 1\nHERONMENU 1\n", false, "VELMAR_MAIN_FINCH", {}, {40047, 40048, 40045}, {}, {}},
      {"HERONMENU 1\nNOCONFIG 1\n", false, "VELMAR_MAIN_HERON", {40047}, {40045, 40046, 40030}, {}, {}},
      {"NOCONFIG 1\nUSEEXTRASETUP 1\n", false, "VELMAR_MAIN_NOCONFIG", {40005, 40006}, {40030}, {}, {}},
      {"USEEXTRASETUP 1\n", false, "VELMAR_MAIN_EXTRAMENU", {40053, 40052}, {40050, 40040}, {}, {}},
      {"RETLASTSEL_ENABLE 1\nFONTSEL 1\nVOICESEL 1\n", false, "VELMAR_MAIN", {}, {40047, 40035, 40038}, {}, {}},
      {"JOYUSE 2\n", false, "VELMAR_MAIN", {}, {40039}, {}, {40039}, 1},
      {"JOYUSE 2\n", false, "VELMAR_MAIN", {}, {40039}, {}, {}},
      {"LARKMENU 1\nCAPTUREDISABLE 1\nFNDISABLE 1\n", false, "VELMAR_MAIN_LARK",
       {40014, 40013, 40008, 40030}, {40007}, {40007}, {}},
      {"WIDEMODEMENU 1\n", false, "VELMAR_MAIN", {}, {40049}, {}, {40049}, 0, 1},
      {"WIDEMODEMENU 1\n", false, "VELMAR_MAIN", {}, {40049}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config) + (c.development ? " development" : ""));
    // Must come before start, which builds the tree and sets the check marks from these values.
    reg("JoyUse", c.joy_use);
    reg("WideMode", c.wide_mode);
    start(c.config, c.development);
    EXPECT_STREQ(menu_resource_name(), c.resource);
    for (int id : c.absent) EXPECT_EQ(menu_find(id), nullptr) << id;
    for (int id : c.present) EXPECT_NE(menu_find(id), nullptr) << id;
    for (int id : c.greyed) {
      // Walks the tree instead of using menu_find, because an id can stand both on the bar and in
      // a popup, and every such entry must be grey.
      walk(menu_tree(), [&](const HostMenuItem& it) {
        if (it.id == id && !it.popup) {
          EXPECT_FALSE(it.enabled) << id;
        }
      });
    }
    // Compares every command, so an empty list means no check mark anywhere. That holds right
    // after start even for the LARKMENU tree: marks such as 40003, for running in a window, come
    // only with menu_refresh.
    walk(menu_tree(), [&](const HostMenuItem& it) {
      if (it.popup || it.separator) return;
      bool want = std::find(c.checked.begin(), c.checked.end(), it.id) != c.checked.end();
      EXPECT_EQ(it.checked, want) << it.id;
    });
    EXPECT_TRUE(menu_bar_shown());
  }
}

TEST_F(MenuTest, TreesAreStoredWithTheirLabelsSubmenusAndHelpLast) {
  for (const char* name : {"VELMAR_MAIN", "VELMAR_MAIN_LARK", "VELMAR_MAIN_WREN", "VELMAR_MAIN_FINCH",
                           "VELMAR_MAIN_HERON", "VELMAR_MAIN_NOCONFIG", "VELMAR_MAIN_EXTRAMENU"}) {
    SCOPED_TRACE(name);
    auto top = menu_resource(name);
    // Stops here on an empty tree, since back() below needs at least one entry.
    ASSERT_FALSE(top.empty());
    EXPECT_STREQ(top.back().label, "ヘルプ(&H)");
    EXPECT_NE(top.back().items, nullptr);
    // A std::function rather than a plain lambda, so that the body can call itself for submenus by
    // the name it captured.
    std::function<void(std::span<const MenuRes>)> check = [&](std::span<const MenuRes> items) {
      for (const MenuRes& r : items) {
        if (r.items) {
          check({r.items, (size_t)r.count});
        } else if (r.label) {
          // Only labelled entries without a submenu are held to the command range 40001 to 40053;
          // an entry with neither label nor submenu passes unchecked.
          EXPECT_TRUE(r.id >= 40001 && r.id <= 40053) << r.label;
        }
      }
    };
    check(top);
  }
  EXPECT_TRUE(menu_resource("VELMAR_MAIN_NONE").empty());

  start("");
  const std::vector<HostMenuItem>& t = menu_tree();
  ASSERT_EQ(t.size(), 6u);   // 40047 removed
  EXPECT_EQ(t[0].label, "ファイル/設定(&F)");
  ASSERT_TRUE(t[0].popup);
  // Stored labels keep the "&" before the access key and a tab before the shortcut text.
  EXPECT_EQ(t[0].items[0].label, "セーブ(&S)\tF2");
  EXPECT_EQ(t[0].items[3].label, "名前で指定してロード(&L)\tAlt+F3");
  EXPECT_TRUE(t[0].items[4].separator);
  ASSERT_EQ(t[1].items.size(), 4u) << "the wide-mode entry removed";
  EXPECT_EQ(t[1].items[2].label, "ムービー設定(&S)");
  EXPECT_EQ(t[1].items[2].items.size(), 3u);
  EXPECT_EQ(t[2].label, "オートプレイ(F6)");
  // A title without a popup is itself a command, so it carries an id: choosing this one turns on
  // auto mode.
  EXPECT_EQ(t[2].id, 40014);
  EXPECT_TRUE(t.back().right);
  EXPECT_FALSE(t[0].right);
}

TEST_F(MenuTest, RefreshFollowsTheEngineSwitches) {
  start("HERONMENU 1\n");
  // The settings are changed behind the menu's back, without its commands, so the tree is out of
  // date until menu_refresh reads them.
  reg("MoviePlayMethod", 1);
  cfg_game_speed_set(2);
  can_save = false;
  menu_refresh();
  EXPECT_FALSE(menu_find(40009)->enabled);
  EXPECT_FALSE(menu_find(40045)->enabled);
  EXPECT_TRUE(menu_find(40052)->checked);
  EXPECT_FALSE(menu_find(40053)->checked);
  can_save = true;
  // No menu_refresh here: the message sent as a menu opens has to bring the entries up to date by
  // itself.
  send(WM_INITMENU);
  EXPECT_TRUE(menu_find(40009)->enabled);
  // An id on the bar and in a popup: both entries follow.
  int entries = 0;
  // menu_find returns a single entry, which could hide a stale twin, so the walk checks and counts
  // both.
  walk(menu_tree(), [&](const HostMenuItem& it) {
    if (it.id == 40009) {
      entries++;
      EXPECT_TRUE(it.enabled);
    }
  });
  EXPECT_EQ(entries, 2);

  start("LARKMENU 1\n");
  // The entries run on with the value: 3 marks 40021, three after 40018, and game speed 0 marks
  // 40023, while 40026 is the entry that sets 3.
  cfg_nanido_set(3);
  cfg_game_speed_set(0);
  menu_refresh();
  EXPECT_TRUE(menu_find(40021)->checked);
  EXPECT_FALSE(menu_find(40018)->checked);
  EXPECT_TRUE(menu_find(40023)->checked);
  EXPECT_TRUE(menu_find(40003)->checked) << "in a window";
  EXPECT_FALSE(menu_find(40002)->checked);

  start("");
  // Denied input greys saving separately from can_save, which is left alone here. It is enabled
  // again at the end so that later tests can use input.
  input_disable();
  menu_refresh();
  EXPECT_FALSE(menu_find(40009)->enabled) << "no saving while input is denied";
  EXPECT_FALSE(menu_find(40011)->enabled);
  input_enable();
}

TEST_F(MenuTest, KeptMenuShowsOnAltAndGoesAgainWhenItsMenuCloses) {
  start("PLOVERMENU 1\n");
  EXPECT_FALSE(menu_bar_shown());
  EXPECT_NE(menu_find(40009), nullptr) << "the menu is kept";
  // 0 lets the key go on to default handling, which gives the bar the keyboard; the 1 further down
  // swallows it.
  EXPECT_EQ(send(WM_SYSKEYDOWN, VK_MENU), 0);
  EXPECT_TRUE(menu_bar_shown());
  send(WM_MENUSELECT, 0, 1);   // an entry highlighted: the menu stays
  EXPECT_TRUE(menu_bar_shown());
  // A high word of 0xFFFF with a zero lParam is how Windows says the menu has closed. The message
  // before it has neither, so it counts as a highlight.
  send(WM_MENUSELECT, 0xFFFF0000u, 0);
  EXPECT_FALSE(menu_bar_shown());
  // F10 brings the bar back after it has been hidden once, so showing and hiding can repeat.
  EXPECT_EQ(send(WM_SYSKEYDOWN, VK_F10), 0);
  EXPECT_TRUE(menu_bar_shown());

  // With this setting Alt no longer brings up the kept bar.
  reg("DisableMenuPopup", 1);
  start("PLOVERMENU 1\n");
  EXPECT_EQ(send(WM_SYSKEYDOWN, VK_MENU), 1) << "swallowed";
  EXPECT_FALSE(menu_bar_shown());

  start("");
  send(WM_MENUSELECT, 0xFFFF0000u, 0);
  EXPECT_TRUE(menu_bar_shown()) << "a bar that was never kept aside stays";
}

}  // namespace
